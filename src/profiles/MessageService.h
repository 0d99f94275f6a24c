// Message boxes and questions go through this one service, so that the windows show them with
// Qt while the command line and the tests answer them without a screen.
#pragma once

#include <string>

namespace marten {

enum TMessageIcon { miNone, miInformation, miWarning, miError, miQuestion };
enum TMessageButtons { mbOk, mbYesNo };
enum TMessageAnswer { maNone, maOk, maYes, maNo };

struct TMessage {
  std::string Title;
  std::string Text;
  TMessageIcon Icon = miNone;
  TMessageButtons Buttons = mbOk;
};

class TMessageService {
 public:
  virtual ~TMessageService() = default;
  // Shows the message modally (main thread) and gives the button pressed.
  virtual TMessageAnswer Show(const TMessage& message) = 0;

  // A warning box titled "Warning" with an OK button.
  void Warning(const std::string& text) { Show({"Warning", text, miWarning, mbOk}); }
  // A question box with Yes and No; true only for Yes.
  bool Question(const std::string& title, const std::string& text) {
    return Show({title, text, miQuestion, mbYesNo}) == maYes;
  }
};

}  // namespace marten
