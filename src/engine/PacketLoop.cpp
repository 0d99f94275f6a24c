// Transcode: the job's start, the packet loop over the inputs, per-packet processing (decoding
// or stream copy), join segments and the end of the work.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <string_view>

#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "codec/UnicodeProtocol.h"
#include "engine/JobState.h"
#include "engine/SeekTrim.h"
#include "engine/SoundMath.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

// A job run without a thread of its own may be running in the main thread: its pauses serve
// main-thread calls, as every wait there does.
void Sleep(std::chrono::milliseconds time) {
  // The condition never holds, so the wait always lasts the whole time given.
  WaitServingMainThread([] { return false; }, time);
}

// The time a packet or picture of a stream takes, in microseconds; 0 when unknown.
int64_t PictureStepUs(const AVStream* st, int64_t packetDuration) {
  // A known packet duration wins; it is rescaled from the stream's time base to microseconds.
  if (packetDuration > 0) return av_rescale_q(packetDuration, st->time_base, AV_TIME_BASE_Q);
  const AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
  // Otherwise one frame period from the average rate, or from r_frame_rate when the average is
  // unknown: 30000/1001 gives 1000000 × 1001 / 30000, rounded to 33367 µs.
  return rate.num ? av_rescale(1000000, rate.den, rate.num) : 0;
}

}  // namespace

void TCustomTranscodeJob::Transcode() {
  TTranscodeState run;
  // One frame serves the whole job: DecodePacket receives every decoded frame into it and unrefs
  // it after each use.
  run.decoded = MakeFrame();
  if (!run.decoded) throw EngineException("Not enough memory");
  BuildInputStates(run);
  CheckTrimStarts();
  CheckOutputs(run);
  MapStreams(run);
  SetUpCodecs(run);
  OpenEncoders(run);
  OpenDecoders(run);
  SetInitialTimes(run);
  MapMetadata();
  CopyChapters();
  SetUpBitstreamFilters();
  WriteHeaders(run);
  LogStreamMapping(run);
  // Both times start now, so the first progress report comes one interval into the loop.
  run.loopStartUs = run.lastReportUs = av_gettime_relative();
  RunLoop(run);
  FinishOutputs(run);
}

// Picks the input file to read next, or -1 to stop or wait. Outside join mode it takes the file
// feeding the output stream that lags most: smallest output time, or smallest input time with
// inputSync; with outputs at 4.0 s and 2.5 s, the file feeding the 2.5 s stream is read. In join
// mode only the current input is read.
int TCustomTranscodeJob::ChooseInput(TTranscodeState& run, int currentInput) {
  double smallestOutput = 1e100;
  double smallestInput = 1e100;
  int chosen = joinMode_ ? currentInput : -1;
  for (const TOutputStreamState& ost : run.outputStreams) {
    if (joinMode_ && ost.fileIndex != currentInput) continue;
    const TInputStreamState& ist = run.inputStreams[ost.sourceIndex];
    // Sources past the recording time, or marked as having no packet for now, take no part.
    if (ist.pastRecordingTime || run.noPacket[ist.fileIndex]) continue;
    // Ended files are never chosen outside join mode; once all have ended, chosen stays -1.
    if (!joinMode_ && !run.inputFiles[ist.fileIndex].endReached) {
      const double inputTime = static_cast<double>(ist.timeUs);
      const double outputTime = ost.OutputSeconds();
      if (inputTime < smallestInput) {
        smallestInput = inputTime;
        if (options_.inputSync) chosen = ist.fileIndex;
      }
      if (outputTime < smallestOutput) {
        smallestOutput = outputTime;
        if (!options_.inputSync) chosen = ist.fileIndex;
      }
    }
    // An output stream reaching its frame limit ends reading; the test covers only streams not
    // skipped above.
    if (ost.frameNumber >= options_.maxFrames[ost.out->type]) return -1;
  }
  return chosen;
}

