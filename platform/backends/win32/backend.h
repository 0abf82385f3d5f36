// The Win32 backend: the window system's vocabulary over USER32 and GDI32.
//
// What it provides, and what it leaves to the shared code:
// - push button: the system's BUTTON control; the shared drawn button is not used;
// - error box: the system's MessageBox (ShowErrorBox answers true);
// - accessibility: the system's own, through the proxies of its controls; accessible changes
//   are ignored (AccessibleChanged keeps the default);
// - frames: the system's, measured by AdjustWindowRectEx (for the window's dpi where Windows
//   has that); the client size by the shared rule (platform/windowsystem/clientsize.h);
// - dpi: per monitor; WM_DPICHANGED becomes a DpiChange event, on which the form lays itself
//   out again;
// - palettes: the GDI's; a picture's palette is made a GDI palette and realised on screens that
//   have one;
// - system colours: GetSysColor, the user's scheme; fonts: the GDI's; the window's icon: the
//   icon resource MAINICON.
//
// Inside platform/backends/win32 only: the Windows headers and the classes behind the window
// system's vocabulary, each concern in a file of its own, named as in the other backends:
// display.cpp (the display, its message loop, the error box), events.cpp (messages turned into
// events), window.cpp (making, placing and naming windows), frame.cpp (the system's frame around
// a top-level), draw.cpp (drawing on a window), font.cpp, button.cpp (the system's BUTTON and
// its window procedure), encoding.cpp (text between UTF-8 and the system's UTF-16) and
// resources.cpp (the program's RCDATA resources).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/windowsystem/clientsize.h"
#include "platform/windowsystem/windowsystem.h"

namespace gv::win32 {

// The class of every window of ours.
inline constexpr wchar_t kWindowClass[] = L"grayview.window";

// encoding.cpp: the program's UTF-8 as the system's UTF-16, and back.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
inline COLORREF ColorOf(ws::Rgb c) { return RGB(c.r, c.g, c.b); }
// A window's client area: its top-left corner is (0, 0).
inline RECT ClientRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

class ClientWindow;

// The frame (frame.cpp): a top-level's styles, the frame's extents around a client area of a
// window of this style (hwnd's pixels per inch where it has them, else the system's), and the
// outer size of a window whose stored outer size is outer (a dialog's: its client area's), its
// client area grown by scaleM / scaleD.
DWORD StyleOf(bool dialog);
DWORD ExtendedStyleOf(bool dialog);
ws::FrameExtents FrameOf(HWND hwnd, bool dialog);
SIZE OuterSize(const ws::FrameExtents& frame, const TRect& outer, int scaleM, int scaleD, bool dialog);

class Connection final : public ws::Display {
 public:
  Connection();
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int Depth() const override;
  int PixelsPerInch() const override;
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  bool HasWindowManager() const override { return true; }
  // GetSysColor: the user's colour scheme, high contrast included.
  ws::Rgb SystemColor(int index) const override;

  void SetApplication(std::string_view name) override;
  std::unique_ptr<ws::Window> MakeTopLevel(const ws::TopLevelOptions& options,
                                           ws::EventHandler& handler) override;
  std::unique_ptr<ws::Window> MakeChild(ws::Window& parent, const TRect& bounds, TColor background,
                                        ws::EventHandler& handler) override;
  // The system's BUTTON control.
  std::unique_ptr<ws::Button> MakeButton(ws::Window& parent, const TRect& bounds, const ws::ButtonLook& look,
                                         ws::EventHandler& handler, std::function<void()> onClick) override;
  std::unique_ptr<ws::Font> OpenFont(std::string_view family, int pixelSize, bool bold, bool italic) override;
  // The system's MessageBox.
  bool ShowErrorBox(std::string_view caption, std::string_view text, const ws::Window* owner) override;
  // AccessibleChanged keeps the default, which ignores it: screen readers know the program
  // through the system's own controls, whose proxies answer for the form's window, its BUTTON and
  // the MessageBox (WM_GETOBJECT goes to DefWindowProc). The photo, painted on the form, has no
  // window and so no object.

  void HandleNextEvent() override;
  void Flush() override { GdiFlush(); }

  // Runs what the window procedure hands on: an exception cannot unwind through the system's
  // frames, so it is kept and thrown again once the message has been dispatched.
  void Deliver(const std::function<void()>& call);
  // Whether the next top-level shown is the program's first: it takes the launcher's show state.
  bool TakeFirstShow();
  HINSTANCE Instance() const { return instance_; }

