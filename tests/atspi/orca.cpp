#include "tests/atspi/orca.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

namespace gvtest {
namespace {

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

}  // namespace

void ScreenReader::StartOrca() {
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

std::string ScreenReader::Said() const { return ReadAll(said_); }

testing::AssertionResult ScreenReader::WaitToSay(std::size_t from, const std::vector<std::string>& phrases,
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

void ScreenReader::TearDown() {
  if (HasFailure() && orca_) std::cerr << "Orca's stderr:\n" << orca_->Stderr() << "\nit said:\n" << Said();
  ProgramTest::TearDown();
  orca_.reset();
}

}  // namespace gvtest
