/*
 * Checks how errors reach the user: the point added to a message, the icon chosen by the kind of
 * exception, and an exception escaping a Qt event handler being shown while the program carries
 * on. Messages go to the GUI fixture's scripted message service, which records them instead of
 * showing them.
 */
#include <QTimer>
#include <stdexcept>

#include "app/Application.h"
#include "app/ErrorHandler.h"
#include "engine/EngineException.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

// A point is added when the last byte sorts after '.': digits, '?' (0x3F) and '/' (0x2F) do, while
// '!' (0x21), ')' and '.' itself do not; an empty message stays empty.
TEST(ErrorMessageText, PointAddedAfterCharactersThatSortAfterThePoint) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Cannot open file", "Cannot open file."},
      {"Error number 42", "Error number 42."},
      {"Already ended.", "Already ended."},
      {"Stop!", "Stop!"},
      {"", ""},
      {"(see log)", "(see log)"},  // ")" sorts before "."
      {"what?", "what?."},         // "?" sorts after "."
      {"/tmp/out/", "/tmp/out/."},
      {"Datei \xC3\xB6", "Datei \xC3\xB6."},  // a non-ASCII last character
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorMessageText(c.message), c.shown) << c.message;
}

class ErrorHandlerTest : public test::TGuiTest {
 protected:
  TErrorHandler Handler{Global, Scripted.Messages};
};

TEST_F(ErrorHandlerTest, EngineErrorsWarnOtherErrorsAreErrors) {
  Handler.Handle(std::make_exception_ptr(EngineException("Unknown encoder xyz")));
  Handler.Handle(std::make_exception_ptr(std::runtime_error("Cannot AddTask while working!")));
  // A thrown int is neither an engine nor a standard exception, yet it still gets an error box
  // with some text.
  Handler.Handle(std::make_exception_ptr(42));
  ASSERT_EQ(Scripted.Messages.Shown.size(), 3u);
  EXPECT_EQ(Scripted.Messages.Shown[0].Text, "Unknown encoder xyz.");
  EXPECT_EQ(Scripted.Messages.Shown[0].Icon, miWarning);
  EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Marten Video Converter");
  EXPECT_EQ(Scripted.Messages.Shown[1].Text, "Cannot AddTask while working!");
  EXPECT_EQ(Scripted.Messages.Shown[1].Icon, miError);
  EXPECT_EQ(Scripted.Messages.Shown[2].Icon, miError);
  EXPECT_FALSE(Scripted.Messages.Shown[2].Text.empty());
  for (const TMessage& m : Scripted.Messages.Shown) EXPECT_EQ(m.Buttons, mbOk);
}

TEST_F(ErrorHandlerTest, ErrorEscapingAnEventHandlerIsShownAndTheProgramGoesOn) {
  auto* app = static_cast<TApplication*>(QCoreApplication::instance());
  app->SetErrorHandler(&Handler);
  bool later = false;
  // The exception leaves the timer's slot; the later timer still firing shows that the event loop
  // went on.
  QTimer::singleShot(0, [] { throw std::runtime_error("Output file is locked"); });
  QTimer::singleShot(5, [&later] { later = true; });
  EXPECT_TRUE(test::WaitUntil([&] { return later; }));
  // Unset before the checks, since Handler belongs to the fixture and goes with it while the
  // application lives on.
  app->SetErrorHandler(nullptr);
  ASSERT_EQ(Scripted.Messages.Texts(), std::vector<std::string>{"Output file is locked."});
  EXPECT_EQ(Scripted.Messages.Shown[0].Icon, miError);
}

}  // namespace
}  // namespace marten
