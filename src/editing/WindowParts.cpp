#include "editing/WindowParts.h"

#include "editing/TrackBar2.h"

namespace marten {

TTrackBar2* PlayerBar(const char* name, const QString& accessibleName, int max, QWidget* parent,
                      QObject* eventFilter) {
  auto* bar = Named(new TTrackBar2(parent), name);
  bar->setAccessibleName(accessibleName);
  bar->SetThumbSize(14);
  bar->SetTickStyle(tiUserDrawn);
  bar->SetTrackSize(6);
  bar->SetMax(max);
  bar->installEventFilter(eventFilter);
  return bar;
}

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