void TCustomTranscodeJob::RunLoop(TTranscodeState& run) {
  AVPacketPtr pkt = MakePacket();
  int current = 0;
  while (!stopRequested_) {
    WaitWhilePaused();
    if (stopRequested_) break;
    const int fileIndex = ChooseInput(run, current);
    if (fileIndex < 0) {
      // Done in join mode, or when no input was merely waiting; otherwise the waiting marks are
      // cleared and every input is tried again after 10 ms.
      if (joinMode_ || run.noPacketCount == 0) break;
      run.noPacket = {};
      run.noPacketCount = 0;
      Sleep(std::chrono::milliseconds(10));
      continue;
    }
    if (options_.fileSizeLimit) {
      // The size limit is measured at the write position of the first output only.
      const AVIOContext* pb = outputList_[0]->ctx->pb;
      if (pb && avio_tell(const_cast<AVIOContext*>(pb)) > options_.fileSizeLimit) break;
    }
    TInputFile& input = *inputs_[fileIndex];
    const int read = ReadPacket(run, fileIndex, pkt.get());
    if (read == AVERROR(EAGAIN)) {
      // An input with nothing ready is left out by ChooseInput until some packet is read or the
      // marks are cleared.
      run.noPacket[fileIndex] = true;
      ++run.noPacketCount;
      continue;
    }
    if (read < 0) {
      // An end of file and a read error both end this input.
      run.inputFiles[fileIndex].endReached = true;
      if (joinMode_) {
        // The segment's streams are drained, then the next input becomes current; after the last
        // one the loop ends.
        EndJoinSegment(run, fileIndex);
        if (fileIndex + 1 >= InputCount()) break;
        current = fileIndex + 1;
        continue;
      }
      // With shortest the first input to end stops the job; otherwise the other inputs go on.
      if (options_.shortest) break;
      continue;
    }
    // A packet was read, so inputs marked as waiting may have something now.
    run.noPacket = {};
    run.noPacketCount = 0;
    if (options_.dumpPackets) {
      av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt.get(), options_.hexDump,
                       input.ctx->streams[pkt->stream_index]);
    }
    const TInputFileState& file = run.inputFiles[fileIndex];
    // Packets of streams beyond those recorded for the file, or of streams no output takes, are
    // dropped.
    if (pkt->stream_index >= file.streamCount ||
        run.inputStreams[file.firstStream + pkt->stream_index].notTaken) {
      av_packet_unref(pkt.get());
      continue;
    }
    TInputStreamState& ist = run.inputStreams[file.firstStream + pkt->stream_index];
    const AVRational tb = ist.st->time_base;
    // The offset, kept in microseconds, is added in the stream's time base: 2000000 µs at 1/90000
    // is 180000 ticks.
    const int64_t offset = av_rescale_q(input.tsOffsetUs, AV_TIME_BASE_Q, tb);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    // Streams from kMaxStreams on get no scale; a scale of 0 leaves timestamps as they are.
    const float scale = ist.streamIndex < kMaxStreams ? input.tsScale[ist.streamIndex] : 0.0f;
    if (scale != 0) {
      if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts = std::llround(pkt->dts * static_cast<double>(scale));
      if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts = std::llround(pkt->pts * static_cast<double>(scale));
    }
    // Only formats flagged with timestamp discontinuities are mended, and only once the stream has
    // a predicted time.
    if (pkt->dts != AV_NOPTS_VALUE && ist.nextTimeUs != kNoTimestamp &&
        (input.ctx->iformat->flags & AVFMT_TS_DISCONT)) {
      const int64_t packetTime = av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
      const int64_t delta = packetTime - ist.nextTimeUs;
      // A jump beyond dtsDeltaThreshold seconds, or a step back before the stream's current time,
      // counts as a discontinuity unless timestamps are copied unchanged.
      if ((std::llabs(delta) > options_.dtsDeltaThreshold * 1000000 ||
           packetTime + 1 < ist.timeUs) &&
          !options_.copyTimestamps) {
        // The offset absorbs the jump for all later packets of this input, and this packet moves
        // back by it: predicted 10 s, packet at 40 s and a threshold of 10 give a delta of 30 s,
        // so the packet lands at 10 s.
        input.tsOffsetUs -= delta;
        if (options_.verbosity >= 3) {
          CodecLogFmt(this, llVerbose, "timestamp discontinuity %d, new offset= %d",
                      static_cast<int>(delta), static_cast<int>(input.tsOffsetUs));
        }
        const int64_t step = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
        pkt->dts -= step;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= step;
      }
    }
    const int64_t presentation = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    // A packet at or past startTimeUs + recordingTimeUs ends its stream: ChooseInput ignores the
    // stream from then on.
    if (options_.recordingTimeUs != INT64_MAX && presentation != AV_NOPTS_VALUE &&
        av_compare_ts(presentation, tb, options_.recordingTimeUs + options_.startTimeUs,
                      AV_TIME_BASE_Q) >= 0) {
      ist.pastRecordingTime = true;
      av_packet_unref(pkt.get());
      continue;
    }
    // A failed packet throws with exitOnError; otherwise the error is logged and reading goes on.
    if (ProcessPacket(run, ist, pkt.get()) < 0) {
      const std::string text = Format("Error while decoding stream #%d.%d (%s)", ist.fileIndex,
                                      ist.streamIndex, MediaTypeName(ist.st->codecpar->codec_type));
      av_packet_unref(pkt.get());
      if (options_.exitOnError) throw EngineException(text);
      if (options_.verbosity >= 0) CodecLog(this, llVerbose, text);
      continue;
    }
    av_packet_unref(pkt.get());
    const int64_t now = av_gettime_relative();
    // Progress is reported at most once per reportIntervalUs_.
    if (now - run.lastReportUs > reportIntervalUs_) {
      ReportProgress(run, false, fileIndex);
      run.lastReportUs = now;
    }
  }
}

