// Windows as memory surfaces: making them, placing and sizing them, showing them, and what the
// test can see of them.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/backends/headless/backend.h"

namespace gv::headless {

// Add receives the window while its members are still being set, so it can rely on little more
// than the address. The surface is filled from background_, which therefore has to be declared
// before it.
ClientWindow::ClientWindow(Connection& display, ClientWindow* parent, const TRect& outer, int width,
                           int height, TColor background, ws::EventHandler& handler, std::string title)
    : display_(&display),
      parent_(parent),
      id_(display.Add(*this)),
      outer_(outer),
      background_(display.ToRgb(background)),
      handler_(handler),
      title_(std::move(title)),
      surface_(width, height, ColorOf(background_)) {}

ClientWindow::~ClientWindow() {
  if (display_) display_->Remove(*this);
}

// A child shown under a hidden parent only records the fact here; its paint comes when the
// parent's own Show reaches it through ExposeAll. For a top-level, Paint is queued ahead of the
// focus events.
void ClientWindow::Show() {
  if (shown_) return;
  shown_ = true;
  if (!Viewable() || !display_) return;
  ExposeAll();
  // A window manager gives a new window the focus; without one, the platform's window takes it
  // when it is shown.
  if (!parent_) display_->SetFocus(*this);
}

// Climbs from each window of the display towards its top-level, and so finds this window and its
// descendants at any depth. Those not viewable are passed over.
void ClientWindow::ExposeAll() {
  for (const auto& [id, window] : display_->Windows())
    for (ClientWindow* w = window; w; w = w->parent_)
      if (w == this) {
        if (window->Viewable()) window->Exposed();
        break;
      }
}

void ClientWindow::Resize(const TRect& outer, int width, int height) {
  outer_ = outer;
  // A move without a change of size keeps the pixels; a new size starts again from plain
  // background.
  if (width != surface_.Width() || height != surface_.Height())
    surface_ = TMemorySurface(width, height, ColorOf(background_));
}

void ClientWindow::SetBounds(const TRect& bounds) {
  // The surface is at least 1 by 1, while outer_ keeps the bounds as given, even when empty.
  Resize(bounds, std::max(1, bounds.Width()), std::max(1, bounds.Height()));
  if (Viewable() && display_) Exposed();
}

void ClientWindow::Place(const TRect& outer, int scaleM, int scaleD) {
  if (!display_) return;
  const Placement p = display_->Place(outer, scaleM, scaleD, dialog_);
  Resize(p.outer, p.width, p.height);
  if (Viewable()) ExposeAll();
}

void ClientWindow::Exposed() {
  // The clearing happens at once and ignores the clip; the Paint for the whole client area waits
  // in the queue.
  surface_.FillRect({0, 0, surface_.Width(), surface_.Height()}, ColorOf(background_));
  if (display_) display_->Queue(*this, ws::EventType::Paint, {0, 0, surface_.Width(), surface_.Height()});
}

void ClientWindow::TakeFocus() {
  if (display_) display_->SetFocus(*this);
}

std::string Title(const ws::Window& window) { return Connection::Own(window).Title(); }
TRect OuterRect(const ws::Window& window) { return Connection::Own(window).Outer(); }
bool Viewable(const ws::Window& window) { return Connection::Own(window).Viewable(); }

}  // namespace gv::headless
