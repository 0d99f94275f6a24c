/*
 * Hands pictures across threads under one mutex. Put keeps a copy and advances serial_ only while
 * taking, and TakeNewer copies out whenever the caller's serial differs.
 */
#include "editing/WindowParts.h"

namespace marten {

void TLatestPicture::SetTaking(bool taking) {
  std::lock_guard lock(mutex_);
  taking_ = taking;
}

void TLatestPicture::Put(const TBitmap24& picture, int64_t ptsUs) {
  std::lock_guard lock(mutex_);
  if (!taking_) return;
  picture_ = picture;
  ptsUs_ = ptsUs;
  ++serial_;
}

bool TLatestPicture::TakeNewer(uint64_t& serial, TBitmap24& picture, int64_t& ptsUs) {
  std::lock_guard lock(mutex_);
  if (serial_ == serial) return false;
  serial = serial_;
  picture = picture_;
  ptsUs = ptsUs_;
  return true;
}

}  // namespace marten
