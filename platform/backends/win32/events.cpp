// Messages: what the system's messages to our windows and to the push button mean to their
// handlers, each turned into an event of the window system's vocabulary.
#include "platform/backends/win32/win32.h"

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

bool IsKey(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

}  // namespace

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wp, lp);
  return window->Message(message, wp, lp);
}

void Window::Deliver(const ws::Event& event) {
  display_.Deliver([&] { handler_.HandleEvent(event); });
}

void Window::DeliverKey(UINT message, WPARAM wp) { Deliver(KeyEvent(message, wp)); }

LRESULT Window::Message(UINT message, WPARAM wp, LPARAM lp) {
  using ws::EventType;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd_, &ps);
      ws::Event e;
      e.type = EventType::Paint;
      e.area = {ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
      if (!e.area.Empty()) Deliver(e);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      const RECT r = ClientRect(hwnd_);
      HDC dc = reinterpret_cast<HDC>(wp);
      SetDCBrushColor(dc, ColorOf(display_.ToRgb(background_)));
      ::FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      return 1;
    }
    case WM_SYSCOLORCHANGE:
      // The system's colours changed. The controls hear of it from their top-level, as the
      // system's controls expect, and the whole window is painted again in the new colours:
      // the system repaints what SetSysColors changed, but a change only announced by a
      // broadcast is repainted too. What a press drew goes with it, as with any repaint.
      if (top_level_) {
        for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
          SendMessageW(child, WM_SYSCOLORCHANGE, wp, lp);
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
      Deliver(MouseEvent(EventType::ButtonDown,
                         message == WM_LBUTTONDOWN   ? 1
                         : message == WM_MBUTTONDOWN ? 2
                                                     : 3,
                         lp));
      return 0;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
      Deliver(MouseEvent(EventType::ButtonUp,
                         message == WM_LBUTTONUP   ? 1
                         : message == WM_MBUTTONUP ? 2
                                                   : 3,
                         lp));
      return 0;
    case WM_MOUSEMOVE:
      Deliver(MouseEvent(EventType::MouseMove, 0, lp));
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      Deliver(KeyEvent(message, wp));
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Alt and its keys: the form hears them, and the system still opens its window menu.
      Deliver(KeyEvent(message, wp));
      if (wp == VK_F4) return 0;  // the form closes itself on Alt+F4
      break;
    case WM_ACTIVATE: {
      // The system first gives the focus to the window; the form then hands it to its control.
      const LRESULT result = DefWindowProcW(hwnd_, message, wp, lp);
      if (top_level_) {
        ws::Event e;
        e.type = LOWORD(wp) == WA_INACTIVE ? EventType::FocusLost : EventType::FocusGained;
        Deliver(e);
      }
      return result;
    }
    case WM_SETFOCUS:
      // The form's own window has the focus (a restore from minimised completes, the system
      // hands it back): as a dialog window does, it passes it on to the control that had it.
      if (top_level_) {
        ws::Event e;
        e.type = EventType::FocusGained;
        Deliver(e);
        return 0;
      }
      break;
    case WM_CLOSE: {
      ws::Event e;
      e.type = EventType::CloseRequest;
      Deliver(e);
      return 0;  // the form decides; the window goes with it
    }
    case WM_SIZE:
    case WM_MOVE: {
      RECT r;
      GetWindowRect(hwnd_, &r);
      ws::Event e;
      e.type = EventType::Configure;
      e.area = {r.left, r.top, r.right, r.bottom};
      Deliver(e);
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of other pixels per inch: the form lays itself out again for it.
      const auto* suggested = reinterpret_cast<const RECT*>(lp);
      ws::Event e;
      e.type = EventType::DpiChange;
      e.dpi = HIWORD(wp);
      e.area = {suggested->left, suggested->top, suggested->right, suggested->bottom};
      Deliver(e);
      return 0;
    }
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED)
        if (Button* button = Button::Of(reinterpret_cast<HWND>(lp))) {
          display_.Deliver([button] { button->Clicked(); });
          return 0;
        }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wp, lp);
}

LRESULT CALLBACK Button::Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  Button* button = Of(hwnd);
  if (button == nullptr) return DefWindowProcW(hwnd, message, wp, lp);
  if (IsKey(message)) {
    // Keys go to the top-level, which hands them to its focused control and presses the button
    // on Enter itself; the system's button still sees the rest (Space), and the system its
    // window menu on Alt.
    button->parent_.DeliverKey(message, wp);
    if (wp == VK_RETURN || (wp == VK_F4 && message == WM_SYSKEYDOWN)) return 0;
  } else if (message == WM_LBUTTONDOWN) {
    // A click gives the button the focus: the form's focused control is the button from now on.
    ws::Event e;
    e.type = ws::EventType::ButtonDown;
    e.button = 1;
    e.x = static_cast<short>(LOWORD(lp));
    e.y = static_cast<short>(HIWORD(lp));
    button->display_.Deliver([&] { button->handler_.HandleEvent(e); });
  }
  return CallWindowProcW(button->system_procedure_, hwnd, message, wp, lp);
}

}  // namespace gv::win32
