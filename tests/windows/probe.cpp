// gv_winprobe: what the tests under Wine ask of Windows itself, from a second Win32 process, as
// lines of "key=value" on standard output. What only the program's own process can do or see is
// done there by gv_winsyscolor.dll, beside the probe.
//
//   gv_winprobe window TITLE      the visible top-level window titled TITLE: its rectangles, style,
//                                 state, close box and child windows (exit code 2 if there is none)
//   gv_winprobe show TITLE SW     ShowWindow(TITLE's window, SW): minimise, restore, ...
//   gv_winprobe redraw TITLE      has TITLE's window erase and repaint all of itself
//   gv_winprobe focus TITLE       the window that holds the keyboard focus in the thread of TITLE's
//                                 window (GetGUIThreadInfo): its class and text, or "-" for none
//   gv_winprobe focusform TITLE   gives the keyboard focus to TITLE's window itself (SetFocus, from
//                                 inside its process with gv_winsyscolor.dll), as the system does
//                                 when it restores an active window
//   gv_winprobe btnface TITLE R G B
//                                 SetSysColors, made inside the process of TITLE's window with
//                                 gv_winsyscolor.dll (beside the probe): the system's button face
//                                 becomes (R, G, B), as when the user picks another colour scheme
//   gv_winprobe spoil TITLE R G B fills the button of TITLE's window with (R, G, B), drawn from
//                                 inside its process (with gv_winsyscolor.dll, which takes the
//                                 first BUTTON of that process's visible top-level window), so that
//                                 what the button shows later is only what it has drawn since
//   gv_winprobe syscolorchange TITLE
//                                 sends TITLE's window WM_SYSCOLORCHANGE alone, no colour changed;
//                                 returns once the window has handled it
//   gv_winprobe theme TITLE       whether the theme draws the button of TITLE's window:
//                                 GetWindowTheme, asked inside its process as spoil draws there
//   gv_winprobe controls TITLE    every window inside TITLE's window, children of children too:
//                                 class, text, whether visible, and a button's check state
//   gv_winprobe icon TITLE        which of the system's icons (question, warning, error,
//                                 information) the icon control of TITLE's window shows: its
//                                 STM_GETICON beside LoadIcon's, asked inside its process
//   gv_winprobe record TITLE      from now on, records every text given to the windows of TITLE's
//                                 thread (window texts, list view lines) in gv_texts.txt of the
//                                 temporary folder, and prints that file's path
//   gv_winprobe click TITLE TEXT  clicks (BM_CLICK) the visible button inside TITLE's window whose
//                                 text, without its '&', is TEXT
//   gv_winprobe version FILE      the version information of FILE: its fixed version numbers and
//                                 the strings of its first translation
//   gv_winprobe count IMAGE       how many processes run the program file IMAGE (grayview.exe)
//   gv_winprobe font FACE HEIGHT  CreateFont(HEIGHT, FACE, DEFAULT_CHARSET) and its text metrics;
//                                 HEIGHT "form" takes -11 scaled by the screen's pixels per inch
//   gv_winprobe start SHOW PROGRAM [ARG...]
//                                 starts PROGRAM with STARTUPINFO.wShowWindow = SHOW (a number),
//                                 waits for it and exits with its exit code
//   gv_winprobe dpichange TITLE DPI LEFT TOP WIDTH HEIGHT
//                                 sends TITLE's window WM_DPICHANGED as Windows does when the window
//                                 moves to a monitor of DPI: the dpi in both words of wParam, and in
//                                 lParam the suggested rectangle, written into the window's process;
//                                 returns once the window has handled it
//   gv_winprobe ink FACE HEIGHT TEXT
//                                 TEXT drawn black on white in CreateFont(HEIGHT, FACE): the size of
//                                 the box around its dark pixels
//   gv_winprobe enter TITLE N     taps Enter N times through SendInput, the path the system's own
//                                 input takes, and then has TITLE's window erase and repaint all
//                                 of itself, which it does only once it has handled all that input
//   gv_winprobe memory PID        the process's memory counters (GetProcessMemoryInfo), in bytes
//   gv_winprobe refuse PID        sets the event "grayview.refuse.PID" of a test build of the
//                                 program, which then refuses its next pixel store
//   gv_winprobe demo TITLE        a window of its own like the program's (WS_OVERLAPPEDWINDOW, outer
//                                 618 x 348 at (301, 225), a BUTTON child); ends with code 0 when
//                                 closed
//
// The probe is DPI aware, so that every figure is in the screen's pixels, as the X server sees them.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toplevel.h"

