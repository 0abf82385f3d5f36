// The frame the system draws around a top-level: its extents for a window's style, at the
// window's pixels per inch, and the outer size that gives the client area the layout asks for.
#include "platform/backends/win32/backend.h"

namespace gv::win32 {

DWORD StyleOf(bool dialog) {
  // Controls keep their place above what the window draws on itself.
  return (dialog ? WS_POPUP | WS_CAPTION | WS_SYSMENU : WS_OVERLAPPEDWINDOW) | WS_CLIPCHILDREN;
}
DWORD ExtendedStyleOf(bool dialog) { return dialog ? WS_EX_DLGMODALFRAME : 0; }

// The frame around a client area of a window of this style: at the window's own pixels per inch
// where the system keeps one for each window (from Windows 10 1607 on), else the system's.
ws::FrameExtents FrameOf(HWND hwnd, bool dialog) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  static const auto dpiForWindow =
      reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
  static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
  RECT frame{0, 0, 0, 0};
  const UINT dpi = hwnd && dpiForWindow ? dpiForWindow(hwnd) : 0;
  if (dpi != 0 && adjustForDpi)
    adjustForDpi(&frame, StyleOf(dialog), FALSE, ExtendedStyleOf(dialog), dpi);
  else
    AdjustWindowRectEx(&frame, StyleOf(dialog), FALSE, ExtendedStyleOf(dialog));
  return {-frame.left, frame.right, -frame.top, frame.bottom};
}

// The outer size of a window whose stored outer size is outer (a dialog's: its client area's),
// its client area grown by scaleM / scaleD.
SIZE OuterSize(const ws::FrameExtents& frame, const TRect& outer, int scaleM, int scaleD, bool dialog) {
  const ws::ClientSize client = ws::ClientSizeFor(outer, dialog ? ws::FrameExtents{} : frame, scaleM, scaleD);
  return {client.width + frame.left + frame.right, client.height + frame.top + frame.bottom};
}

}  // namespace gv::win32
