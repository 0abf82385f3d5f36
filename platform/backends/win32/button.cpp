// The push button: the system's BUTTON control, in the form's font; its messages are read in
// events.cpp.
#include "platform/backends/win32/win32.h"
#include "platform/classes/classes.h"

namespace gv::win32 {

namespace {

constexpr wchar_t kButtonProperty[] = L"grayview.button";

}  // namespace

Button::Button(Display& display, Window& parent, const TRect& bounds, const ws::ButtonLook& look,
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
  if (const auto* font = dynamic_cast<const Font*>(look.font))
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font->Handle()), TRUE);
}

void Button::SetFocused(bool focused) {
  // The focus follows the form's focused control while the form is the active window.
  if (focused && GetFocus() != hwnd_ && GetActiveWindow() == GetAncestor(hwnd_, GA_ROOT)) SetFocus(hwnd_);
}

void Button::SetBounds(const TRect& bounds) {
  MoveWindow(hwnd_, bounds.Left, bounds.Top, bounds.Width(), bounds.Height(), TRUE);
}

}  // namespace gv::win32