namespace {

void PrintRect(const char* key, const RECT& r) {
  std::printf("%s=%ld,%ld,%ld,%ld\n", key, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

std::string TextOf(HWND w) {
  char text[512] = {};
  DWORD_PTR length = 0;
  // Another process's window: a bounded wait, so that a hung program cannot hang the probe.
  if (SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                          &length) == 0) {
    return {};
  }
  return std::string(text, length);
}

HWND FindTopLevel(const char* title) { return FindTopLevel(title, TextOf); }

// The rectangle of the window's frame that hit-tests as its close box, found by asking the
// window itself across its caption: Wine and Windows draw it where their own theme says.
bool CloseBox(HWND w, RECT& box) {
  RECT outer;
  POINT origin{0, 0};
  GetWindowRect(w, &outer);
  ClientToScreen(w, &origin);
  bool any = false;
  for (LONG y = outer.top; y < origin.y; ++y) {
    for (LONG x = outer.left; x < outer.right; ++x) {
      DWORD_PTR hit = 0;
      if (SendMessageTimeoutA(w, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit) == 0) {
        return false;
      }
      if (hit != HTCLOSE) continue;
      if (!any) box = {x, y, x + 1, y + 1};
      any = true;
      box.left = x < box.left ? x : box.left;
      box.right = x + 1 > box.right ? x + 1 : box.right;
      box.bottom = y + 1;
    }
  }
  return any;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM param) {
  const HWND parent = reinterpret_cast<HWND>(param);
  if (GetParent(child) != parent) return TRUE;  // direct children only
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  std::printf("child=%s|%s|%ld,%ld,%ld,%ld|0x%08lx|%d\n", ClassName(child).c_str(), TextOf(child).c_str(),
              r.left, r.top, r.right - r.left, r.bottom - r.top,
              static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE)), IsWindowVisible(child) ? 1 : 0);
  return TRUE;
}

int LogPixelsY() {
  const HDC screen = GetDC(nullptr);
  const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return ppi;
}

void PrintScreen() {
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  PrintRect("workarea", work);
  std::printf("screen=%d,%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  std::printf("logpixelsy=%d\n", LogPixelsY());
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  std::printf("btnface=%d,%d,%d\n", GetRValue(face), GetGValue(face), GetBValue(face));
}

int Window(const char* title) {
  const HWND w = FindTopLevel(title);
  PrintScreen();
  if (w == nullptr) {
    std::printf("found=0\n");
    return 2;
  }
  std::printf("found=1\n");
  std::printf("class=%s\n", ClassName(w).c_str());
  RECT outer, client;
  GetWindowRect(w, &outer);
  GetClientRect(w, &client);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  PrintRect("window", outer);
  std::printf("client=%ld,%ld\n", client.right, client.bottom);
  std::printf("origin=%ld,%ld\n", origin.x, origin.y);
  std::printf("style=0x%08lx\n", static_cast<unsigned long>(GetWindowLongA(w, GWL_STYLE)));
  std::printf("exstyle=0x%08lx\n", static_cast<unsigned long>(GetWindowLongA(w, GWL_EXSTYLE)));
  std::printf("zoomed=%d\niconic=%d\n", IsZoomed(w) ? 1 : 0, IsIconic(w) ? 1 : 0);
  std::printf("foreground=%d\n", GetForegroundWindow() == w ? 1 : 0);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  std::printf("pid=%lu\n", static_cast<unsigned long>(pid));
  RECT box;
  if (CloseBox(w, box)) PrintRect("closebox", box);
  EnumChildWindows(w, PrintChild, reinterpret_cast<LPARAM>(w));
  return 0;
}

int Show(const char* title, int command) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  ShowWindow(w, command);
  return 0;
}

int Redraw(const char* title) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return 0;
}

int Focus(const char* title) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info)) return 1;
  if (info.hwndFocus == nullptr) {
    std::printf("focus=-\n");
    return 0;
  }
  char class_name[256] = {};
  GetClassNameA(info.hwndFocus, class_name, sizeof class_name);
  std::printf("focus=%s|%s\n", class_name, TextOf(info.hwndFocus).c_str());
  return 0;
}