// Ends one join segment: the input's decoders are drained and reset, its filter graphs and
// resamplers are drained into the encoders, and the counters and timing of each output stream pass
// to the states of later segments with the same stream index. The next input's offset then moves
// past the segment's end.
void TCustomTranscodeJob::EndJoinSegment(TTranscodeState& run, int input) {
  const TInputFileState& file = run.inputFiles[input];
  for (int i = file.firstStream; i < file.firstStream + file.streamCount; ++i) {
    TInputStreamState& ist = run.inputStreams[i];
    if (!ist.decodingNeeded) continue;
    // A null packet drains the decoder; the flush readies it for further packets, and flushed
    // keeps FinishOutputs from draining it again.
    ProcessPacket(run, ist, nullptr);
    avcodec_flush_buffers(ist.settings->dec.get());
    ist.flushed = true;
  }
  // The encoders go on: the segments form one continuous stream for them.
  double endTime = 0;
  for (TOutputStreamState& ost : run.outputStreams) {
    if (ost.fileIndex != input) continue;
    if (ost.encodingNeeded && ost.picture.filters) {
      WriteFilteredFrames(ost, run.inputStreams[ost.sourceIndex], nullptr);
    }
    if (ost.encodingNeeded) FlushResampler(ost);
    // The segment ends where its longest output stream ends.
    endTime = std::max(endTime, ost.OutputSeconds());
    ost.activeInSegment = false;
    for (TOutputStreamState& later : run.outputStreams) {
      if (later.fileIndex <= input || later.streamIndex != ost.streamIndex) continue;
      later.syncPosition = ost.syncPosition;
      later.frameNumber = ost.frameNumber;
      later.endPts = ost.endPts;
      later.sound.nextPts = ost.sound.nextPts;
      if (later.encoder && ost.encoder) later.encoder->TakeQualityFrom(*ost.encoder);
      // Unlike the counters, which go to every later segment, the sound fifo moves only to the
      // directly following one.
      if (later.fileIndex == input + 1) later.sound.fifo = std::move(ost.sound.fifo);
    }
  }
  if (input + 1 < InputCount()) {
    // An end at 12.48 s adds 12480000 µs; the lead-in is measured after this shift, since
    // JoinLeadInUs reads tsOffsetUs.
    inputs_[input + 1]->tsOffsetUs += std::llround(endTime * 1000000);
    inputs_[input + 1]->tsOffsetUs += JoinLeadInUs(run, input + 1);
  }
}

int TCustomTranscodeJob::ReadPacket(TTranscodeState& run, int input, AVPacket* pkt) {
  // Packets read ahead by JoinLeadInUs come first, whatever input is asked for; in join mode they
  // belong to the input just made current.
  if (run.readAhead.empty()) return av_read_frame(inputs_[input]->ctx.get(), pkt);
  av_packet_move_ref(pkt, run.readAhead.front().get());
  run.readAhead.pop_front();
  return 0;
}

