// A private X server for the window tests and the benchmarks: Xvfb on a free display that it
// picks itself and reports through -displayfd once it accepts connections, so there is no
// guessing and no race with other servers on the machine. Killed and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace gvtest {

struct XvfbOptions {
  int depth = 24;
  int width = 1280;
  int height = 1024;
  std::vector<std::string> extra_args;       // appended to Xvfb's own, such as {"-dpi", "96"}
  std::chrono::milliseconds timeout{10000};  // for it to accept connections
};

class Xvfb {
 public:
  // Throws std::runtime_error when the server cannot be started or is not ready in time; the
  // message carries what Xvfb wrote to its standard error.
  explicit Xvfb(const XvfbOptions& options);
  Xvfb() : Xvfb(XvfbOptions{}) {}
  // Ends the server (SIGTERM, then SIGKILL if it lingers) and reaps it; a server that has
  // already died, for instance from a signal the caller sent to Pid(), is only reaped.
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& DisplayName() const { return name_; }  // ":N"
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace gvtest