// The function at address, as a thread's start routine.
LPTHREAD_START_ROUTINE StartAt(UINT_PTR address) { return reinterpret_cast<LPTHREAD_START_ROUTINE>(address); }

UINT_PTR AddressOf(HMODULE module, const char* name) {
  return reinterpret_cast<UINT_PTR>(GetProcAddress(module, name));
}

// Runs start(parameter) on a thread of process and waits for it; its exit code, or nothing.
bool RunRemote(HANDLE process, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD& code) {
  const HANDLE thread = CreateRemoteThread(process, nullptr, 0, start, parameter, 0, nullptr);
  if (thread == nullptr) return false;
  const bool ended = WaitForSingleObject(thread, 20000) == WAIT_OBJECT_0 && GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return ended;
}

// Runs function(parameter), an export of gv_winsyscolor.dll, inside the process of window w: the
// DLL loaded there, the function run on a thread of that process, and the DLL unloaded again.
// KERNEL32 is at the same place in every process, and the DLL's function at the same offset from
// wherever the DLL is loaded. The function's result, or nothing if it could not be run.
bool RunInside(HWND w, const char* function, UINT_PTR parameter, DWORD& result) {
  // The DLL beside the probe, and where the function lies in it.
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  char* slash = std::strrchr(path, '\\');
  if (n == 0 || slash == nullptr) return false;
  std::strcpy(slash + 1, "gv_winsyscolor.dll");
  const HMODULE here = LoadLibraryA(path);
  if (here == nullptr) return false;
  const UINT_PTR address = AddressOf(here, function);
  const UINT_PTR offset = address - reinterpret_cast<UINT_PTR>(here);
  FreeLibrary(here);
  if (address == 0) return false;

  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  if (process == nullptr) return false;
  void* remote_path = VirtualAllocEx(process, nullptr, sizeof path, MEM_COMMIT, PAGE_READWRITE);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  DWORD loaded = 0, freed = 0;
  bool ran = false;
  if (remote_path != nullptr && WriteProcessMemory(process, remote_path, path, sizeof path, nullptr) &&
      RunRemote(process, StartAt(AddressOf(kernel, "LoadLibraryA")), remote_path, loaded) && loaded != 0) {
    ran = RunRemote(process, StartAt(loaded + offset), reinterpret_cast<LPVOID>(parameter), result);
    RunRemote(process, StartAt(AddressOf(kernel, "FreeLibrary")),
              reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(loaded)), freed);
  }
  if (remote_path != nullptr) VirtualFreeEx(process, remote_path, 0, MEM_RELEASE);
  CloseHandle(process);
  if (!ran) std::fprintf(stderr, "cannot run %s in process %lu\n", function, static_cast<unsigned long>(pid));
  return ran;
}

// SetSysColors inside the process: Wine keeps the colours a process sees in the process.
int ButtonFace(const char* title, int r, int g, int b) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  DWORD set = 0;
  return RunInside(w, "SetButtonFace", RGB(r, g, b), set) && set == 1 ? 0 : 1;
}

HWND ButtonOf(HWND w) { return FindWindowExA(w, nullptr, "Button", nullptr); }

// A control's text as a user reads it, on one line: the '&' that marks its access key left out,
// and its line breaks spaces.
std::string Label(HWND w) {
  std::string label;
  for (const char c : TextOf(w)) {
    if (c == '&' || c == '\r') continue;
    label += c == '\n' || c == '|' ? ' ' : c;
  }
  return label;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  const std::string name = ClassName(control);
  DWORD_PTR check = 0;
  if (name == "Button") SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check);
  std::printf("control=%s|%s|%d|%lu\n", name.c_str(), Label(control).c_str(),
              IsWindowVisible(control) ? 1 : 0, static_cast<unsigned long>(check));
  return TRUE;
}

int Controls(const char* title) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  EnumChildWindows(w, PrintControl, 0);
  return 0;
}

int Icon(const char* title) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  HWND control = nullptr;
  while ((control = FindWindowExA(w, control, "Static", nullptr)) != nullptr)
    if ((GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) break;
  DWORD which = 0;
  if (control != nullptr && !RunInside(w, "SystemIconOf", reinterpret_cast<UINT_PTR>(control), which))
    return 1;
  const char* const names[] = {"other", "question", "warning", "error", "information"};
  std::printf("icon=%s\n", control == nullptr ? "none" : names[which <= 4 ? which : 0]);
  return 0;
}