 private:
  HINSTANCE instance_;
  bool delivered_ = false;
  bool shown_ = false;
  std::exception_ptr pending_;
};

// One of our windows: a top-level (the form) or a child, drawn on through its own DC.
class ClientWindow final : public ws::Window {
 public:
  ClientWindow(Connection& display, const ws::TopLevelOptions& options, ws::EventHandler& handler);
  ClientWindow(Connection& display, ClientWindow& parent, const TRect& bounds, TColor background,
               ws::EventHandler& handler);
  ~ClientWindow() override;
  ClientWindow(const ClientWindow&) = delete;
  ClientWindow& operator=(const ClientWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  Connection& Owner() const { return display_; }
  // A key that reached one of this top-level's controls: the top-level hears it.
  void DeliverKey(UINT message, WPARAM wp);

  int ClientWidth() const override;
  int ClientHeight() const override;
  void Show() override;
  void SetTitle(std::string_view utf8) override;
  void TakeFocus() override;
  void SetBounds(const TRect& bounds) override;
  void Place(const TRect& outer, int scaleM, int scaleD) override;
  void SetClip(const TRect& rect) override;
  void ClearClip() override;
  void FillRect(const TRect& rect, ws::Rgb color) override;
  void FrameRect(const TRect& rect, ws::Rgb color) override;
  void FocusRect(const TRect& rect, ws::Rgb color) override;
  void DrawPixels(int x, int y, const TPixelView& pixels) override;
  void PutText(const ws::Font& font, int x, int y, std::string_view utf8, ws::Rgb color) override;

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);

 private:
  // The window procedure's work, a handler for each message it handles.
  LRESULT Message(UINT message, WPARAM wp, LPARAM lp);
  LRESULT Paint();
  LRESULT EraseBackground(HDC dc);
  LRESULT SystemColorsChanged(WPARAM wp, LPARAM lp);
  LRESULT Mouse(ws::EventType type, int button, LPARAM lp);
  LRESULT SystemKey(UINT message, WPARAM wp, LPARAM lp);
  LRESULT Activate(WPARAM wp, LPARAM lp);
  LRESULT FocusSet(WPARAM wp, LPARAM lp);
  LRESULT Moved();
  LRESULT DpiChanged(WPARAM wp, LPARAM lp);
  LRESULT Command(WPARAM wp, LPARAM lp);
  void Deliver(const ws::Event& event);
  void Deliver(ws::EventType type);
  HDC Dc() const { return GetDC(hwnd_); }  // the class's own DC: kept, never released

  Connection& display_;
  ws::EventHandler& handler_;
  HWND hwnd_ = nullptr;
  TColor background_;  // resolved at each erase: a system colour follows the user's changes
  bool top_level_;
  bool dialog_ = false;
};

// The system's push button. Its clicks (mouse, Space) come as BN_CLICKED to the parent; its keys
// go on to the top-level, which presses it on Enter. The system draws and presses it itself.
class Button final : public ws::Button {
 public:
  Button(Connection& display, ClientWindow& parent, const TRect& bounds, const ws::ButtonLook& look,
         ws::EventHandler& handler, std::function<void()> onClick);
  ~Button() override;
  Button(const Button&) = delete;
  Button& operator=(const Button&) = delete;

  // The button whose window hwnd is, if it is one of ours.
  static Button* Of(HWND hwnd);
  void Clicked();

  void SetBounds(const TRect& bounds) override;
  void SetLook(const ws::ButtonLook& look) override;
  void SetFocused(bool focused) override;

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);

  Connection& display_;
  ClientWindow& parent_;
  ws::EventHandler& handler_;
  std::function<void()> on_click_;
  HWND hwnd_ = nullptr;
  WNDPROC system_procedure_ = nullptr;
};

class FontFace final : public ws::Font {
 public:
  FontFace(std::string_view family, int pixelSize, bool bold, bool italic);
  ~FontFace() override;
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  int Ascent() const override { return ascent_; }
  int Descent() const override { return descent_; }
  int TextWidth(std::string_view utf8) const override;
  HFONT Handle() const { return font_; }

 private:
  HFONT font_;
  int ascent_ = 0;
  int descent_ = 0;
};

}  // namespace gv::win32
