// What a backend that shows the accessible tree itself keeps of it (X, and the headless backend
// that stands in for it in the tests): the top-level nodes shown and not yet destroyed, the
// actions assistive technology asked for, done later from the loop, and where a node lies on the
// screen. The backend says where its windows are; the rest is here, once.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/windowsystem/accessible.h"
#include "platform/windowsystem/clientsize.h"

namespace gv::ws {

// Where a backend's windows lie on the screen.
class AccessibleScreen {
 public:
  struct Point {
    int x = 0, y = 0;
  };
  // The top-left corner of the window's client area on the screen; nothing if it cannot be had.
  virtual std::optional<Point> ClientOrigin(const Window& window) const = 0;
  // The frame the window manager put around the window; none without one.
  virtual FrameExtents Frame(const Window& window) const = 0;

 protected:
  ~AccessibleScreen() = default;
};

class AccessibleHost {
 public:
  explicit AccessibleHost(const AccessibleScreen& screen) : screen_(screen) {}

  // Keeps the list of top-level nodes: a top-level node joins it when first shown and leaves it
  // when destroyed, and its actions still queued go with it. Told of every change, before the
  // change is told to anyone who might ask something of the node.
  void Changed(Accessible& node, AccessibleChange change);
  // Where the node last destroyed was: its parent (null for a top-level node) and its index among
  // its parent's children or the top-level nodes, -1 if unknown. Kept from its Destroyed on, so
  // that assistive technology can be told what left where, without asking the node.
  struct Place {
    const Accessible* node = nullptr;
    Accessible* parent = nullptr;
    int index = -1;
  };
  const Place& LastRemoved() const { return removed_; }
  // The top-level nodes, in the order they were shown.
  const std::vector<Accessible*>& Tops() const { return tops_; }
  Accessible* Top(int index) const;

  // Queues an action of node, for the loop to do after the request that asked for it has been
  // answered; 0 if the node has no such action, else the action's ticket.
  std::uint64_t Request(Accessible& node, int index);
  bool HasPendingAction() const { return !actions_.empty(); }
  // Whether the action of this ticket is still queued.
  bool IsQueued(std::uint64_t ticket) const;
  // Does the oldest action queued; false if none was.
  bool DoPendingAction();
  // Does the action of this ticket if it is still queued (its node not destroyed since); false
  // if it is not.
  bool Do(std::uint64_t ticket);

  // A node's place on the screen: its place in its top-level window's client area, moved to
  // where the client area lies; a top-level node's with the window manager's frame, as
  // assistive technology knows windows. A node whose window cannot be placed keeps its bounds.
  TRect ScreenRect(const Accessible& node) const;

 private:
  struct Action {
    std::uint64_t ticket;
    Accessible* node;
    int index;
  };

  const AccessibleScreen& screen_;
  std::vector<Accessible*> tops_;
  std::deque<Action> actions_;
  std::uint64_t last_ticket_ = 0;
  Place removed_;
};

}  // namespace gv::ws
