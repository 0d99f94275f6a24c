#include "app/LogAdapter.h"

#include <cstdio>
#include <cstdlib>

#include "codec/CodecLogger.h"

namespace marten {

TLogAdapter::TLogAdapter(QObject* parent) : QObject(parent) {
  TCodecLogger& sink = TCodecLogger::Instance();
  sink.SetTriggerEventInMainThread(false);
  static const bool toStderr = std::getenv("MARTEN_LOG_STDERR") != nullptr;
  // Any thread.
  sink.SetOnLog([this, post = poster_](const void*, uint32_t threadId, TLogLevel level,
                                       const std::string& text) {
    const std::string& origin = TCodecLogger::LineOrigin();
    if (toStderr) std::fprintf(stderr, "%s\n", StderrLogLine(threadId, origin, text).c_str());
    post.Run([this, level, from = QString::fromStdString(origin),
              copy = QString::fromStdString(text)] { emit line(level, from, copy); });
  });
}

TLogAdapter::~TLogAdapter() {
  poster_.Close();
  TCodecLogger& sink = TCodecLogger::Instance();
  sink.SetOnLog(nullptr);
  sink.SetTriggerEventInMainThread(true);
}

}  // namespace marten
