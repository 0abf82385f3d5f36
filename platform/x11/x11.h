// The X display as the rest of the platform sees it: a connection, top-level and child
// windows, fonts, drawing and events. No X header is included here; the types X defines
// (Window, Bool, None, Status...) stay inside platform/x11/.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"

namespace gv::x11 {

using WindowId = unsigned long;  // an X window id; 0 is no window

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

// A picture in 0xAARRGGBB words, rows top-down: the application icon.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

enum class EventType {
  Nothing,
  Paint,         // area: the damaged part of the window, gathered over one series of exposures
  ButtonDown,    // x, y, button
  ButtonUp,      // x, y, button
  MouseMove,     // x, y
  KeyDown,       // key, modifiers (a held key repeats KeyDown without KeyUp)
  KeyUp,         // key, modifiers
  FocusGained,   // the top-level window became the input window
  FocusLost,     // ... and stopped being it
  CloseRequest,  // the window manager asks the window to close
  Configure,     // area: the window's new position and size in its parent
};

enum class Key { Other, Space, Return, Escape, Tab, F4 };

enum Modifier : unsigned { ShiftDown = 1u, ControlDown = 2u, AltDown = 4u };

struct Event {
  EventType type = EventType::Nothing;
  WindowId window = 0;
  TRect area;
  int x = 0, y = 0;
  int button = 0;  // 1 left, 2 middle, 3 right
  Key key = Key::Other;
  unsigned modifiers = 0;  // Modifier bits
};

class Window;

// The connection to the X server, opened from $DISPLAY. What cannot be opened, and a
// connection lost later, ends the process with a message and exit code 1.
class Display {
 public:
  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  int Depth() const;          // bits per pixel of the screen's visual
  int PixelsPerInch() const;  // Xft.dpi, else 96
  int ScreenWidth() const;
  int ScreenHeight() const;
  // Whether a window manager runs: without one, windows see to their own focus.
  bool HasWindowManager() const;

  // Waits for the next event the platform handles; events it does not handle are skipped.
  Event NextEvent();
  void Flush();
  // Waits until the server has handled every request made so far.
  void Sync();

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// An Xft font, "MS Sans Serif" standing for Liberation Sans.
class Font {
 public:
  // pixelSize is the em height in pixels.
  Font(Display& display, std::string_view family, int pixelSize, bool bold, bool italic);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int Ascent() const;
  int Descent() const;
  int Height() const { return Ascent() + Descent(); }
  int TextWidth(std::string_view utf8) const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

struct TopLevelOptions {
  std::string title;
  std::string resName;   // WM_CLASS instance name
  std::string resClass;  // WM_CLASS class name
  TRect outer;           // screen position and outer size, frame included
  // The client area is what outer leaves inside the frame, grown by scaleM / scaleD: a layout
  // scaled for the screen's text height scales the form's client area with its controls.
  int scaleM = 1, scaleD = 1;
  Rgb background;
  bool clientSized = false;  // outer is the client area's: the frame comes around it
  bool fixedSize = false;    // not resizable (dialogs)
  const Window* transientFor = nullptr;
  const Icon* icon = nullptr;
};

// A window with its own GC and Xft draw; everything it made goes with it. Drawing is
// immediate: nothing is kept, so a later exposure shows the background again.
class Window {
 public:
  // A top-level window, not yet shown. Under a window manager, the client size is chosen so
  // that the frame's outer size is options.outer's: from the extents the manager tells when
  // asked before mapping, else from the extents it sets on the window later, on which the
  // window is resized once more (unless the user has resized it in the meantime).
  Window(Display& display, const TopLevelOptions& options);
  // A child window at bounds in parent's client area, shown at once.
  Window(Display& display, Window& parent, const TRect& bounds, Rgb background);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowId Id() const;
  int ClientWidth() const;
  int ClientHeight() const;

  void Show();
  void SetTitle(std::string_view utf8);
  void TakeFocus();  // asks for the keyboard focus

  // Drawing, in client coordinates, limited to the clip rectangle when one is set.
  void SetClip(const TRect& rect);
  void ClearClip();
  void FillRect(const TRect& rect, Rgb color);
  void FrameRect(const TRect& rect, Rgb color);  // a one-pixel outline inside rect
  void FocusRect(const TRect& rect, Rgb color);  // a dotted outline inside rect
  void DrawPixels(int x, int y, const TPixelView& pixels);
  // Draws a line of text with the top of its cell at y.
  void DrawText(const Font& font, int x, int y, std::string_view utf8, Rgb color);

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace gv::x11
