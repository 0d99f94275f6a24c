// The output side of the job's start: checking outputs, mapping output streams to input
// streams, and the "Stream mapping:" log.
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

// True when streamIndex is listed in any program of ic whose id is programId. Every program is
// scanned, so a stream still matches if several programs share that id. A file without programs
// always gives false.
bool InProgram(const AVFormatContext* ic, int programId, int streamIndex) {
  for (unsigned p = 0; p < ic->nb_programs; ++p) {
    const AVProgram* program = ic->programs[p];
    if (program->id != programId) continue;
    for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
      if (static_cast<int>(program->stream_index[i]) == streamIndex) return true;
    }
  }
  return false;
}

// How much of a stream there is to take: the picture size for video, the channels for audio,
// then the bit rate. The library no longer tells how many frames it needed to identify a codec.
int64_t StreamWeight(const AVCodecParameters* par) {
  const int64_t main = par->codec_type == AVMEDIA_TYPE_VIDEO   ? int64_t(par->width) * par->height
                       : par->codec_type == AVMEDIA_TYPE_AUDIO ? par->ch_layout.nb_channels
                                                               : 0;
  // The main measure goes in the high 32 bits and the bit rate, capped at 0xffffffff, in the low
  // 32, so bit rate only decides between streams of equal size or channel count. Example: two
  // 1920x1080 streams both weigh 2073600<<32 plus their bit rates, and the faster one wins.
  // Subtitles weigh their bit rate alone.
  return (main << 32) + (par->bit_rate > 0 ? std::min<int64_t>(par->bit_rate, 0xffffffffLL) : 0);
}

}  // namespace

// Rejects any output file without streams, after dumping its format. Checks the explicit maps
// against the output streams and inputs, then builds one state per output stream in
// file-then-stream order. MapStreams relies on that order, so this must run first.
void TCustomTranscodeJob::CheckOutputs(TTranscodeState& run) {
  int total = 0;
  for (size_t f = 0; f < outputList_.size(); ++f) {
    AVFormatContext* oc = outputList_[f]->ctx.get();
    if (oc->nb_streams == 0) {
      av_dump_format(oc, static_cast<int>(f), oc->url, 1);
      throw EngineException(
          Format("Output file #%d does not contain any stream", static_cast<int>(f)));
    }
    total += static_cast<int>(oc->nb_streams);
  }
  const auto& maps = options_.streamMaps;
  // An empty map list means automatic choice. Otherwise there must be exactly one map per output
  // stream, in the same order.
  if (!maps.empty() && static_cast<int>(maps.size()) != total) {
    throw EngineException("Number of stream maps must match number of output streams");
  }
  // Needs run.inputFiles to already hold a streamCount for every input. A negative or too-large
  // file or stream number fails.
  auto exists = [&](int file, int stream) {
    return file >= 0 && file < InputCount() && stream >= 0 &&
           stream < run.inputFiles[file].streamCount;
  };
  for (const TStreamMap& m : maps) {
    if (!exists(m.file, m.stream)) {
      throw EngineException(Format("Could not find input stream #%d.%d", m.file, m.stream));
    }
    if (!exists(m.syncFile, m.syncStream)) {
      throw EngineException(Format("Could not find sync stream #%d.%d", m.syncFile, m.syncStream));
    }
  }
  for (size_t f = 0; f < outputList_.size(); ++f) {
    TOutputFile* output = outputList_[f];
    for (size_t s = 0; s < output->streams.size(); ++s) {
      TOutputStreamState ost;
      ost.fileIndex = static_cast<int>(f);
      ost.streamIndex = static_cast<int>(s);
      // The position in run.outputStreams. Because the map count equals the stream count, this
      // also indexes the map for this stream.
      ost.index = static_cast<int>(run.outputStreams.size());
      ost.file = output;
      ost.out = output->streams[s].get();
      ost.st = ost.out->st;
      ost.packet = MakePacket();
      if (!ost.packet) throw EngineException("Not enough memory");
      run.outputStreams.push_back(std::move(ost));
    }
  }
}

