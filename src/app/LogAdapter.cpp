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
    if (toStderr) std::fprintf(stderr, "[%u] %s\n", threadId, text.c_str());
    post.Run([this, level, copy = QString::fromStdString(text)] { emit line(level, copy); });
  });
}

TLogAdapter::~TLogAdapter() {
  poster_.Close();
  TCodecLogger& sink = TCodecLogger::Instance();
  sink.SetOnLog(nullptr);
  sink.SetTriggerEventInMainThread(true);
}

}  // namespace marten
