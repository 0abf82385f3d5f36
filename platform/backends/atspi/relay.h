// Inside the platform's backends only: a relay between the AT-SPI bridge and the accessibility
// bus, for the bridge's join. The bridge joins on the program's one thread and waits there for
// the bus without a bound of its own; the relay is a small process of the program's own that
// the bridge connects to instead of the bus, which passes every byte on both ways and, if the
// join is not over by its deadline, cuts the bridge's side, so that the bridge's wait ends.
// Once the join is over it stands aside: it passes bytes on until either side goes, then ends.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace gv::atspi {

class Relay {
 public:
  using Clock = std::chrono::steady_clock;

  Relay() = default;
  // Ends a relay whose join was not confirmed (Joined), and lets go of its descriptors.
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Connects to entry, a bus address's unix entry, here (so that the bus sees the program as its
  // peer) and starts the relay process in front of it, listening where Address() says, which
  // takes one connection, from this process only, and cuts it at deadline unless the join has
  // been confirmed by then. False when the bus cannot be connected to or no process started.
  bool Start(std::string_view entry, Clock::time_point deadline);
  // The address to hand the bridge: an abstract unix socket the kernel named, so that nothing
  // is written to any file system.
  const std::string& Address() const { return address_; }
  // The bridge has joined: asks the relay to stand aside. True when it has; false when it had
  // cut the bridge's side already (the join ran out of time), or is gone or does not answer.
  bool Joined();

 private:
  void Close();

  int control_ = -1;  // our end of the relay's control socket
  std::string address_;
};

}  // namespace gv::atspi