// How far the first packets of a join segment reach back before the end of the previous one
// (decode delay of B-frames, encoder priming of sound); the segment moves by that much more so
// that every stream's timestamps keep increasing. The packets read stay queued for the loop.
int64_t TCustomTranscodeJob::JoinLeadInUs(TTranscodeState& run, int input) {
  TInputFile& in = *inputs_[input];
  const TInputFileState& file = run.inputFiles[input];
  std::vector<bool> seen(file.streamCount, false);
  int missing = 0;
  for (int s = 0; s < file.streamCount; ++s) {
    missing += !run.inputStreams[file.firstStream + s].notTaken;
  }
  int64_t lead = 0;
  // Reads until each stream an output takes has shown a first timestamp, at most 500 packets.
  for (int read = 0; missing > 0 && read < 500; ++read) {
    AVPacketPtr pkt = MakePacket();
    if (av_read_frame(in.ctx.get(), pkt.get()) < 0) break;
    const int s = pkt->stream_index;
    const int64_t first = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (s < file.streamCount && !seen[s] && first != AV_NOPTS_VALUE &&
        !run.inputStreams[file.firstStream + s].notTaken) {
      seen[s] = true;
      --missing;
      const AVStream* st = in.ctx->streams[s];
      // The first time in microseconds, with the offset already moved past the previous segment.
      const int64_t startUs = av_rescale_q(first, st->time_base, AV_TIME_BASE_Q) + in.tsOffsetUs;
      for (const TOutputStreamState& ost : run.outputStreams) {
        if (ost.fileIndex != input || ost.sourceIndex != file.firstStream + s) continue;
        // endPts here was copied from the previous segment by EndJoinSegment: an end at 12.48 s
        // and a first packet at 12.40 s give a lead of 80000 µs; a gap instead of an overlap
        // leaves lead at 0.
        const int64_t endUs = av_rescale_q(ost.endPts, ost.st->time_base, AV_TIME_BASE_Q);
        lead = std::max(lead, endUs - startUs);
      }
    }
    // Every packet read is queued, even of a stream no output takes; the loop drops those.
    run.readAhead.push_back(std::move(pkt));
  }
  return lead;
}

// Drains decoders and encoders, writes the trailers, closes the files and marks outputs complete;
// each failure throws.
void TCustomTranscodeJob::FinishOutputs(TTranscodeState& run) {
  for (TInputStreamState& ist : run.inputStreams) {
    // Decoders already drained at the end of a join segment are skipped.
    if (ist.decodingNeeded && !ist.flushed) ProcessPacket(run, ist, nullptr);
  }
  for (TOutputStreamState& ost : run.outputStreams) {
    // In join mode only output streams whose file index is that of the last output flush their
    // encoders.
    const bool lastSegment = !joinMode_ || ost.fileIndex == OutputCount() - 1;
    if (!ost.encodingNeeded || !lastSegment) continue;
    if (ost.picture.filters) WriteFilteredFrames(ost, run.inputStreams[ost.sourceIndex], nullptr);
    FlushEncoder(ost);
  }
  // A stopped job may have written nothing, so the check applies only to a job that ran to its
  // end.
  if (!stopRequested_) CheckSomethingWritten(run);
  for (const auto& output : outputs_) {
    if (!output->headerWritten) continue;
    // Marked before the attempt, so SalvageOutputs never writes this trailer a second time.
    output->trailerTried = true;
    const int written = av_write_trailer(output->ctx.get());
    // The DV muxer makes a frame of a picture and its sound together: pictures left over after
    // the end of the sound (a source whose video runs a little longer) cannot be written. What
    // was written is a complete file, as the ffmpeg program leaves it.
    const bool soundRanOut = written == AVERROR_INVALIDDATA || written == AVERROR(EINVAL);
    if (soundRanOut && std::string_view(output->ctx->oformat->name) == "dv") {
      CodecLogFmt(this, llWarning, "%s: the last pictures, beyond the end of the sound, left out",
                  FromLibraryName(output->fileName).c_str());
      continue;
    }
    if (written < 0) throw EngineException(LibraryErrorText("av_write_trailer()", written));
    // A muxer writing several files (the legs of a tee, segments) may go on without one.
    if (!output->fence.Refused.empty()) throw EngineException(output->fence.Refused);
    if (!output->fence.Failed.empty()) {
      throw EngineException("a file of the output could not be written: " + output->fence.Failed);
    }
  }
  ReportProgress(run, true, -1);
  // Data still buffered is written at the close: a full disk may show only now.
  for (const auto& output : outputs_) {
    // Outputs are closed in order, with or without a header; a failure throws before later ones
    // are closed.
    const int closed = CloseOutputFile(output->ctx.get(), output->io);
    if (closed < 0)
      throw EngineException(LibraryErrorText(FromLibraryName(output->fileName), closed));
    // The file must still be there as it was written, and its name still the output's.
    if (output->headerWritten && output->writing) {
      if (const std::string lost = output->writing->Finish(); !lost.empty()) {
        throw EngineException(lost);
      }
    }
    // Only outputs whose header was written count as complete; SalvageOutputs keeps those.
    output->complete = output->headerWritten;
  }
  CloseCodecs();
  // finished_ stays false for a stopped job.
  finished_ = !stopRequested_;
}

