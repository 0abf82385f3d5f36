// Inside platform/backends/x11 only: the program's accessible tree for assistive technology. Until
// it is on, this keeps the list of top-level nodes and nothing more; once the window is up it asks
// the session whether assistive technology is on (status.h), and when it is, finds the
// accessibility bus and checks that it answers, then opens the accessibility module (atkabi.h)
// on that bus, through a relay of its own that bounds the module's join (relay.h), and turns its
// loop from the display's.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/atspi/atkabi.h"
#include "platform/backends/atspi/status.h"
#include "platform/backends/x11/x11.h"
#include "platform/windowsystem/accessible.h"
#include "platform/windowsystem/accessiblehost.h"

union _XEvent;  // Xlib's XEvent

namespace gv::atspi {
class Relay;
}

namespace gv::x11 {

class Accessibility final : public ws::AccessibleScreen {
 public:
  explicit Accessibility(ConnectionImpl& display);
  ~Accessibility();
  Accessibility(const Accessibility&) = delete;
  Accessibility& operator=(const Accessibility&) = delete;

  void Changed(ws::Accessible& node, ws::AccessibleChange change);
  // The first window has been painted: time to ask, once.
  void Painted();
  bool WasPainted() const { return asked_; }
  // Does one action that assistive technology asked for, if any is queued; true if it did.
  bool DoPendingAction();
  // Whether there is more to wait for than the X connection.
  bool Waits() const;
  // Waits until the X connection xfd is readable or something else has come, and handles what
  // came that is not X's.
  void Wait(int xfd);
  // Offers a key pressed or released in one of the program's windows to assistive technology's
  // key listeners, once the module is loaded; true when one consumed it, and the program then
  // does nothing with it. Before the module loads it costs nothing.
  bool KeyConsumed(_XEvent& key);
  // Leaves the desktop's accessibility; before the display closes.
  void Stop();

 private:
  bool LoadModule(atspi::Relay& relay);
  void StatusRead();
  // Joining the accessibility bus, step by step from the loop: where it is, whether it answers,
  // then the module on it.
  void BeginJoin();
  void Join();
  void CheckBus(const std::string& address);
  void GiveUp(const char* why);

  // Where a window lies on the X screen, for the host.
  std::optional<Point> ClientOrigin(const ws::Window& window) const override;
  ws::FrameExtents Frame(const ws::Window& window) const override;

  ConnectionImpl& d_;
  bool asked_ = false;
  atspi::StatusWatch status_;
  bool status_open_ = false;
  enum class Joining { No, Address, Check, Over };
  Joining joining_ = Joining::No;
  std::unique_ptr<atspi::BusCheck> check_;
  atspi::BusCheck::Step step_ = atspi::BusCheck::Step::Handshake;
  std::chrono::steady_clock::time_point deadline_;  // of the step under way
  bool load_tried_ = false;
  const gv_atk_module* module_ = nullptr;
  ws::AccessibleHost host_;
  std::vector<pollfd> fds_;

  friend struct AtkHost;
};

}  // namespace gv::x11
