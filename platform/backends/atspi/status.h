// Inside the platform's backends only: whether assistive technology is on, as the session's
// accessibility bus tells it (org.a11y.Status: IsEnabled, ScreenReaderEnabled), asked once the
// window is up and watched for changes, and where the accessibility bus is (org.a11y.Bus:
// GetAddress), over a connection of its own that loads no library, waits for nothing and never
// starts a bus; and whether that bus answers (BusCheck), the same way.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace gv::atspi {

// A unix socket connected to one entry of a bus address, without waiting (close-on-exec,
// non-blocking); -1 for any other transport or a failure.
int ConnectEntry(std::string_view entry);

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
  // Writes what waits and reads some of what has come (the handshake's answer, the answers, a
  // change, the bus going away): a bounded amount each time, so that a peer that keeps the
  // socket full cannot keep the caller here. Nothing in it waits: call it when Fd() is ready
  // for Events(), and again while it stays ready.
  void Read();
  // Whether assistive technology is on, as last told; false until told.
  bool On() const;
  // Whether the bus has answered the last question asked.
  bool Answered() const;

  // Asks the accessibility bus's owner where the accessibility bus is (it may start the bus to
  // answer); the answer comes to Read. Asked once the session bus has accepted us, if it has not
  // yet.
  void AskAddress();
  // Whether that has been answered, and the address: empty when the answer was an error.
  bool AddressAnswered() const;
  const std::string& Address() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether a bus answers: connects to the first entry of its address that takes a connection,
// and follows the handshake and Hello, each answer read as it comes by Read, nothing waited for.
class BusCheck {
 public:
  enum class Step { Handshake, Hello, Answered, Failed };

  // Starts with the first entry of address that takes a connection (unix sockets only);
  // Failed at once when none does.
  explicit BusCheck(std::string_view address);
  ~BusCheck();
  BusCheck(const BusCheck&) = delete;
  BusCheck& operator=(const BusCheck&) = delete;

  // As StatusWatch's: -1 once the check is over.
  int Fd() const;
  short Events() const;
  void Read();
  // Where the check is: waiting for the handshake's answer, waiting for Hello's, answered, or
  // failed (refused, hung up, or sent what the format does not allow).
  Step Now() const;
  // The entry that was checked: all that is to be used of the address.
  const std::string& Entry() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gv::atspi
