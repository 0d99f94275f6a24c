// AMR narrow-band speech encoder on libopencore-amrnb: 8000 Hz mono signed 16-bit samples in
// frames of 160, packets in the storage format (one header byte per frame) that FFmpeg's amr and
// 3gp muxers write and its amrnb decoder reads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace marten {

class TAmrNbEncoder {
 public:
  static constexpr int kSampleRate = 8000;
  static constexpr int kFrameSamples = 160;
  static constexpr int kMaxPacketBytes = 32;

  TAmrNbEncoder();
  ~TAmrNbEncoder();
  TAmrNbEncoder(const TAmrNbEncoder&) = delete;
  TAmrNbEncoder& operator=(const TAmrNbEncoder&) = delete;

  // Picks the mode nearest to bitRate (12200 when bitRate <= 0); false when the library
  // cannot make an encoder.
  bool Open(int bitRate, bool dtx = false);
  bool IsOpen() const { return state_ != nullptr; }

  // The bit rate of the chosen mode (4750 ... 12200).
  int BitRate() const;

  // Encodes exactly kFrameSamples samples into one packet; an empty packet on failure.
  std::vector<uint8_t> EncodeFrame(const int16_t* samples);

  // The mode index (0 = 4.75 kbit/s ... 7 = 12.2 kbit/s) nearest to a bit rate.
  static int ModeForBitRate(int bitRate);
  static int ModeBitRate(int mode);

 private:
  void* state_ = nullptr;
  int mode_ = 7;
};

}  // namespace marten
