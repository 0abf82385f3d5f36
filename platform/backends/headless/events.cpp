// The events: the queue the test posts to, and the focus as a window manager would move it.
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "platform/backends/headless/backend.h"

namespace gv::headless {

// Focus belongs to top-levels, so a child's request goes to the top-level above it. Asking again
// for the holder queues nothing.
void Connection::SetFocus(ClientWindow& window) {
  ClientWindow* top = &window.TopLevel();
  // Checked before anything changes, so a throw leaves focus, history and queue as they were.
  if (!top->Viewable()) throw std::logic_error("headless display: focus asked for a window not shown");
  if (top == focus_) return;
  if (focus_) Queue(*focus_, ws::EventType::FocusLost);
  focus_ = top;
  // Erasing before appending keeps a window in the history once, latest last: A, B, then A again
  // leaves B, A.
  std::erase(focus_history_, top);
  focus_history_.push_back(top);
  Queue(*top, ws::EventType::FocusGained);
}

void Connection::Queue(const ClientWindow& window, ws::EventType type, const TRect& area) {
  ws::Event event;
  event.type = type;
  event.area = area;
  Post(window, event);
}

const ws::Window* Focus() { return Open().Focus(); }

void Post(const ws::Window& window, const ws::Event& event) { Open().Post(Connection::Own(window), event); }
std::size_t Pending() { return Open().Pending(); }
void SetIdle(std::function<void()> idle) { Open().SetIdle(std::move(idle)); }

}  // namespace gv::headless
