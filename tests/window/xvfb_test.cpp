// The private X server that the window tests and the benchmarks stand on.
#include "tests/support/xvfb.h"

#include <signal.h>

#include <cerrno>
#include <stdexcept>

#include <gtest/gtest.h>
// After GoogleTest, whose templates use names that Xlib defines as macros.
#include <X11/Xlib.h>

namespace gvtest {
namespace {

// What has happened to the server by the time the object goes: the destructor must reap it
// whether it is running, already dead, or stopped and deaf to SIGTERM.
struct Ending {
  const char* name;
  int signal;  // sent to the server before destruction; 0 for none
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class XvfbEnding : public testing::TestWithParam<Ending> {};

TEST_P(XvfbEnding, ServesTheAskedScreenAndIsReapedWhenItGoes) {
  XvfbOptions options;
  options.depth = 16;
  options.width = 640;
  options.height = 480;
  options.extra_args = {"-dpi", "120"};
  pid_t pid = -1;
  {
    const Xvfb server(options);
    pid = server.Pid();
    Display* dpy = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(dpy, nullptr) << server.DisplayName();
    const int screen = DefaultScreen(dpy);
    EXPECT_EQ(DefaultDepth(dpy, screen), 16);
    EXPECT_EQ(DisplayWidth(dpy, screen), 640);
    EXPECT_EQ(DisplayHeight(dpy, screen), 480);
    EXPECT_EQ(DisplayWidthMM(dpy, screen), 135);  // 640 pixels at 120 dpi, not the default 96
    XCloseDisplay(dpy);
    if (GetParam().signal != 0) {
      ASSERT_EQ(kill(pid, GetParam().signal), 0);
    }
  }
  // Not even a zombie is left.
  errno = 0;
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, XvfbEnding,
                         testing::Values(Ending{"Running", 0}, Ending{"Killed", SIGKILL},
                                         Ending{"Stopped", SIGSTOP}),
                         [](const testing::TestParamInfo<Ending>& p) { return std::string(p.param.name); });

// A server that does not come up is a clear error that says why.
TEST(Xvfb, ThatCannotStartSaysWhy) {
  struct Case {
    std::vector<std::string> extra_args;
    std::chrono::milliseconds timeout;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {{"-no-such-option"}, std::chrono::milliseconds(10000), {"exit status", "-no-such-option"}},
      {{}, std::chrono::milliseconds(0), {"within 0 ms"}},
  };
  for (const Case& c : cases) {
    XvfbOptions options;
    options.extra_args = c.extra_args;
    options.timeout = c.timeout;
    try {
      const Xvfb server(options);
      ADD_FAILURE() << "started on " << server.DisplayName();
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("Xvfb did not start"), std::string::npos) << message;
      for (const std::string& s : c.said) EXPECT_NE(message.find(s), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace gvtest