int Record(const char* title) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  DWORD set = 0;
  if (!RunInside(w, "RecordTexts", reinterpret_cast<UINT_PTR>(w), set) || set != 1) return 1;
  char path[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, path);
  std::printf("file=%sgv_texts.txt\n", path);
  return 0;
}

int Click(const char* title, const char* text) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  struct Search {
    const char* text;
    HWND found;
    static BOOL CALLBACK Match(HWND control, LPARAM param) {
      auto* s = reinterpret_cast<Search*>(param);
      if (ClassName(control) != "Button" || !IsWindowVisible(control) || Label(control) != s->text)
        return TRUE;
      s->found = control;
      return FALSE;
    }
  } search{text, nullptr};
  EnumChildWindows(w, Search::Match, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return 2;
  // Posted: the click may end the program that handles it.
  return PostMessageA(search.found, BM_CLICK, 0, 0) ? 0 : 1;
}

int FocusForm(const char* title) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  DWORD focused = 0;
  return RunInside(w, "FocusWindow", reinterpret_cast<UINT_PTR>(w), focused) && focused == 1 ? 0 : 1;
}

// The button's pixels are drawn on from its own process, where a DC of it may be had.
int Spoil(const char* title, int r, int g, int b) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr || ButtonOf(w) == nullptr) return 2;
  DWORD spoiled = 0;
  return RunInside(w, "SpoilButton", RGB(r, g, b), spoiled) && spoiled == 1 ? 0 : 1;
}

int SysColorChange(const char* title) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(w, WM_SYSCOLORCHANGE, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0 ? 0 : 1;
}

int Theme(const char* title) {
  const HWND w = FindTopLevel(title);
  const HWND button = w != nullptr ? ButtonOf(w) : nullptr;
  if (button == nullptr) return 2;
  DWORD themed = 0;
  if (!RunInside(w, "ButtonHasTheme", 0, themed)) return 1;
  std::printf("theme=%lu\n", static_cast<unsigned long>(themed));
  return 0;
}

int Version(const char* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
  if (size == 0) return 2;
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(file, 0, size, info.data())) return 1;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(info.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    std::printf("fileversion=%lu.%lu.%lu.%lu\n", fixed.dwFileVersionMS >> 16, fixed.dwFileVersionMS & 0xFFFF,
                fixed.dwFileVersionLS >> 16, fixed.dwFileVersionLS & 0xFFFF);
    std::printf("productversion=%lu.%lu.%lu.%lu\n", fixed.dwProductVersionMS >> 16,
                fixed.dwProductVersionMS & 0xFFFF, fixed.dwProductVersionLS >> 16,
                fixed.dwProductVersionLS & 0xFFFF);
  }
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) return 0;
  const auto* translation = static_cast<const WORD*>(value);
  for (const char* key : {"Comments", "CompanyName", "FileDescription", "FileVersion", "InternalName",
                          "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"}) {
    char name[128];
    std::snprintf(name, sizeof name, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], key);
    if (VerQueryValueA(info.data(), name, &value, &length) && length > 0)
      std::printf("%s=%s\n", key, static_cast<const char*>(value));
  }
  return 0;
}

int Count(const char* image) {
  std::vector<DWORD> pids(4096);
  DWORD bytes = 0;
  if (!EnumProcesses(pids.data(), static_cast<DWORD>(pids.size() * sizeof(DWORD)), &bytes)) return 1;
  int count = 0;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pids[i]);
    if (process == nullptr) continue;
    char name[MAX_PATH] = {};
    if (GetModuleBaseNameA(process, nullptr, name, sizeof name) != 0 && lstrcmpiA(name, image) == 0) ++count;
    CloseHandle(process);
  }
  std::printf("count=%d\n", count);
  return 0;
}

