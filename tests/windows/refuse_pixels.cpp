// Linked into a test build of the Windows program: a test arms a refusal by setting the event
// "grayview.refuse.<process id>" (gv_winprobe refuse PID), and the next pixel store the program
// asks for is refused, as if memory had run out. The event is the program's own and resets as
// the refusal takes it, so once the probe has set it, the next store is refused and no other.
// Each refusal is noted on standard output, and at exit what is still alive, so that a test can
// see that failed presses leave nothing behind.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/pixels/pixelstore.h"
#include "tests/support/refusal_notes.h"

namespace {

HANDLE refusal = nullptr;  // auto-reset: taking the refusal clears it

bool RefusedWhenArmed(std::size_t bytes) {
  if (WaitForSingleObject(refusal, 0) != WAIT_OBJECT_0) return true;
  gvtest::NoteRefusal(bytes);
  return false;
}

const bool installed = [] {
  const std::string name = "grayview.refuse." + std::to_string(GetCurrentProcessId());
  refusal = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  if (refusal == nullptr) std::abort();  // a test build that cannot be armed is no use
  gv::PixelStoreAllowed = RefusedWhenArmed;
  gvtest::NoteAliveAtExit();
  return true;
}();

}  // namespace
