// The screen reader itself: Orca, started as a desktop starts it, on the session's accessibility
// bus, with its speech replaced by a file through its own customization hook in the session's
// home. When the program's window gets the focus, it says the window and the focused button.
#include <fstream>
#include <iostream>
#include <iterator>

#include "tests/atspi/client.h"
#include "tests/atspi/focus.h"
#include "tests/atspi/session.h"
#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using atspi::Role;

// Orca takes a few seconds to start, more on a loaded machine.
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
  void TearDown() override {
    if (HasFailure() && orca_)
      std::cerr << "Orca's stderr:\n" << orca_->Stderr() << "\nit said:\n" << ReadAll(said_);
    ProgramTest::TearDown();
    orca_.reset();
  }

  std::filesystem::path said_;
  std::unique_ptr<Child> orca_;
};

TEST_F(ScreenReader, SaysFrameAndButtonWhenWindowGetsFocus) {
  A11yBus bus;
  bus.Enable(/*screen_reader=*/true);
  said_ = SessionHome() / "said.txt";
  WriteCustomizations(SessionHome(), said_);
  StartServer({.depth = 24, .window_manager = true});
  orca_ = x_->Launch(GV_ORCA, "orca");
  ASSERT_TRUE(
      WaitUntil([&] { return ReadAll(said_).find("Screen reader on") != std::string::npos; }, kOrcaTimeout))
      << "Orca did not start";

  program_ = x_->Launch(GV_PROGRAM, "grayview");
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(WaitForPhoto());
  // Once the program's tree is on the bus, the user leaves the window and comes back.
  const atspi::Node app = atspi::WaitForApplication(program_->Pid(), 20000ms);
  ASSERT_TRUE(app) << "grayview never joined the accessibility bus";
  ASSERT_TRUE(atspi::Pump([&] { return static_cast<bool>(app.Find(Role::PushButton, "-->>")); }));
  FocusSwitch focus(*x_);
  ASSERT_TRUE(focus.Away());
  const std::size_t before = ReadAll(said_).size();
  ASSERT_TRUE(focus.Back(form_));

  std::string said;
  const bool both = WaitUntil(
      [&] {
        said = ReadAll(said_).substr(before);
        return said.find("-->> push button") != std::string::npos;
      },
      kOrcaTimeout);
  std::cout << "[ figure   ] Orca said on the window's focus:\n" << said << std::flush;
  ASSERT_TRUE(both) << said;
  const auto frame = said.find("Form1 frame");
  EXPECT_NE(frame, std::string::npos) << said;
  EXPECT_LT(frame, said.find("-->> push button")) << "the window first, then the button";
}

}  // namespace
}  // namespace gvtest
