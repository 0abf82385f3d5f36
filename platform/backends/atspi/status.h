// Inside the platform's backends only: whether assistive technology is on, as the session's
// accessibility bus tells it (org.a11y.Status: IsEnabled, ScreenReaderEnabled), asked once the
// window is up and watched for changes, over a connection of its own that loads no library, waits
// for nothing and never starts a bus.
#pragma once

#include <memory>

namespace gv::atspi {

class StatusWatch {
 public:
  StatusWatch();
  ~StatusWatch();
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;

  // Connects to the session bus and starts to ask. False when there is none (no address,
  // nothing at $XDG_RUNTIME_DIR/bus) or it cannot be connected to: then nothing more is asked.
  bool Start();
  // The connection's descriptor to wait on while it is open, -1 when there is none, and what to
  // wait for (poll's events): input, and room for output while some waits to be written.
  int Fd() const;
  short Events() const;
  // Writes what waits and reads what has come (the handshake's answer, the answer, a change,
  // the bus going away). Nothing in it waits: call it when Fd() is ready for Events().
  void Read();
  // Whether assistive technology is on, as last told; false until told.
  bool On() const;
  // Whether the bus has answered the last question asked.
  bool Answered() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gv::atspi
