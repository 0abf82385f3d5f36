// The display: the screen's figures, the program's window class, the message loop and the
// system's error box.
#include <cstdlib>
#include <utility>

#include "platform/backends/win32/backend.h"
// After windows.h, which it needs.
#include <commctrl.h>

#include "platform/classes/classes.h"

namespace gv::win32 {

namespace {

// A figure of the screen's device context.
int ScreenCaps(int index) {
  HDC dc = GetDC(nullptr);
  const int value = GetDeviceCaps(dc, index);
  ReleaseDC(nullptr, dc);
  return value;
}

}  // namespace

Connection::Connection() : instance_(GetModuleHandleW(nullptr)) {
  // The system's controls of Common Controls 6, which the manifest asks for: the BUTTON and the
  // MessageBox's buttons draw in the user's visual style. Should it fail, the system's older
  // controls serve, unthemed, as they would for a program without the manifest.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Each window keeps a DC of its own: what is selected into it (a clip, a font) stays between
  // calls. A resize repaints the whole window.
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ClientWindow::Procedure;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconW(instance_, L"MAINICON");
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc)) throw EOutOfResources("Cannot register the window class");
}

Connection::~Connection() { UnregisterClassW(kWindowClass, instance_); }

int Connection::Depth() const { return ScreenCaps(BITSPIXEL) * ScreenCaps(PLANES); }
int Connection::PixelsPerInch() const { return ScreenCaps(LOGPIXELSY); }
int Connection::ScreenWidth() const { return GetSystemMetrics(SM_CXSCREEN); }
int Connection::ScreenHeight() const { return GetSystemMetrics(SM_CYSCREEN); }

// The executable names the program, and its resources give the icon: nothing to keep.
void Connection::SetApplication(std::string_view) {}

std::unique_ptr<ws::Window> Connection::MakeTopLevel(const ws::TopLevelOptions& options,
                                                     ws::EventHandler& handler) {
  return std::make_unique<ClientWindow>(*this, options, handler);
}

ws::Rgb Connection::SystemColor(int index) const {
  const COLORREF c = GetSysColor(index);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

std::unique_ptr<ws::Window> Connection::MakeChild(ws::Window& parent, const TRect& bounds, TColor background,
                                                  ws::EventHandler& handler) {
  return std::make_unique<ClientWindow>(*this, dynamic_cast<ClientWindow&>(parent), bounds, background,
                                        handler);
}

std::unique_ptr<ws::Button> Connection::MakeButton(ws::Window& parent, const TRect& bounds,
                                                   const ws::ButtonLook& look, ws::EventHandler& handler,
                                                   std::function<void()> onClick) {
  return std::make_unique<Button>(*this, dynamic_cast<ClientWindow&>(parent), bounds, look, handler,
                                  std::move(onClick));
}

std::unique_ptr<ws::Font> Connection::OpenFont(std::string_view family, int pixelSize, bool bold,
                                               bool italic) {
  return std::make_unique<FontFace>(family, pixelSize, bold, italic);
}

bool Connection::ShowErrorBox(std::string_view caption, std::string_view text, const ws::Window* owner) {
  const auto* window = dynamic_cast<const ClientWindow*>(owner);
  MessageBoxW(window ? window->Handle() : nullptr, Wide(text).c_str(), Wide(caption).c_str(),
              MB_OK | MB_ICONERROR);
  return true;
}

void Connection::HandleNextEvent() {
  delivered_ = false;
  while (!delivered_) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) throw EOutOfResources("Cannot read the message queue");
    if (got == 0) std::exit(static_cast<int>(message.wParam));  // WM_QUIT: nobody of ours posts it
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
}

void Connection::Deliver(const std::function<void()>& call) {
  delivered_ = true;
  try {
    call();
  } catch (...) {
    if (!pending_) pending_ = std::current_exception();
  }
}

bool Connection::TakeFirstShow() { return !std::exchange(shown_, true); }

}  // namespace gv::win32

namespace gv::ws {

std::string ProgramName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer's size means the path was cut short, so the buffer doubles
    // (260, 520, 1040) until the path fits. On failure n is 0 and the name comes out empty.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // Only the last extension goes: "view.1.exe" becomes "view.1". A dot in first place is kept, so
  // that the name does not become empty.
  if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) name.resize(dot);
  return win32::Utf8(name);
}

std::unique_ptr<Display> OpenDisplay() { return std::make_unique<win32::Connection>(); }

}  // namespace gv::ws
