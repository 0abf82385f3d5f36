// gv_winsyscolor.dll: loaded by gv_winprobe into another Windows program's process to change the
// system's colours from inside it. Wine keeps a copy of the system colours in each process: a
// change made elsewhere reaches a running program's windows as WM_SYSCOLORCHANGE, but not its
// GetSysColor. Made inside the program, the change is what Windows makes for every process.
#include <windows.h>

// A thread's start routine, so that CreateRemoteThread can call it: the button face becomes
// the COLORREF passed as the parameter. Exits with 1 if the system took it.
extern "C" __declspec(dllexport) DWORD WINAPI SetButtonFace(LPVOID color) {
  const INT element = COLOR_BTNFACE;
  const auto value = static_cast<COLORREF>(reinterpret_cast<UINT_PTR>(color));
  return SetSysColors(1, &element, &value) ? 1 : 0;
}
