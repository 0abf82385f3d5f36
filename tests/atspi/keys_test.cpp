// A screen reader that stops answering costs the program a bounded time a key: the bridge waits
// at most half a second for the registry's answer, and the registry a few seconds for the
// reader's, once. Presses still paint, and the reader did hear the key.
#include <X11/keysym.h>

#include <chrono>
#include <iostream>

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

  const Millis first = TimedSpace();
  std::cout << "[ figure   ] first Space once the reader stopped: " << first.count() << " ms" << std::endl;
  EXPECT_LT(first, kFirstPressBound);
  EXPECT_TRUE(WaitUntil([&] { return reader_->Stdout().find("key press") != std::string::npos; }))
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
