// Messages: what the system's messages to our windows mean to their handlers, each turned into
// an event of the window system's vocabulary.
#include "platform/backends/win32/backend.h"

namespace gv::win32 {

namespace {

ws::Key KeyOf(WPARAM vk) {
  switch (vk) {
    case VK_SPACE:
      return ws::Key::Space;
    case VK_RETURN:  // the main keyboard's and the keypad's
      return ws::Key::Return;
    case VK_ESCAPE:
      return ws::Key::Escape;
    case VK_TAB:
      return ws::Key::Tab;
    case VK_F4:
      return ws::Key::F4;
    default:
      return ws::Key::Other;
  }
}

unsigned Modifiers() {
  unsigned m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= ws::ShiftDown;
  if (GetKeyState(VK_CONTROL) < 0) m |= ws::ControlDown;
  if (GetKeyState(VK_MENU) < 0) m |= ws::AltDown;
  return m;
}

ws::Event KeyEvent(UINT message, WPARAM wp) {
  ws::Event e;
  e.type = message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? ws::EventType::KeyDown : ws::EventType::KeyUp;
  e.key = KeyOf(wp);
  e.modifiers = Modifiers();
  return e;
}

ws::Event MouseEvent(ws::EventType type, int button, LPARAM lp) {
  ws::Event e;
  e.type = type;
  e.button = button;
  e.x = static_cast<short>(LOWORD(lp));  // signed: a captured mouse may be left of the window
  e.y = static_cast<short>(HIWORD(lp));
  e.modifiers = Modifiers();
  return e;
}

}  // namespace

LRESULT CALLBACK ClientWindow::Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<ClientWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<ClientWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wp, lp);
  return window->Message(message, wp, lp);
}

void ClientWindow::Deliver(const ws::Event& event) {
  display_.Deliver([&] { handler_.HandleEvent(event); });
}

void ClientWindow::DeliverKey(UINT message, WPARAM wp) { Deliver(KeyEvent(message, wp)); }

void ClientWindow::Deliver(ws::EventType type) {
  ws::Event e;
  e.type = type;
  Deliver(e);
}

LRESULT ClientWindow::Message(UINT message, WPARAM wp, LPARAM lp) {
  using ws::EventType;
  switch (message) {
    case WM_PAINT:
      return Paint();
    case WM_ERASEBKGND:
      return EraseBackground(reinterpret_cast<HDC>(wp));
    case WM_SYSCOLORCHANGE:
      return SystemColorsChanged(wp, lp);
    case WM_LBUTTONDOWN:
      return Mouse(EventType::ButtonDown, 1, lp);
    case WM_MBUTTONDOWN:
      return Mouse(EventType::ButtonDown, 2, lp);
    case WM_RBUTTONDOWN:
      return Mouse(EventType::ButtonDown, 3, lp);
    case WM_LBUTTONUP:
      return Mouse(EventType::ButtonUp, 1, lp);
    case WM_MBUTTONUP:
      return Mouse(EventType::ButtonUp, 2, lp);
    case WM_RBUTTONUP:
      return Mouse(EventType::ButtonUp, 3, lp);
    case WM_MOUSEMOVE:
      return Mouse(EventType::MouseMove, 0, lp);
    case WM_KEYDOWN:
    case WM_KEYUP:
      Deliver(KeyEvent(message, wp));
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return SystemKey(message, wp, lp);
    case WM_ACTIVATE:
      return Activate(wp, lp);
    case WM_SETFOCUS:
      return FocusSet(wp, lp);
    case WM_CLOSE:
      Deliver(EventType::CloseRequest);
      return 0;  // the form decides; the window goes with it
    case WM_SIZE:
    case WM_MOVE:
      return Moved();
    case WM_DPICHANGED:
      return DpiChanged(wp, lp);
    case WM_COMMAND:
      return Command(wp, lp);
    default:
      return DefWindowProcW(hwnd_, message, wp, lp);
  }
}

LRESULT ClientWindow::Paint() {
  PAINTSTRUCT ps;
  BeginPaint(hwnd_, &ps);
  ws::Event e;
  e.type = ws::EventType::Paint;
  e.area = {ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
  if (!e.area.Empty()) Deliver(e);
  EndPaint(hwnd_, &ps);
  return 0;
}

LRESULT ClientWindow::EraseBackground(HDC dc) {
  const RECT r = ClientRect(hwnd_);
  SetDCBrushColor(dc, ColorOf(display_.ToRgb(background_)));
  ::FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  return 1;
}

// The system's colours changed. The controls hear of it from their top-level, as the system's
// controls expect, and the whole window is painted again in the new colours: the system repaints
// what SetSysColors changed, but a change only announced by a broadcast is repainted too. What a
// press drew goes with it, as with any repaint.
LRESULT ClientWindow::SystemColorsChanged(WPARAM wp, LPARAM lp) {
  if (top_level_) {
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      SendMessageW(child, WM_SYSCOLORCHANGE, wp, lp);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  return 0;
}

LRESULT ClientWindow::Mouse(ws::EventType type, int button, LPARAM lp) {
  Deliver(MouseEvent(type, button, lp));
  return 0;
}

// Alt and its keys: the form hears them, and the system still opens its window menu.
LRESULT ClientWindow::SystemKey(UINT message, WPARAM wp, LPARAM lp) {
  Deliver(KeyEvent(message, wp));
  if (wp == VK_F4) return 0;  // the form closes itself on Alt+F4
  return DefWindowProcW(hwnd_, message, wp, lp);
}

// The system first gives the focus to the window; the form then hands it to its control.
LRESULT ClientWindow::Activate(WPARAM wp, LPARAM lp) {
  const LRESULT result = DefWindowProcW(hwnd_, WM_ACTIVATE, wp, lp);
  if (top_level_) Deliver(LOWORD(wp) == WA_INACTIVE ? ws::EventType::FocusLost : ws::EventType::FocusGained);
  return result;
}

// The form's own window has the focus (a restore from minimised completes, the system hands it
// back): as a dialog window does, it passes it on to the control that had it.
LRESULT ClientWindow::FocusSet(WPARAM wp, LPARAM lp) {
  if (!top_level_) return DefWindowProcW(hwnd_, WM_SETFOCUS, wp, lp);
  Deliver(ws::EventType::FocusGained);
  return 0;
}

LRESULT ClientWindow::Moved() {
  RECT r;
  GetWindowRect(hwnd_, &r);
  ws::Event e;
  e.type = ws::EventType::Configure;
  e.area = {r.left, r.top, r.right, r.bottom};
  Deliver(e);
  return 0;
}

// Moved to a monitor of other pixels per inch: the form lays itself out again for it.
LRESULT ClientWindow::DpiChanged(WPARAM wp, LPARAM lp) {
  const auto* suggested = reinterpret_cast<const RECT*>(lp);
  ws::Event e;
  e.type = ws::EventType::DpiChange;
  e.dpi = HIWORD(wp);
  e.area = {suggested->left, suggested->top, suggested->right, suggested->bottom};
  Deliver(e);
  return 0;
}

// A click of one of our push buttons, which the system tells its parent.
LRESULT ClientWindow::Command(WPARAM wp, LPARAM lp) {
  if (HIWORD(wp) == BN_CLICKED)
    if (Button* button = Button::Of(reinterpret_cast<HWND>(lp))) {
      display_.Deliver([button] { button->Clicked(); });
      return 0;
    }
  return DefWindowProcW(hwnd_, WM_COMMAND, wp, lp);
}

}  // namespace gv::win32
