// The codec, container and scaler parameter defaults of a job (CodecOptionDefaults): options
// given by name are checked and kept here, and copied into the contexts the job opens. Only the
// names that were set are copied, so codec-specific defaults (libx264's, libgsm's) survive.
// Options FFmpeg 5.1 knows only as encoder- or muxer-private options are kept by name and handed
// over when that encoder or muxer is opened.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "codec/FFmpeg.h"
#include "engine/LegacyOptions.h"

namespace marten {

class TCodecOptionDefaults {
 public:
  // The scaler set is made with these flags. Throws EngineException when out of memory.
  explicit TCodecOptionDefaults(int scalerFlags);
  TCodecOptionDefaults(const TCodecOptionDefaults&) = delete;
  TCodecOptionDefaults& operator=(const TCodecOptionDefaults&) = delete;

  enum TSetResult { srAccepted, srNotFound, srInvalidValue };
  // The lookup of SetGenericOption: codec sets (video, audio, data, subtitle, attachment, by the
  // option's media flags), the container set, the scaler set, the name without its a/v/s prefix,
  // then encoder- and muxer-private options. An invalid value is logged through the library log.
  TSetResult Set(const std::string& name, const std::string& value);

  // The codec parameter set of a media type (video ... attachment).
  AVCodecContext* CodecSet(AVMediaType type) const;
  AVFormatContext* ContainerSet() const { return container_.get(); }
  SwsContext* ScalerSet() const { return scaler_.get(); }
  const std::vector<std::string>& Names() const { return names_; }

  // Copies every remembered codec option whose flags hold all of `flags` (media flag plus
  // AV_OPT_FLAG_ENCODING_PARAM or _DECODING_PARAM) from the set of `type` into target.
  void CopyCodecOptions(AVMediaType type, int flags, AVCodecContext* target) const;
  // The same for the container set.
  void CopyContainerOptions(int flags, AVFormatContext* target) const;

  // Everything an encoder of `type` takes from the store: remembered options (into enc, or into
  // dict where the encoder has a private option of that name, which wins), and the private
  // options it knows (into dict). Notes of approximated options are logged.
  void ApplyToEncoder(AVMediaType type, const AVCodec* codec, AVCodecContext* enc,
                      AVDictionary** dict) const;
  // Remembered decoding options and the decoder's private options.
  void ApplyToDecoder(AVMediaType type, const AVCodec* codec, AVCodecContext* dec,
                      AVDictionary** dict) const;
  // Muxer-private options (muxrate ...) the muxer knows, for avformat_write_header.
  void MuxerPrivateOptions(const AVOutputFormat* format, AVDictionary** dict) const;

  // "sws_flags" of the scaler set.
  int ScalerFlags() const;
  // Adds bits to a flags option of the codec set of a type (the job's own global-header flags).
  void AddCodecFlags(AVMediaType type, const char* name, int64_t bits);

  // Encoder-private options kept for a media type (for tests and diagnostics).
  const std::vector<TPrivateOption>& PrivateOptions(AVMediaType type) const;
  const std::vector<TPrivateOption>& MuxerPrivateOptionList() const { return muxerPrivate_; }

 private:
  TSetResult SetGlobal(const std::string& name, const std::string& value,
                       std::string& rememberedName);
  void Remember(const std::string& name);
  static void KeepPrivate(std::vector<TPrivateOption>& list, TPrivateOption option);
  std::string X264Params(const AVCodecContext* enc) const;

  std::array<AVCodecContextPtr, AVMEDIA_TYPE_NB> codec_;
  AVFormatOutputPtr container_;
  SwsContextPtr scaler_;
  std::vector<std::string> names_;
  std::array<std::vector<TPrivateOption>, AVMEDIA_TYPE_NB> codecPrivate_;
  std::vector<TPrivateOption> muxerPrivate_;
  TLegacyFlagState legacy_;
  bool flagsSet_ = false;
};

}  // namespace marten
