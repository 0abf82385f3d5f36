// The X11 backend: the window system's vocabulary over Xlib and Xft.
//
// What it provides, and what it leaves to the shared code:
// - push button: X has none; the shared drawn one (platform/windowsystem/drawnbutton.h) on a
//   child window;
// - error box: X has none; ShowErrorBox answers false and the window half shows its own modal
//   form with the drawn button (platform/ui/msgbox.cpp);
// - accessibility: the accessible tree through ATK and its AT-SPI bridge
//   (platform/backends/atspi), loaded once the session says assistive technology is on;
// - frames: the window manager's, measured (asked before mapping, else read from the extents
//   it sets later) so that the frame's outer size is the layout's; the client size by the shared
//   rule (platform/windowsystem/clientsize.h);
// - dpi: Xft.dpi, read once when the display opens (else 96); no change while it runs;
// - palettes: 8-bit pictures and palettes realised on a PseudoColor colormap (read-only cells,
//   the nearest cell shared once it is full, a colormap of the program's own where that cell is
//   another client's to change); TrueColor at 15, 16, 24 and 32 bits through the visual's masks;
// - system colours: the classic scheme; fonts: Xft, "MS Sans Serif" drawn with Liberation
//   Sans; the window's icon: the resource MAINICON, an XPM.
//
// No X header is included here; the types X defines (Window, Display, Font, Bool, None,
// Status...) stay inside platform/backends/x11/, where the backend's own classes are named
// apart from them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windowsystem/windowsystem.h"

namespace gv::x11 {

using WindowId = unsigned long;  // an X window id; 0 is no window

// Called, when set, each time a top-level window has been painted. Null in the program; a test
// build sets it to learn where start-up ends.
extern void (*TopLevelPainted)();
using ws::Event;
using ws::EventType;
using ws::Key;
using ws::Rgb;

// The state behind each class, in platform/backends/x11/backend.h.
struct ConnectionImpl;
struct ClientWindowImpl;
struct FontFaceImpl;

// The connection to the X server, opened from $DISPLAY. What cannot be opened, and a
// connection lost later, ends the process with a message and exit code 1.
class Connection final : public ws::Display {
 public:
  Connection();
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int Depth() const override;          // bits per pixel of the screen's visual
  int PixelsPerInch() const override;  // Xft.dpi, else 96
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  bool HasWindowManager() const override;
  // X has no colour scheme: the classic one.
  Rgb SystemColor(int index) const override { return ws::RgbOf(ClassicSystemColor(index)); }

  // WM_CLASS is the name and, capitalised, its class; the icon is the resource MAINICON.
  void SetApplication(std::string_view name) override;
  std::unique_ptr<ws::Window> MakeTopLevel(const ws::TopLevelOptions& options,
                                           ws::EventHandler& handler) override;
  std::unique_ptr<ws::Window> MakeChild(ws::Window& parent, const TRect& bounds, TColor background,
                                        ws::EventHandler& handler) override;
  // X has no push button: the platform's drawn one, on a child window.
  std::unique_ptr<ws::Button> MakeButton(ws::Window& parent, const TRect& bounds, const ws::ButtonLook& look,
                                         ws::EventHandler& handler, std::function<void()> onClick) override;
  std::unique_ptr<ws::Font> OpenFont(std::string_view family, int pixelSize, bool bold, bool italic) override;
  // X has no error box of its own.
  bool ShowErrorBox(std::string_view, std::string_view, const ws::Window*) override { return false; }

  // The tree goes to assistive technology through ATK, once that is on.
  void AccessibleChanged(ws::Accessible& node, ws::AccessibleChange change) override;

  // Waits for the next event the platform handles and hands it to its window's handler;
  // events it does not handle are skipped. Once the first window is painted, the wait also
  // covers the session's word on assistive technology, and while that is on, the requests of
  // assistive technology, which are answered as they come; an action it asked for is handed on
  // as an event is.
  void HandleNextEvent() override;
  void Flush() override;
  // Waits until the server has handled every request made so far.
  void Sync();

  ConnectionImpl& impl() const { return *impl_; }

 private:
  std::unique_ptr<ConnectionImpl> impl_;
};

// An Xft font, "MS Sans Serif" standing for Liberation Sans.
class FontFace final : public ws::Font {
 public:
  // pixelSize is the em height in pixels.
  FontFace(Connection& display, std::string_view family, int pixelSize, bool bold, bool italic);
  ~FontFace() override;
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  int Ascent() const override;
  int Descent() const override;
  int TextWidth(std::string_view utf8) const override;

  FontFaceImpl& impl() const { return *impl_; }

 private:
  std::unique_ptr<FontFaceImpl> impl_;
};

// A window of this client, a top-level or a child, with its own GC and Xft draw; everything it
// made goes with it. Drawing is immediate: nothing is kept, so a later exposure shows the
// background again.
class ClientWindow final : public ws::Window {
 public:
  // A top-level window, not yet shown. Under a window manager, the client size is chosen so
  // that the frame's outer size is options.outer's: from the extents the manager tells when
  // asked before mapping, else from the extents it sets on the window later, on which the
  // window is resized once more (unless the user has resized it in the meantime).
  ClientWindow(Connection& display, const ws::TopLevelOptions& options, ws::EventHandler& handler);
  // A child of parent, as Connection::MakeChild makes it.
  ClientWindow(Connection& display, ClientWindow& parent, const TRect& bounds, TColor background,
               ws::EventHandler& handler);
  ~ClientWindow() override;
  ClientWindow(const ClientWindow&) = delete;
  ClientWindow& operator=(const ClientWindow&) = delete;

  WindowId Id() const;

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

  ClientWindowImpl& impl() const { return *impl_; }

 private:
  std::unique_ptr<ClientWindowImpl> impl_;
};

}  // namespace gv::x11
