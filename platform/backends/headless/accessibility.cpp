// The accessible tree as assistive technology reads it, through the accessible host the X11
// backend shares: the changes the class library tells, the tree, and the actions asked for.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/backends/headless/backend.h"

namespace gv::headless {

void Connection::AccessibleChanged(ws::Accessible& node, ws::AccessibleChange change) {
  // The host hears of the change first, because the purge below keeps only the tickets it still
  // reports as queued.
  host_.Changed(node, change);
  if (change == ws::AccessibleChange::Destroyed) {
    // Asked nothing more: it is half gone. Its queued actions go with it.
    std::erase_if(queue_,
                  [&](const Queued& queued) { return queued.ticket != 0 && !host_.IsQueued(queued.ticket); });
    return;
  }
  accessible_events_.push_back(
      {change, node.AccessibleRole(), node.AccessibleName(), node.AccessibleStates()});
}

std::vector<AccessibleNode> Connection::Tree() const {
  std::vector<AccessibleNode> tree;
  for (const ws::Accessible* top : host_.Tops()) tree.push_back(Describe(*top));
  return tree;
}

// Takes the first match, top by top, and only queues the action: HandleNextEvent runs it once the
// entries ahead of it are done. False when no node matches or the host gives no ticket.
bool Connection::RequestAction(ws::Role role, std::string_view name, int action) {
  ws::Accessible* node = nullptr;
  for (ws::Accessible* top : host_.Tops())
    if ((node = Find(*top, role, name))) break;
  // Zero must not reach the queue: there it marks a window's event, and HandleNextEvent would look
  // up window 0, though ids start at 1.
  const std::uint64_t ticket = node ? host_.Request(*node, action) : 0;
  if (ticket == 0) return false;
  queue_.push_back({.id = 0, .event = {}, .ticket = ticket});
  return true;
}

// With Outer at (100, 50) and a frame of 4 left and 20 top, the origin is (104, 70). Own throws
// for a window of another display.
auto Connection::ClientOrigin(const ws::Window& window) const -> std::optional<Point> {
  const TRect outer = Own(window).Outer();
  const ws::FrameExtents frame = ManagersFrame();
  return Point{outer.Left + frame.left, outer.Top + frame.top};
}

AccessibleNode Connection::Describe(const ws::Accessible& node) const {
  AccessibleNode out{node.AccessibleRole(),
                     node.AccessibleName(),
                     node.AccessibleDescription(),
                     host_.ScreenRect(node),
                     node.AccessibleStates(),
                     {},
                     {}};
  for (int i = 0; i < node.ActionCount(); ++i) out.actions.push_back(node.ActionName(i));
  // Null children are skipped, so a position in children can be lower than the node's own child
  // index.
  for (int i = 0; i < node.AccessibleChildCount(); ++i)
    if (const ws::Accessible* child = node.AccessibleChild(i)) out.children.push_back(Describe(*child));
  return out;
}

// Depth first, a node before its children: a parent hides a descendant of the same role and name.
ws::Accessible* Connection::Find(ws::Accessible& node, ws::Role role, std::string_view name) {
  if (node.AccessibleRole() == role && node.AccessibleName() == name) return &node;
  for (int i = 0; i < node.AccessibleChildCount(); ++i)
    if (ws::Accessible* child = node.AccessibleChild(i))
      if (ws::Accessible* found = Find(*child, role, name)) return found;
  return nullptr;
}

std::vector<AccessibleNode> AccessibleTree() { return Open().Tree(); }
bool RequestAction(ws::Role role, std::string_view name, int action) {
  return Open().RequestAction(role, name, action);
}
// Empties the list, so the next call returns only what came since.
std::vector<AccessibleEvent> TakeAccessibleEvents() { return Open().TakeEvents(); }

}  // namespace gv::headless
