#include "engine/VideoFilterGraph.h"

#include <algorithm>
#include <vector>

#include "codec/CodecUtils.h"

namespace marten {
namespace {

AVFilterInOutPtr OpenLabel(const char* name, AVFilterContext* filter) {
  AVFilterInOutPtr io(avfilter_inout_alloc());
  if (!io) return io;
  io->name = av_strdup(name);
  io->filter_ctx = filter;
  io->pad_idx = 0;
  io->next = nullptr;
  return io;
}

// Splits at separator characters outside quotes and after no backslash; the pieces keep
// their text exactly, separators are returned between them.
std::vector<std::string> SplitOutsideQuotes(const std::string& text, const std::string& separators,
                                            std::vector<char>* found = nullptr) {
  std::vector<std::string> pieces(1);
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      pieces.back() += text.substr(i, 2);
      ++i;
      continue;
    }
    if (c == '\'') quoted = !quoted;
    if (!quoted && separators.find(c) != std::string::npos) {
      if (found) found->push_back(c);
      pieces.emplace_back();
      continue;
    }
    pieces.back() += c;
  }
  return pieces;
}

// One filter of a chain: leading labels, the name, "=" and arguments, trailing labels.
std::string TranslateFilter(const std::string& filter) {
  size_t at = filter.find_first_not_of(" \t\r\n");
  while (at != std::string::npos && filter[at] == '[') {
    const size_t close = filter.find(']', at);
    if (close == std::string::npos) return filter;
    at = filter.find_first_not_of(" \t\r\n", close + 1);
  }
  if (at == std::string::npos) return filter;
  const size_t equals = filter.find('=', at);
  const size_t nameEnd = filter.find_first_of("=[ \t\r\n", at);
  if (equals == std::string::npos || nameEnd != equals) return filter;
  const std::string name = filter.substr(at, equals - at);
  if (name != "crop" && name.rfind("crop@", 0) != 0) return filter;
  // The arguments end where the trailing labels begin.
  size_t argsEnd = equals + 1;
  bool quoted = false;
  for (; argsEnd < filter.size(); ++argsEnd) {
    const char c = filter[argsEnd];
    if (c == '\\') {
      ++argsEnd;
    } else if (c == '\'') {
      quoted = !quoted;
    } else if (c == '[' && !quoted) {
      break;
    }
  }
  argsEnd = std::min(argsEnd, filter.size());
  const std::string args = filter.substr(equals + 1, argsEnd - equals - 1);
  const std::vector<std::string> values = SplitOutsideQuotes(args, ":");
  if (values.size() > 4) return filter;
  for (const std::string& v : values) {
    if (SplitOutsideQuotes(v, "=").size() > 1) return filter;  // named already
  }
  static constexpr const char* kNames[] = {"x", "y", "w", "h"};
  std::string named;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) named += ':';
    named += std::string(kNames[i]) + "=" + values[i];
  }
  return filter.substr(0, equals + 1) + named + filter.substr(argsEnd);
}

}  // namespace

std::string TranslateFilterText(const std::string& text) {
  std::vector<char> separators;
  const std::vector<std::string> filters = SplitOutsideQuotes(text, ",;", &separators);
  std::string out;
  for (size_t i = 0; i < filters.size(); ++i) {
    out += TranslateFilter(filters[i]);
    if (i < separators.size()) out += separators[i];
  }
  return out;
}

