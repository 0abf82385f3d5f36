// The screen reader itself: Orca, started as a desktop starts it, on the session's accessibility
// bus, with its speech replaced by a file through its own customization hook in the session's
// home. When the program's window gets the focus, it says the window and the focused button;
// when the error box opens, it reads it out.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>

#include <X11/keysym.h>

#include "tests/atspi/session.h"
#include "tests/window/expected.h"
#include "tests/window/program_test.h"

namespace gvtest {
namespace {

// Orca takes a second or two to start, more on a loaded machine.
constexpr Millis kOrcaTimeout = 60000ms;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loaded by Orca from its settings directory before it starts speaking: no speech server, no
// braille, no sounds; each utterance, and each key it names, becomes a line of the file instead.
void WriteCustomizations(const std::filesystem::path& home, const std::filesystem::path& said) {
  const auto dir = home / ".local" / "share" / "orca";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "orca-customizations.py") << R"(import orca.settings as settings
import orca.speech as speech

settings.speechServerFactory = None
settings.enableBraille = False
settings.enableSound = False

_said = open(")" << said.string() << R"(", "a", buffering=1)

def _speak(text, acss=None, interrupt=True):
    _said.write(text + "\n")

def _speakCharacter(character, acss=None):
    _said.write(character + "\n")

def _speakKeyEvent(event, acss=None):
    _said.write(event.getKeyName() + "\n")

speech._speak = _speak
speech.speakCharacter = _speakCharacter
speech.speakKeyEvent = _speakKeyEvent
)";
}

class ScreenReader : public ProgramTest {
 protected:
  // Turns the screen reader on in the session, starts a server under openbox and Orca on it,
  // and waits until Orca has said that it is on.
  void StartOrca() {
    bus_.Enable(/*screen_reader=*/true);
    said_ = SessionHome() / "said.txt";
    WriteCustomizations(SessionHome(), said_);
    StartServer({.depth = 24, .window_manager = true});
    // Orca refuses to start while any other Orca of the same user runs, on any display: on a
    // machine where several tests run at once, each in its own session, it is told of none.
    const auto bin = dir_.Path() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "pgrep") << "#!/bin/sh\nexit 1\n";
    std::filesystem::permissions(bin / "pgrep", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    orca_ = x_->Launch(GV_ORCA, "orca",
                       {"PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
    ASSERT_TRUE(WaitUntil([&] { return Said().find("Screen reader on") != std::string::npos; }, kOrcaTimeout))
        << "Orca did not start";
  }

  std::string Said() const { return ReadAll(said_); }

  // Waits until what Orca has said since `from` holds all of `phrases`; prints it.
  testing::AssertionResult WaitToSay(std::size_t from, const std::vector<std::string>& phrases,
                                     const std::string& when) {
    std::string said;
    const bool all = WaitUntil(
        [&] {
          said = Said().substr(std::min(from, Said().size()));
          for (const std::string& p : phrases)
            if (said.find(p) == std::string::npos) return false;
          return true;
        },
        kOrcaTimeout);
    std::cout << "[ figure   ] Orca said " << when << ":\n" << said << std::flush;
    if (all) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not all of what it should say: " << said;
  }

  void TearDown() override {
    if (HasFailure() && orca_) std::cerr << "Orca's stderr:\n" << orca_->Stderr() << "\nit said:\n" << Said();
    ProgramTest::TearDown();
    orca_.reset();
  }

  A11yBus bus_;
  TempDir dir_;
  std::filesystem::path said_;
  std::unique_ptr<Child> orca_;
};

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
