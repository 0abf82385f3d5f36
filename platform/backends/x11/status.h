// Inside platform/backends/x11 only: whether assistive technology is on, as the session's accessibility
// bus tells it (org.a11y.Status: IsEnabled, ScreenReaderEnabled), asked once the window is up
// and watched for changes. libdbus is opened only then, and never starts a bus of its own.
#pragma once

#include <memory>

namespace gv::x11 {

class StatusWatch {
 public:
  StatusWatch();
  ~StatusWatch();
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;

  // Connects to the session bus and asks. False when there is none (no address, nothing at
  // $XDG_RUNTIME_DIR/bus), libdbus cannot be opened, or the connection fails: then nothing more
  // is asked.
  bool Start();
  // The connection's descriptor to wait on while it is open; -1 when there is none.
  int Fd() const;
  // Reads what has come (the answer, a change, the bus going away). Call when Fd() is readable.
  void Read();
  // Whether assistive technology is on, as last told; false until told.
  bool On() const;
  // Whether the bus has answered the last question asked.
  bool Answered() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gv::x11
