// A screen reader that stops answering costs the program a bounded time a key: the bridge waits
// at most half a second for the registry's answer, and the registry a few seconds for the
// reader's, once. Presses still paint, and the reader did hear the key.
#include <X11/keysym.h>

#include <chrono>
#include <iostream>
#include <string>

#include "tests/atspi/client.h"
#include "tests/atspi/session.h"
#include "tests/window/program_test.h"

namespace gvtest {
namespace {

// The first key after the reader stopped: the registry waits its 3 seconds for the reader, the
// bridge half a second for each of press and release; with room for a loaded machine.
constexpr Millis kFirstPressBound = 10000ms;
// Every later key: half a second for each of press and release, with the same room.
constexpr Millis kPressBound = 5000ms;

class SilentReader : public ProgramTest {
 protected:
  void TearDown() override {
    if (HasFailure() && reader_) std::cerr << "the reader wrote:\n" << reader_->Stdout() << reader_->Stderr();
    ProgramTest::TearDown();
    reader_.reset();  // killed, stopped or not
  }

  // Taps Space and returns how long the rendition took to show.
  Millis TimedSpace() {
    const auto start = std::chrono::steady_clock::now();
    x_->Tap(XK_space);
    EXPECT_TRUE(WaitForRendition());
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);
  }

  bool Heard(const std::string& line) const {
    return reader_->Stdout().find(line + "\n") != std::string::npos;
  }

  // The bridge passes keys on only once it has learnt from the registry that someone listens,
  // which it asks after joining, in the program's own loop: a key before that goes to the
  // program alone. Shift, which the program ignores and the reader answers, is tapped until the
  // reader hears it.
  bool KeysReachTheReader() const {
    for (int tap = 0; tap < 15; ++tap) {
      x_->Tap(XK_Shift_L);
      if (WaitUntil([&] { return Heard("key press Shift_L"); }, 2000ms)) return true;
    }
    return false;
  }

  std::unique_ptr<Child> reader_;
};

TEST_F(SilentReader, PressesPaintWithinTheBridgesBound) {
  A11yBus bus;
  bus.Enable(/*screen_reader=*/true);
  StartServer({.depth = 24, .window_manager = true});
  reader_ = x_->Launch(GV_SILENT_LISTENER, "silent_listener");
  ASSERT_TRUE(WaitUntil([&] { return reader_->Stdout().find("listening\n") != std::string::npos; }, 30000ms))
      << "the reader never listened: " << reader_->Stderr();
  program_ = x_->Launch(GV_PROGRAM, "grayview");
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(atspi::WaitForApplication(program_->Pid(), 20000ms))
      << "the program never joined the accessibility bus; launcher: " << bus.Log();
  FocusForm();
  ASSERT_TRUE(WaitForPhoto());
  ASSERT_TRUE(KeysReachTheReader()) << "the bridge never passed a key on to the reader";

  const Millis first = TimedSpace();
  std::cout << "[ figure   ] first Space once the reader stopped: " << first.count() << " ms" << std::endl;
  EXPECT_LT(first, kFirstPressBound);
  EXPECT_TRUE(WaitUntil([&] { return Heard("key press space"); }))
      << "the registry never passed the key to the reader";

  for (int press = 2; press <= 3; ++press) {
    x_->ExposeArea(form_, kRenditionRect);
    ASSERT_TRUE(WaitForBackgroundAtRendition());
    const Millis later = TimedSpace();
    std::cout << "[ figure   ] Space " << press << " with the reader stopped: " << later.count() << " ms"
              << std::endl;
    EXPECT_LT(later, kPressBound);
  }
}

}  // namespace
}  // namespace gvtest
