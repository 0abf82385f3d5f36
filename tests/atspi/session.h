// What the accessibility tests stand on: a session of their own, as a desktop has one. The test
// program runs itself again inside `dbus-run-session`, with a runtime directory and a home of
// its own, so that neither the user's session bus nor their screen reader's settings are seen;
// the accessibility bus is started inside that session by at-spi's own bus launcher, and the
// session's accessibility status is set as a desktop sets it when the user turns a screen
// reader on.
#pragma once

#include <filesystem>
#include <memory>

#include "tests/window/harness.h"

typedef struct _GDBusConnection GDBusConnection;

namespace gvtest {

// Runs this program again under dbus-run-session with a fresh XDG_RUNTIME_DIR and HOME (under a
// scratch directory that goes with it) and no DISPLAY, and returns its exit code. Returns -1
// in the inner run, which is to go on with the tests.
int RunInOwnSession(int argc, char** argv);

// The home of the session (HOME), set by RunInOwnSession.
std::filesystem::path SessionHome();

// The accessibility bus of the session: at-spi's bus launcher, which owns org.a11y.Bus on the
// session bus, starts the bus itself and keeps the session's status (org.a11y.Status).
class A11yBus {
 public:
  A11yBus();
  ~A11yBus();
  A11yBus(const A11yBus&) = delete;
  A11yBus& operator=(const A11yBus&) = delete;

  // Sets IsEnabled, and ScreenReaderEnabled with it when screen_reader, as a desktop does when
  // assistive technology is turned on.
  void Enable(bool screen_reader = false);
  // The accessibility bus's address, as the launcher gives it (starting the bus if need be).
  std::string Address() const;
  // The launcher's own messages, for a failure's report.
  std::string Log() const;

 private:
  void SetStatus(const char* property, bool value);

  TempDir dir_;
  std::unique_ptr<Child> launcher_;
  GDBusConnection* session_ = nullptr;
};

}  // namespace gvtest
