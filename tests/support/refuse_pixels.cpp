// Linked into a test build of the program: a test arms a refusal by sending the program SIGUSR1,
// and the next pixel store the program asks for is refused, as if memory had run out. The
// program writes "refusal armed" when the signal has come, so the test knows when to press, and
// notes each refusal on standard output. At exit it writes what is still alive, so that a test
// can see that failed presses leave nothing behind.
//
// Nothing is refused unless a test asks, and only the one store: the test need not know how many
// stores the program makes at start-up or in a press.
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/graphics/graphics.h"
#include "platform/pixels/pixelstore.h"
#include "tests/support/refusal_notes.h"

namespace {

std::atomic<bool> refuse_next{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void Arm(int) {
  refuse_next.store(true);
  static constexpr char kNote[] = "refusal armed\n";
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, kNote, sizeof kNote - 1);
}

bool RefusedWhenArmed(std::size_t bytes) {
  if (!refuse_next.exchange(false)) return true;
  gvtest::NoteRefusal(bytes);
  return false;
}

const bool installed = [] {
  struct sigaction action {};
  action.sa_handler = Arm;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);
  gv::PixelStoreAllowed = RefusedWhenArmed;
  gvtest::NoteAliveAtExit();
  return true;
}();

}  // namespace