bool TVideoFilterGraph::Build(const TFilterGraphSetup& s, std::string& reason) {
  reason.clear();
  source_ = sink_ = nullptr;
  graph_.reset(avfilter_graph_alloc());
  staged_ = MakeFrame();
  if (!graph_ || !staged_) {
    reason = LibraryErrorCodeText(AVERROR(ENOMEM));
    return false;
  }
  AVFilterGraph* g = graph_.get();
  const auto fail = [&reason](int code) {
    reason = LibraryErrorCodeText(code);
    return false;
  };
  const AVRational aspect = s.sampleAspect.num > 0 ? s.sampleAspect : AVRational{0, 1};
  std::string sourceArgs =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", s.width, s.height,
             s.pixelFormat, AV_TIME_BASE, aspect.num, aspect.den);
  // Rate filters (fps, framerate, yadif) work from the pictures' rate.
  if (s.frameRate.num > 0 && s.frameRate.den > 0) {
    sourceArgs += Format(":frame_rate=%d/%d", s.frameRate.num, s.frameRate.den);
  }
  int r = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "src",
                                       sourceArgs.c_str(), nullptr, g);
  if (r < 0) return fail(r);
  r = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                   nullptr, g);
  if (r < 0) return fail(r);
  const AVPixelFormat formats[] = {s.encoderFormat, AV_PIX_FMT_NONE};
  r = av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
  if (r < 0) return fail(r);

  AVFilterContext* last = source_;
  const auto append = [&](const char* filter, const std::string& args) {
    AVFilterContext* f = nullptr;
    int made = avfilter_graph_create_filter(&f, avfilter_get_by_name(filter), nullptr, args.c_str(),
                                            nullptr, g);
    if (made >= 0) made = avfilter_link(last, 0, f, 0);
    if (made >= 0) last = f;
    return made;
  };
  const TPictureGeometry cropped = CroppedGeometry(s.width, s.height, s.pixelFormat, s.bands);
  if (s.bands.Any()) {
    r = append("crop", Format("x=%d:y=%d:w=%d:h=%d", s.bands.left, s.bands.top, cropped.width,
                              cropped.height));
    if (r < 0) return fail(r);
  }
  if (cropped.width != s.encoderWidth || cropped.height != s.encoderHeight) {
    r = append("scale",
               Format("w=%d:h=%d:flags=0x%X", s.encoderWidth, s.encoderHeight, s.scalerFlags));
    if (r < 0) return fail(r);
  }
  g->scale_sws_opts = av_strdup(Format("flags=0x%X", s.scalerFlags).c_str());

  std::string text = TranslateFilterText(s.text);
  if (s.finalWidth > 0 && s.finalHeight > 0 && !text.empty()) {
    text += Format(",scale=w=%d:h=%d:flags=0x%X", s.finalWidth, s.finalHeight, s.scalerFlags);
  }
  if (!text.empty()) {
    AVFilterInOutPtr outputs = OpenLabel("in", last);
    AVFilterInOutPtr inputs = OpenLabel("out", sink_);
    if (!outputs || !inputs) return fail(AVERROR(ENOMEM));
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    r = avfilter_graph_parse_ptr(g, text.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (r < 0) return false;  // the text itself is at fault: no reason of ours
  } else {
    r = avfilter_link(last, 0, sink_, 0);
    if (r < 0) return fail(r);
  }
  r = avfilter_graph_config(g, nullptr);
  if (r < 0) return fail(r);
  return true;
}

int TVideoFilterGraph::OutputWidth() const {
  return sink_ ? av_buffersink_get_w(sink_) : 0;
}

int TVideoFilterGraph::OutputHeight() const {
  return sink_ ? av_buffersink_get_h(sink_) : 0;
}

AVRational TVideoFilterGraph::OutputFrameRate() const {
  const AVRational rate = sink_ ? av_buffersink_get_frame_rate(sink_) : AVRational{0, 1};
  return rate.num > 0 && rate.den > 0 ? rate : AVRational{0, 1};
}

bool TVideoFilterGraph::Push(const AVFrame* picture, int64_t timeUs, AVRational sampleAspect) {
  if (!picture) return av_buffersrc_add_frame_flags(source_, nullptr, 0) >= 0;
  if (av_frame_ref(staged_.get(), picture) < 0) return false;
  staged_->pts = timeUs;
  staged_->sample_aspect_ratio = sampleAspect;
  // The source takes the reference over and leaves staged_ blank.
  const int r = av_buffersrc_add_frame_flags(source_, staged_.get(), 0);
  av_frame_unref(staged_.get());
  return r >= 0;
}

bool TVideoFilterGraph::Pull(AVFrame* out) {
  av_frame_unref(out);
  if (!sink_ || av_buffersink_get_frame(sink_, out) < 0) return false;
  // Filters that change the rate or the time base (fps, yadif, setpts) give their own base.
  if (out->pts != AV_NOPTS_VALUE) {
    out->pts = av_rescale_q(out->pts, av_buffersink_get_time_base(sink_), AV_TIME_BASE_Q);
  }
  return true;
}

}  // namespace marten