// Enter goes to whichever window has the keyboard focus, so TITLE's must be in the foreground.
int Enter(const char* title, int count) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  if (GetForegroundWindow() != w) {
    std::fprintf(stderr, "%s is not in the foreground\n", title);
    return 3;
  }
  std::vector<INPUT> taps(2 * static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < taps.size(); ++i) {
    taps[i].type = INPUT_KEYBOARD;
    taps[i].ki.wVk = VK_RETURN;
    taps[i].ki.wScan = static_cast<WORD>(MapVirtualKeyA(VK_RETURN, MAPVK_VK_TO_VSC));
    taps[i].ki.dwFlags = i % 2 == 0 ? 0 : KEYEVENTF_KEYUP;
  }
  const UINT sent = SendInput(static_cast<UINT>(taps.size()), taps.data(), sizeof(INPUT));
  if (sent != taps.size()) {
    std::fprintf(stderr, "SendInput took %u of %lu inputs: error %lu\n", sent,
                 static_cast<unsigned long>(taps.size()), static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  // A window is told to paint only when its queue holds no input: the repaint comes after the taps.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return 0;
}

// What Windows counts as a process's private bytes: its committed memory that is its own, not
// mapped from a file or shared.
unsigned long long CommittedPrivate(HANDLE process) {
  unsigned long long total = 0;
  MEMORY_BASIC_INFORMATION region;
  std::uintptr_t at = 0;
  while (VirtualQueryEx(process, reinterpret_cast<LPCVOID>(at), &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    if (next <= at) break;  // the top of the address space
    at = next;
  }
  return total;
}

int Memory(DWORD pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) return 2;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  const BOOL got =
      GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  const unsigned long long committed = CommittedPrivate(process);
  CloseHandle(process);
  if (!got) return 1;
  std::printf("committedprivate=%llu\n", committed);
  std::printf("private=%lu\nworkingset=%lu\npeakworkingset=%lu\npagefile=%lu\n",
              static_cast<unsigned long>(counters.PrivateUsage),
              static_cast<unsigned long>(counters.WorkingSetSize),
              static_cast<unsigned long>(counters.PeakWorkingSetSize),
              static_cast<unsigned long>(counters.PagefileUsage));
  return 0;
}

int Refuse(DWORD pid) {
  const std::string name = "grayview.refuse." + std::to_string(pid);
  const HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (event == nullptr) return 2;
  const BOOL set = SetEvent(event);
  CloseHandle(event);
  return set ? 0 : 1;
}

int Font(const char* face, const char* height_arg) {
  const int ppi = LogPixelsY();
  const int height = std::strcmp(height_arg, "form") == 0 ? MulDiv(-11, ppi, 96) : std::atoi(height_arg);
  const HFONT font =
      CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  if (font == nullptr) return 1;
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  char chosen[LF_FACESIZE] = {};
  GetTextFaceA(dc, sizeof chosen, chosen);
  SIZE zero{};
  GetTextExtentPoint32A(dc, "0", 1, &zero);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  std::printf("logpixelsy=%d\nheight=%d\nface=%s\n", ppi, height, chosen);
  std::printf("tmHeight=%ld\ntmAscent=%ld\ntmDescent=%ld\ntmInternalLeading=%ld\n", tm.tmHeight, tm.tmAscent,
              tm.tmDescent, tm.tmInternalLeading);
  std::printf("text0=%ld,%ld\n", zero.cx, zero.cy);
  return 0;
}

int Ink(const char* face, int height, const char* text) {
  constexpr int kWidth = 400, kHeight = 200;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HFONT font =
      CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  if (bitmap == nullptr || font == nullptr) return 1;
  const HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  const HGDIOBJ old_font = SelectObject(dc, font);
  const RECT all{0, 0, kWidth, kHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutA(dc, 20, 20, text, static_cast<int>(std::strlen(text)));
  GdiFlush();
  const auto* px = static_cast<const unsigned char*>(bits);
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char* p = px + (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
      if (p[0] + p[1] + p[2] >= 3 * 128) continue;
      left = x < left ? x : left;
      right = x > right ? x : right;
      top = y < top ? y : top;
      bottom = y > bottom ? y : bottom;
    }
  SelectObject(dc, old_font);
  SelectObject(dc, old_bitmap);
  DeleteDC(dc);
  DeleteObject(font);
  DeleteObject(bitmap);
  std::printf("ink=%d,%d\n", right >= left ? right - left + 1 : 0, bottom >= top ? bottom - top + 1 : 0);
  return 0;
}

int Start(int show, int argc, char** argv) {
  std::string command;
  for (int i = 0; i < argc; ++i) {
    if (i != 0) command += ' ';
    command += '"';
    command += argv[i];
    command += '"';
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", command.c_str(),
                 static_cast<unsigned long>(GetLastError()));
    return 126;
  }
  std::printf("pid=%lu\n", static_cast<unsigned long>(pi.dwProcessId));
  std::fflush(stdout);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

int DpiChange(const char* title, int dpi, const RECT& suggested) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  // The message's RECT is read in the receiving process, as the system puts it there.
  const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) return 1;
  void* remote = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  SIZE_T written = 0;
  const bool ready = remote != nullptr &&
                     WriteProcessMemory(process, remote, &suggested, sizeof suggested, &written) &&
                     written == sizeof suggested;
  DWORD_PTR result = 0;
  const bool sent =
      ready && SendMessageTimeoutA(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                                   SMTO_ABORTIFHUNG, 10000, &result) != 0;
  if (remote != nullptr) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  if (!sent) return 1;
  return 0;
}

