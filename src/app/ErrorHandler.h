// The application-wide error handler: every error that no window handled where it arose ends up
// here, is shown in a message box titled with the product title, and the program goes on.
#pragma once

#include <exception>
#include <string>

#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"

namespace marten {

// The message as shown: a point is added when the text is not empty and its last character
// sorts after "." (so "!" and "." endings stay as they are, a letter or digit gets one).
std::string ErrorMessageText(const std::string& message);

class TErrorHandler {
 public:
  TErrorHandler(const TGlobalObject& global, TMessageService& messages)
      : global_(global), messages_(messages) {}

  // Engine errors get a warning icon, every other error an error icon. Main thread.
  void Handle(const std::exception_ptr& error);

 private:
  const TGlobalObject& global_;
  TMessageService& messages_;
  bool showing_ = false;  // an error inside the message box itself is not shown again
};

}  // namespace marten
