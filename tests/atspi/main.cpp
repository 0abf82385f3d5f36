// The accessibility tests run inside a session of their own (tests/atspi/session.h).
#include <gtest/gtest.h>

#include "tests/atspi/session.h"

#if defined(__SANITIZE_ADDRESS__)
// The AT-SPI client library and GLib keep no frame pointers: without the slow unwinder a leak
// inside them shows only GLib's allocator, and no suppression can name the library it is in.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

int main(int argc, char** argv) {
  if (const int code = gvtest::RunInOwnSession(argc, argv); code >= 0) return code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