// A start beyond the end would leave an output with nothing in it, or a stray packet near the end.
void TCustomTranscodeJob::CheckTrimStarts() const {
  for (const auto& input : inputs_) {
    const AVFormatContext* ic = input->ctx.get();
    // A length estimated from the bit rate may be short of the real one.
    if (input->seekTargetUs == kNoTimestamp || ic->duration == AV_NOPTS_VALUE ||
        ic->duration <= 0 || ic->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
      continue;
    }
    // The target is brought into the file's own time by removing the input's offset: a target at
    // 65 s with no offset, a start of 0 and a length of 60 s throws with "60.0 s".
    const int64_t startInFile = input->seekTargetUs - input->tsOffsetUs;
    const int64_t fileStart = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    if (startInFile >= fileStart + ic->duration) {
      throw EngineException(Format("the trim starts after the end of the file (%.1f s)",
                                   static_cast<double>(ic->duration) / 1000000.0));
    }
  }
}

void TCustomTranscodeJob::CheckSomethingWritten(const TTranscodeState& run) const {
  for (const auto& output : outputs_) {
    // An output with a header but not a single packet fails the job.
    if (output->headerWritten && output->packetsWritten == 0) {
      const std::string source = inputs_.empty() ? "" : FromLibraryName(inputs_[0]->fileName);
      throw EngineException("nothing to convert in " + source);
    }
  }
  // A video stream without a single picture plays as nothing, while the file says it holds
  // pictures (a source whose pictures do not decode). Join segments share their streams.
  for (const TOutputStreamState& ost : run.outputStreams) {
    if (ost.out->type != AVMEDIA_TYPE_VIDEO ||
        (ost.st->disposition & AV_DISPOSITION_ATTACHED_PIC) || !ost.file->headerWritten) {
      continue;
    }
    // All output states sharing the AVStream count together, so a picture in any join segment is
    // enough.
    const bool pictures = std::any_of(run.outputStreams.begin(), run.outputStreams.end(),
                                      [&](const TOutputStreamState& other) {
                                        return other.st == ost.st && other.frameNumber > 0;
                                      });
    if (pictures) continue;
    // Such a file is no partial output worth keeping.
    for (const auto& output : outputs_) output->trailerTried = true;
    const TInputStreamState& ist = run.inputStreams[ost.sourceIndex];
    const std::string source = FromLibraryName(inputs_[ist.fileIndex]->fileName);
    const std::string target = FromLibraryName(ost.file->fileName);
    // A source whose video stream is only a cover gets its own message.
    if (ist.st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
      throw EngineException("the only picture of " + source +
                            " is its cover, which is no video: the video stream of " + target +
                            " would be empty (leave the video out)");
    }
    throw EngineException("no picture of " + source + " could be decoded: the video stream of " +
                          target + " would be empty");
  }
}

