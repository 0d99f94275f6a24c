#include "codec/AmrNbEncoder.h"

#include <opencore-amrnb/interf_enc.h>

#include <cstdlib>

namespace marten {
namespace {

constexpr int kModeRates[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};

}  // namespace

TAmrNbEncoder::TAmrNbEncoder() = default;

TAmrNbEncoder::~TAmrNbEncoder() {
  if (state_) Encoder_Interface_exit(state_);
}

int TAmrNbEncoder::ModeForBitRate(int bitRate) {
  if (bitRate <= 0) return 7;
  int best = 0;
  for (int m = 1; m < 8; ++m) {
    if (std::abs(kModeRates[m] - bitRate) < std::abs(kModeRates[best] - bitRate)) best = m;
  }
  return best;
}

int TAmrNbEncoder::ModeBitRate(int mode) {
  return kModeRates[mode < 0 || mode > 7 ? 7 : mode];
}

bool TAmrNbEncoder::Open(int bitRate, bool dtx) {
  if (state_) Encoder_Interface_exit(state_);
  state_ = Encoder_Interface_init(dtx ? 1 : 0);
  mode_ = ModeForBitRate(bitRate);
  return state_ != nullptr;
}

int TAmrNbEncoder::BitRate() const {
  return ModeBitRate(mode_);
}

std::vector<uint8_t> TAmrNbEncoder::EncodeFrame(const int16_t* samples) {
  std::vector<uint8_t> packet(kMaxPacketBytes);
  if (!state_) return {};
  const int n =
      Encoder_Interface_Encode(state_, static_cast<Mode>(mode_), samples, packet.data(), 0);
  if (n <= 0) return {};
  packet.resize(static_cast<size_t>(n));
  return packet;
}

}  // namespace marten