LRESULT CALLBACK DemoProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, message, wparam, lparam);
}

int Demo(const char* title) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DemoProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "GvProbeDemo";
  RegisterClassA(&wc);
  const HWND w = CreateWindowA(wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 301, 225, 618, 348, nullptr,
                               nullptr, wc.hInstance, nullptr);
  CreateWindowA("BUTTON", "-->>", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 248, 136, 75, 25, w,
                nullptr, wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOWDEFAULT);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

int main(int argc, char** argv) {
  SetProcessDPIAware();
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "window" && argc == 3) return Window(argv[2]);
  if (command == "show" && argc == 4) return Show(argv[2], std::atoi(argv[3]));
  if (command == "redraw" && argc == 3) return Redraw(argv[2]);
  if (command == "focus" && argc == 3) return Focus(argv[2]);
  if (command == "focusform" && argc == 3) return FocusForm(argv[2]);
  if (command == "btnface" && argc == 6)
    return ButtonFace(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  if (command == "spoil" && argc == 6)
    return Spoil(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  if (command == "syscolorchange" && argc == 3) return SysColorChange(argv[2]);
  if (command == "theme" && argc == 3) return Theme(argv[2]);
  if (command == "controls" && argc == 3) return Controls(argv[2]);
  if (command == "icon" && argc == 3) return Icon(argv[2]);
  if (command == "record" && argc == 3) return Record(argv[2]);
  if (command == "click" && argc == 4) return Click(argv[2], argv[3]);
  if (command == "version" && argc == 3) return Version(argv[2]);
  if (command == "count" && argc == 3) return Count(argv[2]);
  if (command == "font" && argc == 4) return Font(argv[2], argv[3]);
  if (command == "start" && argc >= 4) return Start(std::atoi(argv[2]), argc - 3, argv + 3);
  if (command == "enter" && argc == 4) return Enter(argv[2], std::atoi(argv[3]));
  if (command == "memory" && argc == 3) return Memory(std::strtoul(argv[2], nullptr, 10));
  if (command == "refuse" && argc == 3) return Refuse(std::strtoul(argv[2], nullptr, 10));
  if (command == "demo" && argc == 3) return Demo(argv[2]);
  if (command == "ink" && argc == 5) return Ink(argv[2], std::atoi(argv[3]), argv[4]);
  if (command == "dpichange" && argc == 8) {
    const int left = std::atoi(argv[4]), top = std::atoi(argv[5]);
    return DpiChange(argv[2], std::atoi(argv[3]),
                     {left, top, left + std::atoi(argv[6]), top + std::atoi(argv[7])});
  }
  std::fprintf(
      stderr,
      "usage: gv_winprobe window TITLE | show TITLE SW | redraw TITLE | focus TITLE | focusform TITLE | "
      "btnface TITLE R G B | "
      "spoil TITLE R G B | syscolorchange TITLE | theme TITLE | controls TITLE | icon TITLE | record TITLE | "
      "click TITLE "
      "TEXT | "
      "version FILE | count IMAGE | font FACE HEIGHT | start SHOW PROGRAM [ARG...] | enter TITLE N | "
      "memory PID | refuse PID | demo TITLE | dpichange TITLE DPI LEFT TOP WIDTH HEIGHT | "
      "ink FACE HEIGHT TEXT\n");
  return 64;
}