// Builds the message of a failed job: a refusal alone if any output was refused, otherwise the
// failure with the name of each partial output that could be finished and kept.
std::string TCustomTranscodeJob::SalvageOutputs(std::string failure) {
  // A file the options may not write ends the output: the refusal is what the user must read.
  for (const auto& output : outputs_) {
    if (!output->fence.Refused.empty()) return output->fence.Refused;
  }
  for (const auto& output : outputs_) {
    // Outputs FinishOutputs completed are kept as they are.
    if (output->complete) {
      output->keep = true;
      continue;
    }
    // Only outputs with a header, with packets and without a trailer attempt are finished here.
    if (!output->headerWritten || output->trailerTried || output->packetsWritten == 0) continue;
    output->trailerTried = true;
    // An output whose trailer, close or final check fails is not kept.
    if (av_write_trailer(output->ctx.get()) < 0) continue;
    if (CloseOutputFile(output->ctx.get(), output->io) < 0) continue;
    if (output->writing) {
      if (const std::string lost = output->writing->Finish(); !lost.empty()) {
        failure += "; " + lost;
        continue;
      }
    }
    output->keep = true;
    failure += "; the partial output is " + FromLibraryName(output->fileName);
  }
  return failure;
}

// Advances the stream's clock for one packet, or drains it with a null packet, decodes when needed
// and copies the packet to the stream-copy outputs of its source; a negative result means decoding
// failed.
int TCustomTranscodeJob::ProcessPacket(TTranscodeState& run, TInputStreamState& ist,
                                       const AVPacket* pkt) {
  // The first packet starts the prediction from the stream's current time.
  if (ist.nextTimeUs == kNoTimestamp) ist.nextTimeUs = ist.timeUs;
  if (pkt && pkt->dts != AV_NOPTS_VALUE) {
    // A decode time resets both the current and the predicted time.
    ist.timeUs = ist.nextTimeUs = av_rescale_q(pkt->dts, ist.st->time_base, AV_TIME_BASE_Q);
  }
  if (!pkt) {
    // A null packet drains the decoder and flushes a held picture, without copying anything.
    const int drained = ist.decodingNeeded ? DecodePacket(run, ist, nullptr) : 0;
    // A picture still held back goes out before the encoders are flushed.
    FlushPendingPicture(run);
    return drained;
  }

  const AVCodecParameters* par = ist.st->codecpar;
  // The packet's time before decoding moves timeUs; native rate and the start-time test use it.
  const int64_t packetTimeUs = ist.timeUs;
  if (ist.decodingNeeded) {
    if (DecodePacket(run, ist, pkt) < 0) return -1;
  } else {
    // In a copy the predicted time becomes current and the next is predicted: 1024 samples per
    // frame at 48000 Hz add 1000000 × 1024 / 48000 = 21333 µs.
    ist.timeUs = ist.nextTimeUs;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->frame_size > 0 && par->sample_rate > 0) {
      ist.nextTimeUs += int64_t(1000000) * par->frame_size / par->sample_rate;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      // Sound without a fixed frame size steps by the packet's duration.
      ist.nextTimeUs += av_rescale_q(pkt->duration, ist.st->time_base, AV_TIME_BASE_Q);
    } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      ist.nextTimeUs += PictureStepUs(ist.st, pkt->duration);
      ++frameCounter_;
    }
  }
  if (options_.nativeRate) {
    // With nativeRate the loop sleeps until the wall clock since the stream's start reaches the
    // packet's time, ignoring leads of 1 ms or less.
    const int64_t elapsed = av_gettime() - ist.startUs;
    if (packetTimeUs > elapsed + 1000) {
      Sleep(std::chrono::milliseconds((packetTimeUs - elapsed) / 1000));
    }
  }
  // Packets before the start time are decoded but not copied.
  if (options_.startTimeUs && packetTimeUs < options_.startTimeUs) return 0;
  // ist must be an element of run.inputStreams: its index is taken from its address.
  const int source = static_cast<int>(&ist - run.inputStreams.data());
  for (TOutputStreamState& ost : run.outputStreams) {
    // Decoded outputs of this source are fed by DecodePacket; only stream copies get the packet
    // here.
    if (ost.sourceIndex == source && !ost.encodingNeeded) CopyPacket(ost, ist, pkt);
  }
  return 0;
}

