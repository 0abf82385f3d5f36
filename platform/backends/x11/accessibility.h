// Inside platform/backends/x11 only: the program's accessible tree for assistive technology. Until
// it is on, this keeps the list of top-level nodes and nothing more; once the window is up it asks
// the session whether assistive technology is on (status.h), and when it is, opens the
// accessibility module (atkabi.h) and turns its loop from the display's.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/atspi/atkabi.h"
#include "platform/backends/atspi/status.h"
#include "platform/backends/x11/x11.h"
#include "platform/windowsystem/accessible.h"

namespace gv::x11 {

class Accessibility {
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
  // Leaves the desktop's accessibility; before the display closes.
  void Stop();

 private:
  bool LoadModule();
  void StatusRead();

  // A node's place on the screen: a top-level's with its window manager's frame.
  TRect ScreenRect(const ws::Accessible& node) const;

  ConnectionImpl& d_;
  bool asked_ = false;
  atspi::StatusWatch status_;
  bool status_open_ = false;
  bool load_tried_ = false;
  const gv_atk_module* module_ = nullptr;
  std::vector<ws::Accessible*> tops_;
  std::deque<std::pair<ws::Accessible*, int>> actions_;
  std::vector<pollfd> fds_;

  friend struct AtkHost;
};

}  // namespace gv::x11
