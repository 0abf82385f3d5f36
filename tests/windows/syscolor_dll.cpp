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
#include <commctrl.h>
#include <uxtheme.h>

#include <cstdio>
#include <cstring>

namespace {

HWND found_button = nullptr;
char texts_file[MAX_PATH] = {};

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

// One line of what the process was told to show, appended to texts_file as UTF-8.
void Record(const char* kind, const wchar_t* text) {
  char utf8[2048] = {};
  if (text != nullptr && WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) == 0)
    return;
  if (FILE* f = std::fopen(texts_file, "ab")) {
    std::fprintf(f, "%s=%s\n", kind, utf8);
    std::fclose(f);
  }
}

// Every text the thread's windows are given, as it is given: a window's text ("text"), and a
// line added to or changed in a list view ("line").
LRESULT CALLBACK RecordText(int code, WPARAM wparam, LPARAM lparam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && m != nullptr) {
    if (m->message == WM_SETTEXT) {
      Record("text", reinterpret_cast<const wchar_t*>(m->lParam));
    } else if (m->message == LVM_INSERTITEMW || m->message == LVM_SETITEMTEXTW) {
      const auto* item = reinterpret_cast<const LVITEMW*>(m->lParam);
      if (item != nullptr && item->pszText != nullptr && item->pszText != LPSTR_TEXTCALLBACKW)
        Record("line", item->pszText);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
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

// From now on, every text given to the windows of the thread of the window passed as the
// parameter is recorded, line by line, in gv_texts.txt of the process's temporary folder; the DLL
// stays loaded for it. Exits with 1 once the hook is set.
extern "C" __declspec(dllexport) DWORD WINAPI RecordTexts(LPVOID window) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                          reinterpret_cast<LPCSTR>(&RecordText), &self))
    return 0;
  const DWORD n = GetTempPathA(MAX_PATH - 16, texts_file);
  if (n == 0 || n >= MAX_PATH - 16) return 0;
  std::strcat(texts_file, "gv_texts.txt");
  DeleteFileA(texts_file);
  const DWORD thread = GetWindowThreadProcessId(static_cast<HWND>(window), nullptr);
  return SetWindowsHookExW(WH_CALLWNDPROC, RecordText, self, thread) != nullptr ? 1 : 0;
}
