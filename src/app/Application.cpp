#include "app/Application.h"

#include <exception>

#include "app/ErrorHandler.h"
#include "app/MainThreadPump.h"
#include "codec/CodecLogger.h"

namespace marten {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), pump_(std::make_unique<TMainThreadPump>()) {
  setApplicationName(QStringLiteral("marten-video-converter"));
  setApplicationDisplayName(QStringLiteral("Marten Video Converter"));
  setDesktopFileName(QStringLiteral("marten-video-converter"));
}

TApplication::~TApplication() = default;

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (errorHandler_) {
      errorHandler_->Handle(std::current_exception());
    } else {
      CodecLog(nullptr, llError, "An error escaped an event handler");
    }
  }
  return false;
}

}  // namespace marten
