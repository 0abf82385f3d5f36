// The accessibility tests run inside a session of their own (tests/atspi/session.h).
#include <gtest/gtest.h>

#include "tests/atspi/session.h"

int main(int argc, char** argv) {
  if (const int code = gvtest::RunInOwnSession(argc, argv); code >= 0) return code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
