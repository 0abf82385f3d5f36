// Windows: making them, placing and sizing them, showing them, naming them and giving them the
// focus.
#include <algorithm>

#include "platform/backends/win32/backend.h"
#include "platform/classes/classes.h"

namespace gv::win32 {

ClientWindow::ClientWindow(Connection& display, const ws::TopLevelOptions& o, ws::EventHandler& handler)
    : display_(display), handler_(handler), background_(o.background), top_level_(true), dialog_(o.dialog) {
  // The stored size is the outer size, frame included; a dialog's is its client area's. The
  // client area grows with a layout scaled for the screen's text.
  const SIZE size = OuterSize(FrameOf(nullptr, o.dialog), o.outer, o.scaleM, o.scaleD, o.dialog);
  const auto* owner = dynamic_cast<const ClientWindow*>(o.owner);
  hwnd_ = CreateWindowExW(ExtendedStyleOf(o.dialog), kWindowClass, Wide(o.title).c_str(), StyleOf(o.dialog),
                          o.outer.Left, o.outer.Top, size.cx, size.cy, owner ? owner->hwnd_ : nullptr,
                          nullptr, display.Instance(), this);
  if (!hwnd_) throw EOutOfResources("Cannot create a window");
}

ClientWindow::ClientWindow(Connection& display, ClientWindow& parent, const TRect& bounds, TColor background,
                           ws::EventHandler& handler)
    : display_(display), handler_(handler), background_(background), top_level_(false) {
  hwnd_ = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.Left,
                          bounds.Top, std::max(1, bounds.Width()), std::max(1, bounds.Height()), parent.hwnd_,
                          nullptr, display.Instance(), this);
  if (!hwnd_) throw EOutOfResources("Cannot create a window");
}

ClientWindow::~ClientWindow() {
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);  // no message reaches the handler from here on
  DestroyWindow(hwnd_);
}

int ClientWindow::ClientWidth() const { return ClientRect(hwnd_).right; }
int ClientWindow::ClientHeight() const { return ClientRect(hwnd_).bottom; }

void ClientWindow::Show() {
  // The program's first window takes the show state its launcher asked for (maximised,
  // minimised), as STARTUPINFO gives it.
  // (Read here rather than through SW_SHOWDEFAULT, which not every implementation honours.)
  int show = SW_SHOW;
  if (top_level_ && display_.TakeFirstShow()) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWNORMAL;
  }
  ShowWindow(hwnd_, show);
  UpdateWindow(hwnd_);
}

void ClientWindow::SetBounds(const TRect& bounds) {
  MoveWindow(hwnd_, bounds.Left, bounds.Top, std::max(1, bounds.Width()), std::max(1, bounds.Height()), TRUE);
}

void ClientWindow::Place(const TRect& outer, int scaleM, int scaleD) {
  const SIZE size = OuterSize(FrameOf(hwnd_, dialog_), outer, scaleM, scaleD, dialog_);
  SetWindowPos(hwnd_, nullptr, outer.Left, outer.Top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void ClientWindow::SetTitle(std::string_view utf8) { SetWindowTextW(hwnd_, Wide(utf8).c_str()); }

void ClientWindow::TakeFocus() {
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
}

}  // namespace gv::win32
