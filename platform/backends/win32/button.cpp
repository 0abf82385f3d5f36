// The push button: the system's BUTTON control, in the form's font, and its window procedure,
// which hands its keys to the top-level and its clicks to its handler.
#include "platform/backends/win32/backend.h"
#include "platform/classes/classes.h"

namespace gv::win32 {

namespace {

constexpr wchar_t kButtonProperty[] = L"grayview.button";

bool IsKey(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

}  // namespace

Button::Button(Connection& display, ClientWindow& parent, const TRect& bounds, const ws::ButtonLook& look,
               ws::EventHandler& handler, std::function<void()> onClick)
    : display_(display), parent_(parent), handler_(handler), on_click_(std::move(onClick)) {
  hwnd_ =
      CreateWindowExW(0, L"BUTTON", Wide(look.caption).c_str(),
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, bounds.Left, bounds.Top,
                      bounds.Width(), bounds.Height(), parent.Handle(), nullptr, display.Instance(), nullptr);
  if (!hwnd_) throw EOutOfResources("Cannot create a button");
  SetPropW(hwnd_, kButtonProperty, this);
  system_procedure_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Button::Procedure)));
  SetLook(look);
}

Button::~Button() {
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system_procedure_));
  RemovePropW(hwnd_, kButtonProperty);
  DestroyWindow(hwnd_);
}

Button* Button::Of(HWND hwnd) { return static_cast<Button*>(GetPropW(hwnd, kButtonProperty)); }

void Button::Clicked() {
  if (on_click_) on_click_();
}

void Button::SetLook(const ws::ButtonLook& look) {
  SetWindowTextW(hwnd_, Wide(look.caption).c_str());
  if (const auto* font = dynamic_cast<const FontFace*>(look.font))
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font->Handle()), TRUE);
}

void Button::SetFocused(bool focused) {
  // The focus follows the form's focused control while the form is the active window.
  if (focused && GetFocus() != hwnd_ && GetActiveWindow() == GetAncestor(hwnd_, GA_ROOT)) SetFocus(hwnd_);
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

void Button::SetBounds(const TRect& bounds) {
  MoveWindow(hwnd_, bounds.Left, bounds.Top, bounds.Width(), bounds.Height(), TRUE);
}

}  // namespace gv::win32
