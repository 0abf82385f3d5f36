#include "platform/windowsystem/accessiblehost.h"

#include <algorithm>

namespace gv::ws {

void AccessibleHost::Changed(Accessible& node, AccessibleChange change) {
  if (change == AccessibleChange::Shown && !node.AccessibleParent() &&
      std::find(tops_.begin(), tops_.end(), &node) == tops_.end())
    tops_.push_back(&node);
  if (change == AccessibleChange::Destroyed) {
    // Only what the node's own class level still answers while it is destroyed: its parent, and
    // the parent's children.
    removed_ = {&node, node.AccessibleParent(), -1};
    if (removed_.parent) {
      for (int i = 0; i < removed_.parent->AccessibleChildCount(); ++i)
        if (removed_.parent->AccessibleChild(i) == &node) removed_.index = i;
    } else if (const auto it = std::find(tops_.begin(), tops_.end(), &node); it != tops_.end()) {
      removed_.index = static_cast<int>(it - tops_.begin());
    }
    // Gone from the lists before anyone hears of it, so that nothing asked meanwhile reaches
    // the node.
    std::erase(tops_, &node);
    std::erase_if(actions_, [&](const Action& action) { return action.node == &node; });
  }
}

Accessible* AccessibleHost::Top(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= tops_.size()) return nullptr;
  return tops_[static_cast<std::size_t>(index)];
}

std::uint64_t AccessibleHost::Request(Accessible& node, int index) {
  if (index < 0 || index >= node.ActionCount()) return 0;
  // Never done here: what the action runs may open a modal box, and the request is answered first.
  actions_.push_back({++last_ticket_, &node, index});
  return last_ticket_;
}

bool AccessibleHost::DoPendingAction() {
  if (actions_.empty()) return false;
  const Action action = actions_.front();
  actions_.pop_front();
  action.node->DoAction(action.index);
  return true;
}

bool AccessibleHost::IsQueued(std::uint64_t ticket) const {
  return std::any_of(actions_.begin(), actions_.end(),
                     [&](const Action& action) { return action.ticket == ticket; });
}

bool AccessibleHost::Do(std::uint64_t ticket) {
  const auto it = std::find_if(actions_.begin(), actions_.end(),
                               [&](const Action& action) { return action.ticket == ticket; });
  if (it == actions_.end()) return false;
  const Action action = *it;
  actions_.erase(it);
  action.node->DoAction(action.index);
  return true;
}

TRect AccessibleHost::ScreenRect(const Accessible& node) const {
  const Accessible* top = &node;
  while (top->AccessibleParent()) top = top->AccessibleParent();
  const TRect r = node.AccessibleBounds();
  const Window* window = top->AccessibleWindow();
  if (!window) return r;
  const std::optional<AccessibleScreen::Point> origin = screen_.ClientOrigin(*window);
  if (!origin) return r;
  TRect on{r.Left + origin->x, r.Top + origin->y, r.Right + origin->x, r.Bottom + origin->y};
  if (&node == top) {
    const FrameExtents e = screen_.Frame(*window);
    on = {on.Left - e.left, on.Top - e.top, on.Right + e.right, on.Bottom + e.bottom};
  }
  return on;
}

}  // namespace gv::ws
