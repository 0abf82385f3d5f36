// The screen reader itself: Orca, started as a desktop starts it, on the session's accessibility
// bus, with its speech replaced by a file through its own customization hook in the session's
// home. When the program's window gets the focus, it says the window and the focused button;
// when the error box opens, it reads it out.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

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
// braille, no sounds; each utterance becomes a line of the file instead.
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

speech._speak = _speak
speech.speakCharacter = _speakCharacter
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
