// gv_winsyscolor.dll: loaded by gv_winprobe into another Windows program's process to do there
// what only that process can. Each export is a thread's start routine, so that
// CreateRemoteThread can call it, and its exit code is its answer.
//
// Wine keeps a copy of the system colours in each process: a change made elsewhere reaches a
// running program's windows as WM_SYSCOLORCHANGE, but not its GetSysColor. Made inside the
// program, the change is what Windows makes for every process. A window's theme, too, lives in
// the process that opened it, and a DC of a window is had from its own process; and the keyboard
// focus is set from a thread of the window's own process. An icon handle, too, is the process's:
// the system's icons are compared with what the process itself loads for them.
#include <windows.h>
// After windows.h, which it needs.
#include <uxtheme.h>

namespace {

HWND found_button = nullptr;

BOOL CALLBACK FindButton(HWND w, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
  found_button = FindWindowExA(w, nullptr, "Button", nullptr);
  return found_button == nullptr;
}

// The BUTTON of this process's visible top-level window.
HWND Button() {
  found_button = nullptr;
  EnumWindows(FindButton, 0);
  return found_button;
}

}  // namespace

// The button face becomes the COLORREF passed as the parameter. Exits with 1 if the system took it.
extern "C" __declspec(dllexport) DWORD WINAPI SetButtonFace(LPVOID color) {
  const INT element = COLOR_BTNFACE;
  const auto value = static_cast<COLORREF>(reinterpret_cast<UINT_PTR>(color));
  return SetSysColors(1, &element, &value) ? 1 : 0;
}

// The whole of the button filled with the COLORREF passed as the parameter, past its own
// drawing: no message tells it. Exits with 1 once it is drawn.
extern "C" __declspec(dllexport) DWORD WINAPI SpoilButton(LPVOID color) {
  const HWND button = Button();
  if (button == nullptr) return 0;
  RECT r;
  GetClientRect(button, &r);
  const HDC dc = GetDC(button);
  const HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(reinterpret_cast<UINT_PTR>(color)));
  const int filled = FillRect(dc, &r, brush);
  DeleteObject(brush);
  ReleaseDC(button, dc);
  GdiFlush();
  // Wine puts what was drawn on the screen when the window's own thread next waits for a
  // message: a message of no meaning wakes it, so that it does.
  PostMessageW(button, WM_NULL, 0, 0);
  return filled != 0 ? 1 : 0;
}

// 1 if the visual style draws the button (it has a theme), 0 if not, 2 if there is no button.
extern "C" __declspec(dllexport) DWORD WINAPI ButtonHasTheme(LPVOID) {
  const HWND button = Button();
  if (button == nullptr) return 2;
  return GetWindowTheme(button) != nullptr ? 1 : 0;
}

// The keyboard focus given to the window passed as the parameter itself, as the system gives it to
// an active window that is restored from minimised: through SetFocus, from this thread, its input
// joined to the window's thread's for the while. Exits with 1 once SetFocus has returned.
extern "C" __declspec(dllexport) DWORD WINAPI FocusWindow(LPVOID window) {
  const auto w = static_cast<HWND>(window);
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread's message queue, which joining needs
  const DWORD mine = GetCurrentThreadId(), its = GetWindowThreadProcessId(w, nullptr);
  if (!AttachThreadInput(mine, its, TRUE)) return 0;
  SetLastError(0);
  const bool set = SetFocus(w) != nullptr || GetLastError() == 0;
  AttachThreadInput(mine, its, FALSE);
  return set ? 1 : 0;
}

// Which of the system's icons the static control passed as the parameter shows, as a message
// box's icon: 1 the question, 2 the warning, 3 the error, 4 the information, 0 another or none.
extern "C" __declspec(dllexport) DWORD WINAPI SystemIconOf(LPVOID control) {
  const auto shown = reinterpret_cast<HICON>(SendMessageW(static_cast<HWND>(control), STM_GETICON, 0, 0));
  if (shown == nullptr) return 0;
  const LPCSTR icons[] = {IDI_QUESTION, IDI_WARNING, IDI_ERROR, IDI_INFORMATION};
  for (DWORD i = 0; i < 4; ++i)
    if (LoadIconA(nullptr, icons[i]) == shown) return i + 1;
  return 0;
}
