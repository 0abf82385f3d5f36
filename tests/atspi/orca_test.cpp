// The screen reader itself: Orca, started as a desktop starts it, on the session's accessibility
// bus, with its speech replaced by a file through its own customization hook in the session's
// home. When the program's window gets the focus, it says the window and the focused button;
// when the error box opens, it reads it out.
#include <X11/keysym.h>

#include <iostream>
#include <regex>

#include "tests/atspi/orca.h"
#include "tests/window/expected.h"

namespace gvtest {
namespace {

// Orca runs first; the program starts and its window gets the focus, as openbox gives it to a
// new window. Orca hears of it once the program has joined the bus, whichever came first.
TEST_F(ScreenReader, SaysFrameAndButtonWhenWindowGetsFocus) {
  StartOrca();
  if (HasFatalFailure()) return;
  const std::size_t before = Said().size();
  program_ = x_->Launch(GV_PROGRAM, "grayview");
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(WaitUntil([&] { return x_->HasFocus(form_); })) << "openbox did not give the window the focus";
  ASSERT_TRUE(WaitToSay(before, {"Form1 frame", "-->> push button"}, "on the window's focus"));
  const std::string said = Said().substr(before);
  EXPECT_LT(said.find("Form1 frame"), said.find("-->> push button")) << "the window first, then the button";
}

// Orca's own commands reach Orca while the program's window has the focus: the window hands each
// key to the screen reader first, and a key it consumes goes no further.
class ScreenReaderKeys : public ScreenReader {
 protected:
  // Orca runs, the program's window has the focus and Orca has said so.
  void SetUp() override {
    StartOrca();
    if (HasFatalFailure()) return;
    const std::size_t before = Said().size();
    program_ = x_->Launch(GV_PROGRAM, "grayview");
    form_ = x_->WaitForTopLevel("Form1");
    ASSERT_TRUE(WaitUntil([&] { return x_->HasFocus(form_); }))
        << "openbox did not give the window the focus";
    ASSERT_TRUE(WaitToSay(before, {"-->> push button"}, "on the window's focus"));
  }

  // Taps key with Orca's modifier, Insert, held.
  void Command(XKeySym key) const { x_->Tap(key, {XK_Insert}); }
};

// Learn mode: Orca names each key and does nothing else with it, and neither does the program;
// Escape leaves it, and Space presses again.
TEST_F(ScreenReaderKeys, LearnModeTakesTheKeysUntilEscape) {
  std::size_t before = Said().size();
  Command(XK_h);
  ASSERT_TRUE(WaitToSay(before, {"Entering learn mode"}, "on Insert+H"));

  before = Said().size();
  x_->Tap(XK_space);
  EXPECT_TRUE(WaitToSay(before, {"space"}, "on Space in learn mode"));
  EXPECT_TRUE(StaysBackgroundAtRendition(1500ms)) << "Space in learn mode pressed the button";

  before = Said().size();
  x_->Tap(XK_Escape);
  ASSERT_TRUE(WaitToSay(before, {"Exiting learn mode"}, "on Escape"));
  x_->Tap(XK_space);
  EXPECT_TRUE(WaitForRendition()) << "Space after learn mode";
}

// Orca's command for the time is spoken while the window has the focus.
TEST_F(ScreenReaderKeys, SaysTheTime) {
  const std::size_t before = Said().size();
  Command(XK_t);
  std::string said;
  EXPECT_TRUE(WaitUntil(
      [&] {
        said = Said().substr(before);
        return std::regex_search(said, std::regex("[0-9]{1,2}:[0-9]{2}"));
      },
      kOrcaTimeout))
      << "Orca said no time on Insert+T: " << said;
  std::cout << "[ figure   ] Orca said on Insert+T:\n" << said << std::flush;
}

// The box that tells why the picture cannot be shown is read out as it opens: what it is, its
// message and its button.
TEST_F(ScreenReader, ReadsErrorBoxWhenItOpens) {
  StartOrca();
  if (HasFatalFailure()) return;
  const std::size_t before = Said().size();
  program_ = x_->Launch(GV_BADHEADER_PROGRAM, "grayview_badheader");
  const std::string message = "JPEG error #" + std::to_string(JpegHeaderError(GV_BADHEADER_JPG));
  EXPECT_TRUE(WaitToSay(before, {"alert", message, "OK push button"}, "as the error box opened"));
}

}  // namespace
}  // namespace gvtest