// For each output stream, picks its source and sync input streams, and marks the source as taken.
void TCustomTranscodeJob::MapStreams(TTranscodeState& run) {
  const auto& maps = options_.streamMaps;
  for (TOutputStreamState& ost : run.outputStreams) {
    const AVMediaType type = ost.out->type;
    int source = -1;
    int sync = -1;
    if (!maps.empty()) {
      const TStreamMap& m = maps[ost.index];
      // Turns a file-relative stream number into an index into the flat run.inputStreams. Example:
      // if file 1 has firstStream 3, map #1.2 gives index 5.
      source = run.inputFiles[m.file].firstStream + m.stream;
      sync = run.inputFiles[m.syncFile].firstStream + m.syncStream;
      const AVMediaType inputType = run.inputStreams[source].st->codecpar->codec_type;
      if (inputType != type) {
        throw EngineException(Format("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                     m.file, m.stream, MediaTypeName(inputType), ost.fileIndex,
                                     ost.streamIndex, MediaTypeName(type)));
      }
    } else {
      const int programId = options_.programId;
      int64_t best = -1;
      for (size_t i = 0; i < run.inputStreams.size(); ++i) {
        const TInputStreamState& ist = run.inputStreams[i];
        const AVFormatContext* ic = inputs_[ist.fileIndex]->ctx.get();
        // Only untaken, undiscarded streams of the same type qualify; with a program id, only
        // streams in that program; in join mode, only streams of the output entry's own input.
        if (!ist.notTaken || ist.st->discard == AVDISCARD_ALL ||
            ist.st->codecpar->codec_type != type ||
            (programId && !InProgram(ic, programId, ist.streamIndex)) ||
            (joinMode_ && ist.fileIndex != ost.fileIndex)) {
          continue;
        }
        const int64_t weight = StreamWeight(ist.st->codecpar);
        // Strictly greater, so among equal weights the first stream wins. Because best starts at
        // -1, even a weight-0 stream is chosen.
        if (weight > best) {
          best = weight;
          source = static_cast<int>(i);
        }
      }
      // Fallback that may reuse an already taken stream; it keeps the last matching one. It is not
      // used with a program id or in join mode.
      if (source < 0 && !programId && !joinMode_) {
        for (size_t i = 0; i < run.inputStreams.size(); ++i) {
          const TInputStreamState& ist = run.inputStreams[i];
          if (ist.st->codecpar->codec_type == type && ist.st->discard != AVDISCARD_ALL) {
            source = static_cast<int>(i);
          }
        }
      }
      if (source < 0) {
        throw EngineException(
            Format("Could not find input stream matching output stream #%d.%d (%s)", ost.fileIndex,
                   ost.streamIndex, MediaTypeName(type)));
      }
      // An automatic mapping syncs on its own source.
      sync = source;
    }
    ost.sourceIndex = source;
    ost.source = &run.inputStreams[source];
    ost.syncInput = &run.inputStreams[sync];
    // Makes the next output of this type prefer another input stream.
    run.inputStreams[source].notTaken = false;
    ost.activeInSegment = true;
  }
}

void TCustomTranscodeJob::LogStreamMapping(const TTranscodeState& run) {
  // In join mode only the first output entry's format is dumped, and the mapping lines show file
  // #0.
  const size_t outputsToShow = joinMode_ ? 1 : outputList_.size();
  for (size_t f = 0; f < outputsToShow; ++f) {
    AVFormatContext* oc = outputList_[f]->ctx.get();
    av_dump_format(oc, static_cast<int>(f), oc->url, 1);
  }
  // Formats are dumped even when verbosity is negative; only the mapping lines are skipped.
  if (options_.verbosity < 0) return;
  CodecLog(this, llVerbose, "Stream mapping:");
  for (const TOutputStreamState& ost : run.outputStreams) {
    if (!ost.syncInput) continue;
    const TInputStreamState& ist = run.inputStreams[ost.sourceIndex];
    std::string line =
        Format("  Stream #%d.%d -> #%d.%d (%s)", ist.fileIndex, ist.streamIndex,
               joinMode_ ? 0 : ost.fileIndex, ost.streamIndex, MediaTypeName(ost.out->type));
    // The sync note appears only when an explicit map named a different sync stream.
    if (ost.syncInput != &ist) {
      line += Format(" [sync #%d.%d (%s)]", ost.syncInput->fileIndex, ost.syncInput->streamIndex,
                     MediaTypeName(ost.syncInput->st->codecpar->codec_type));
    }
    CodecLog(this, llVerbose, line);
  }
}

}  // namespace marten