int TCustomTranscodeJob::DecodePacket(TTranscodeState& run, TInputStreamState& ist,
                                      const AVPacket* pkt) {
  const AVCodecParameters* par = ist.st->codecpar;
  // Subtitles take their own path.
  if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) return DecodeSubtitle(run, ist, pkt);
  AVCodecContext* dec = ist.settings->dec.get();
  // A null packet starts draining; an end reported by send, for a decoder already draining, is no
  // error.
  const int sent = avcodec_send_packet(dec, pkt);
  if (sent < 0 && sent != AVERROR_EOF) return -1;
  AVFrame* frame = run.decoded.get();
  while (true) {
    // Every frame the packet releases is taken; EAGAIN or the end stops the loop.
    const int received = avcodec_receive_frame(dec, frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) return -1;
    const int64_t best = frame->best_effort_timestamp;
    // A frame without a best-effort time takes the stream's predicted time.
    ist.timeUs = best != AV_NOPTS_VALUE ? av_rescale_q(best, ist.st->time_base, AV_TIME_BASE_Q)
                                        : ist.nextTimeUs;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      ist.nextTimeUs = ist.timeUs + PictureStepUs(ist.st, frame->pkt_duration);
      ++frameCounter_;
      // PassPicture gets every picture, with whether it reaches the seek target and the start
      // time.
      const bool send = ReachesSeekTarget(ist, frame) &&
                        (!options_.startTimeUs || ist.timeUs >= options_.startTimeUs);
      PassPicture(run, ist, frame, send);
      av_frame_unref(frame);
      continue;
    }
    if (frame->sample_rate > 0) {
      ist.nextTimeUs = ist.timeUs + int64_t(1000000) * frame->nb_samples / frame->sample_rate;
      // A volume of 256 is skipped; a frame that cannot be made writable keeps its samples
      // unchanged.
      if (options_.volume != 256 && av_frame_make_writable(frame) >= 0) {
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int channels = frame->ch_layout.nb_channels;
        // Planar sound has one plane of nb_samples per channel, packed sound one plane of all
        // samples: stereo with 1024 samples gives two planes of 1024 or one of 2048.
        ApplyVolume(frame->extended_data, planar ? channels : 1,
                    planar ? frame->nb_samples : int64_t(frame->nb_samples) * channels, format,
                    options_.volume);
      }
    }
    if (ReachesSeekTarget(ist, frame) &&
        (!options_.startTimeUs || ist.timeUs >= options_.startTimeUs)) {
      SendDecodedFrame(run, ist, frame);
    }
    av_frame_unref(frame);
  }
  return 0;
}

