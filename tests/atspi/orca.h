// Orca, the screen reader, as the tests run it: started as a desktop starts it, on the session's
// accessibility bus under openbox, with its speech replaced by a file through its own
// customization hook in the session's home, so that a test reads what it says.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/atspi/session.h"
#include "tests/window/program_test.h"

namespace gvtest {

// Orca takes a second or two to start, more on a loaded machine.
inline constexpr Millis kOrcaTimeout = 60000ms;

class ScreenReader : public ProgramTest {
 protected:
  // Turns the screen reader on in the session, starts a server under openbox and Orca on it,
  // and waits until Orca has said that it is on.
  void StartOrca();
  // All it has said so far, an utterance or a key's name a line.
  std::string Said() const;
  // Waits until what Orca has said since `from` holds all of `phrases`; prints it.
  testing::AssertionResult WaitToSay(std::size_t from, const std::vector<std::string>& phrases,
                                     const std::string& when);
  void TearDown() override;

  A11yBus bus_;
  TempDir dir_;
  std::filesystem::path said_;
  std::unique_ptr<Child> orca_;
};

}  // namespace gvtest
