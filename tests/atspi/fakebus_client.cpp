/*
 * Runs the fake bus as a child process and learns what it did by searching the child's output,
 * read afresh on each call. A separate helper sets a string property on an X root window.
 */
#include "tests/atspi/fakebus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace gvtest {

FakeBus::FakeBus(const TempDir& dir, const std::string& name, const std::vector<std::string>& mode)
    : path_((dir.Path() / (name + ".socket")).string()) {
  std::vector<std::string> argv = {GV_FAKE_BUS, path_};
  argv.insert(argv.end(), mode.begin(), mode.end());
  child_ =
      std::make_unique<Child>(Child::Options{.argv = argv, .env = {}, .log_dir = dir.Path(), .name = name});
  // Construction ends once the child reports it listens, or throws after 20 seconds.
  if (!WaitUntil([&] { return Heard("listening"); }, 20000ms))
    throw std::runtime_error("the fake bus " + name + " does not listen: " + child_->Stderr());
}

bool FakeBus::Heard(const std::string& what) const {
  const std::string log = child_->Stdout();
  // The words must end a line: "2 connected" counts as "connected", not as "connect".
  return log.starts_with(what + "\n") || log.find(" " + what + "\n") != std::string::npos;
}

int FakeBus::Connections() const {
  const std::string log = child_->Stdout();
  int count = 0;
  for (std::size_t at = 0; (at = log.find(" connected\n", at)) != std::string::npos; ++at) ++count;
  return count;
}

void SetRootText(const std::string& display, const char* name, const std::string& value) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) throw std::runtime_error("cannot open " + display);
  XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name, False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
  // Waits until the server has handled the change, so a program started next finds it.
  XSync(dpy, False);
  XCloseDisplay(dpy);
}

}  // namespace gvtest