// A picture before its input's seek target is dropped, sound is cut at it to the sample (the
// accurate start of the ffmpeg program); the stream's time then starts at the target.
bool TCustomTranscodeJob::ReachesSeekTarget(TInputStreamState& ist, AVFrame* frame) const {
  const int64_t target = inputs_[ist.fileIndex]->seekTargetUs;
  // Without a seek target, or from the target on, a frame passes whole.
  if (target == kNoTimestamp || !StartsBeforeSeekTarget(ist.timeUs, target)) return true;
  // Pictures and other media before the target are dropped.
  if (ist.st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return false;
  const int64_t cut =
      SamplesBeforeSeekTarget(ist.timeUs, frame->sample_rate, frame->nb_samples, target);
  // A frame wholly before the target, or one that cannot be cut, is dropped.
  if (cut >= frame->nb_samples || !CutLeadingSamples(frame, static_cast<int>(cut))) return false;
  // The time moves by the samples cut: 480 at 48000 Hz move it 10000 µs.
  ist.timeUs += av_rescale(cut, 1000000, frame->sample_rate);
  return true;
}

void TCustomTranscodeJob::SendDecodedFrame(TTranscodeState& run, TInputStreamState& ist,
                                           AVFrame* frame) {
  for (TOutputStreamState& ost : run.outputStreams) {
    // Only encoding outputs of this source take the frame, and none once a stop is requested.
    if (ost.source != &ist || !ost.encodingNeeded || stopRequested_) continue;
    if (ost.out->type == AVMEDIA_TYPE_VIDEO) {
      // Filtered video goes through its graph; unfiltered video is encoded directly and, with a
      // statistics file, logged when it produced bytes.
      if (ost.picture.filters) {
        WriteFilteredFrames(ost, ist, frame);
        continue;
      }
      const int bytes = WriteVideoFrame(ost, frame);
      if (!options_.vstatsFileName.empty() && bytes > 0) WriteStatisticsLine(ost, bytes);
    } else if (ost.out->type == AVMEDIA_TYPE_AUDIO) {
      WriteAudioFrame(ost, ist, frame);
    } else {
      throw EngineException("invalid codec_type");
    }
  }
}

void TCustomTranscodeJob::CopyPacket(TOutputStreamState& ost, const TInputStreamState& ist,
                                     const AVPacket* pkt) {
  // A copy starts at a key frame: non-key packets before the first written one are dropped unless
  // copyInitialNonKeyFrames is set.
  if (ost.frameNumber == 0 && !(pkt->flags & AV_PKT_FLAG_KEY) &&
      !options_.copyInitialNonKeyFrames) {
    return;
  }
  AVPacket* out = ost.packet.get();
  // The packet is referenced into the output stream's own packet, which is unreferenced after
  // writing.
  if (av_packet_ref(out, pkt) < 0) throw EngineException("Not enough memory");
  if (ost.out->type == AVMEDIA_TYPE_VIDEO) {
    videoBytes_ += pkt->size;
    ++ost.syncPosition;
  } else if (ost.out->type == AVMEDIA_TYPE_AUDIO) {
    audioBytes_ += pkt->size;
  }
  const AVRational from = ist.st->time_base;
  const AVRational to = ost.st->time_base;
  // The start time is subtracted in the output's time base so the copy starts near 0: a start of 5
  // s at 1/1000 subtracts 5000.
  const int64_t start = av_rescale_q(options_.startTimeUs, AV_TIME_BASE_Q, to);
  out->pts = pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, from, to) - start : AV_NOPTS_VALUE;
  // Without a decode time the muxer derives one from the presentation time; the stream's
  // predicted time serves only a packet without any time.
  if (pkt->dts != AV_NOPTS_VALUE) {
    out->dts = av_rescale_q(pkt->dts, from, to) - start;
  } else if (pkt->pts == AV_NOPTS_VALUE) {
    out->dts = av_rescale_q(ist.timeUs, AV_TIME_BASE_Q, to) - start;
  } else {
    out->dts = AV_NOPTS_VALUE;
  }
  out->duration = av_rescale_q(pkt->duration, from, to);
  out->stream_index = ost.st->index;
  MendCopiedTimes(ost, out);
  WritePacket(ost, out);
  av_packet_unref(out);
  // frameNumber counts copied packets; ChooseInput compares it with maxFrames.
  ++ost.frameNumber;
}

// Muxers refuse a decode time that does not move on, or a presentation time before it: one bad
// timestamp in a source would end a copy of an otherwise good file. Such a packet gets the
// next time the muxer takes.
void TCustomTranscodeJob::MendCopiedTimes(TOutputStreamState& ost, AVPacket* out) {
  if (out->dts != AV_NOPTS_VALUE && ost.lastCopiedDts != AV_NOPTS_VALUE) {
    const bool equalAllowed = ost.file->ctx->oformat->flags & AVFMT_TS_NONSTRICT;
    // Muxers flagged AVFMT_TS_NONSTRICT accept an equal decode time, others need one more: after
    // 3000, a decode time of 2990 becomes 3000 or 3001.
    const int64_t least = ost.lastCopiedDts + (equalAllowed ? 0 : 1);
    if (out->dts < least) {
      CodecLogFmt(this, llWarning,
                  "Output stream #%d.%d: decode time %" PRId64 " after %" PRId64
                  " does not move on, changed to %" PRId64,
                  ost.fileIndex, ost.streamIndex, out->dts, ost.lastCopiedDts, least);
      out->dts = least;
    }
  }
  if (out->pts != AV_NOPTS_VALUE && out->dts != AV_NOPTS_VALUE && out->pts < out->dts) {
    CodecLogFmt(this, llWarning,
                "Output stream #%d.%d: presentation time %" PRId64
                " before the decode time, changed to %" PRId64,
                ost.fileIndex, ost.streamIndex, out->pts, out->dts);
    out->pts = out->dts;
  }
  // Only a known decode time becomes the reference for the next packet.
  if (out->dts != AV_NOPTS_VALUE) ost.lastCopiedDts = out->dts;
}

void TCustomTranscodeJob::WaitWhilePaused() {
  std::unique_lock lock(pauseMutex_);
  // Blocks until the job is resumed or a stop is requested; the predicate is tested again after
  // each wake.
  pauseChanged_.wait(lock, [this] { return !paused_ || stopRequested_; });
}

}  // namespace marten
