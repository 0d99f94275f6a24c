#include "app/ErrorHandler.h"

#include <new>

#include "codec/CodecLogger.h"
#include "engine/EngineException.h"

namespace marten {

std::string ErrorMessageText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void TErrorHandler::Handle(const std::exception_ptr& error) {
  if (!error) return;
  TMessageIcon icon = miError;
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const EngineException& e) {
    icon = miWarning;
    text = e.what();
  } catch (const std::bad_alloc&) {
    text = "Out of memory";
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "An unexpected error occurred";
  }
  text = ErrorMessageText(text);
  CodecLogFmt(nullptr, llError, "Unhandled error: %s", text.c_str());
  if (showing_) return;
  showing_ = true;
  try {
    messages_.Show({global_.ProductTitle(), text, icon, mbOk});
  } catch (...) {
    CodecLog(nullptr, llError, "The error message could not be shown");
  }
  showing_ = false;
}

}  // namespace marten
