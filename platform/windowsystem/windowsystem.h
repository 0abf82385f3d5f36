// What a window system gives the class library: a display with its screen, top-level and child
// windows, their events, fonts, drawing, push buttons and the error box. The class library
// speaks only this. Three backends implement it: X11 (platform/backends/x11), the real USER and
// GDI of Windows (platform/backends/win32) and a display in memory for tests
// (platform/backends/headless); a program links exactly one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/graphics.h"
#include "platform/windowsystem/accessible.h"

namespace gv::ws {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

// An RGB value 0x00BBGGRR as its three channels.
constexpr Rgb RgbOf(std::uint32_t rgb) { return {RedOf(rgb), GreenOf(rgb), BlueOf(rgb)}; }

// The screen colour of a colour, system colours resolved as the display answers them now.
inline Rgb ToRgb(TColor color) { return RgbOf(ColorToRGB(color)); }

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
  CloseRequest,  // the user asks the top-level window to close (close box, window menu)
  Configure,     // area: the window's new position and size in its parent
  DpiChange,     // dpi: the top-level's screen's new pixels per inch (it moved to another
                 // monitor); area: where the system suggests the window goes, frame included
  Destroyed,     // the window is gone: something other than the program destroyed it
  Hidden,        // the top-level window was taken off the screen (minimised, withdrawn): the
                 // server keeps none of its pixels, and it is painted whole when it comes back
};

enum class Key { Other, Space, Return, Escape, Tab, F4 };

enum Modifier : unsigned { ShiftDown = 1u, ControlDown = 2u, AltDown = 4u };

// Keys go to the top-level window that has the focus, which hands them on to its focused control.
struct Event {
  EventType type = EventType::Nothing;
  TRect area;
  int x = 0, y = 0;  // in the window's client area
  int button = 0;    // 1 left, 2 middle, 3 right
  Key key = Key::Other;
  unsigned modifiers = 0;  // Modifier bits
  int dpi = 0;
};

// Whether the event is the user's input, which a modal window keeps from the other windows.
constexpr bool IsInput(const Event& event) {
  switch (event.type) {
    case EventType::ButtonDown:
    case EventType::ButtonUp:
    case EventType::MouseMove:
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::CloseRequest:
      return true;
    default:
      return false;
  }
}

// Who hears a window's events: the control the window belongs to.
class EventHandler {
 public:
  virtual void HandleEvent(const Event& event) = 0;

 protected:
  ~EventHandler() = default;
};

class Font {
 public:
  virtual ~Font() = default;
  virtual int Ascent() const = 0;
  virtual int Descent() const = 0;
  int Height() const { return Ascent() + Descent(); }
  virtual int TextWidth(std::string_view utf8) const = 0;
};

// A window on the screen. Drawing is immediate, in client coordinates, limited to the clip
// rectangle when one is set; nothing is kept, so a later repaint shows the background again.
class Window {
 public:
  virtual ~Window() = default;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;

  virtual void Show() = 0;
  virtual void SetTitle(std::string_view utf8) = 0;
  virtual void TakeFocus() = 0;  // asks for the keyboard focus
  // A child window: moves it to bounds in its parent's client area.
  virtual void SetBounds(const TRect& bounds) = 0;
  // A top-level window: puts its frame's top-left corner at outer's, and gives it the client
  // area that outer's size leaves inside the frame, grown by scaleM / scaleD (as
  // TopLevelOptions has it); then the whole of it is painted again.
  virtual void Place(const TRect& outer, int scaleM, int scaleD) = 0;

  virtual void SetClip(const TRect& rect) = 0;
  virtual void ClearClip() = 0;
  virtual void FillRect(const TRect& rect, Rgb color) = 0;
  virtual void FrameRect(const TRect& rect, Rgb color) = 0;  // a one-pixel outline inside rect
  virtual void FocusRect(const TRect& rect, Rgb color) = 0;  // a dotted outline inside rect
  virtual void DrawPixels(int x, int y, const TPixelView& pixels) = 0;
  // A line of text with the top of its cell at y.
  virtual void PutText(const Font& font, int x, int y, std::string_view utf8, Rgb color) = 0;
};

// The dots of a focus outline inside rect: every other pixel of the outline, starting at the
// top-left corner, each once. Calls dot(x, y) for each; how a backend without a focus outline of
// its own draws one.
template <class Dot>
void ForEachFocusDot(const TRect& rect, Dot dot) {
  const auto maybe = [&](int x, int y) {
    if ((x - rect.Left + y - rect.Top) % 2 == 0) dot(x, y);
  };
  for (int x = rect.Left; x < rect.Right; ++x) {
    maybe(x, rect.Top);
    if (rect.Bottom - 1 > rect.Top) maybe(x, rect.Bottom - 1);
  }
  for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
    maybe(rect.Left, y);
    if (rect.Right - 1 > rect.Left) maybe(rect.Right - 1, y);
  }
}

struct TopLevelOptions {
  std::string title;
  TRect outer;  // screen position and outer size, frame included
  // The client area is what outer leaves inside the frame, grown by scaleM / scaleD: a layout
  // scaled for the screen's text height scales the form's client area with its controls.
  int scaleM = 1, scaleD = 1;
  TColor background = clBtnFace;  // a system colour follows the system's changes
  // A dialog: outer is the client area's (the frame comes around it), it cannot be resized,
  // and it stays above owner when there is one.
  bool dialog = false;
  const Window* owner = nullptr;
};

// How a push button looks: its caption in the font, with lines one pixel wide for every 13
// pixels of textHeight, so that the look keeps its proportions as the text grows.
struct ButtonLook {
  std::string caption;
  const Font* font = nullptr;
  int textHeight = 13;
};

// A push button: the window system's own where it has one, else one the platform draws on a
// child window (platform/windowsystem/drawnbutton.h). A click is a release of the mouse over it
// or of Space while it has the focus; each click calls the onClick given when it was made. The
// control the button belongs to hears the events of the button's window.
class Button {
 public:
  virtual ~Button() = default;
  // Moves it to bounds in its parent's client area.
  virtual void SetBounds(const TRect& bounds) = 0;
  virtual void SetLook(const ButtonLook& look) = 0;
  // Shows whether the button has the focus; losing it lets go of a held Space without a click.
  virtual void SetFocused(bool focused) = 0;
  // What its control lets through of the events of the button's window (paint, the mouse), and
  // the keys the control is given while it has the focus. A window system's own button has
  // heard its input itself and paints itself: for it these are nothing.
  virtual void HandleEvent(const Event& event) { (void)event; }
};

// The connection to the window system, with its one screen. The backend keeps the table of
// its windows and hands each event to the handler of the window it came for.
class Display {
 public:
  virtual ~Display() = default;

  virtual int Depth() const = 0;          // bits per pixel times colour planes of the screen
  virtual int PixelsPerInch() const = 0;  // the screen's text resolution, 96 unless set
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
  // Whether a window manager runs: without one, windows see to their own focus.
  virtual bool HasWindowManager() const = 0;
  // The system colour numbered index (the low byte of a system TColor: 15 the button face, 8 the
  // window's text, ...) as the window system has it now. Painting asks each time, so that a
  // window repainted after the user changed the colours shows the new ones.
  virtual Rgb SystemColor(int index) const = 0;
  // The screen colour of a colour on this display, a system colour as SystemColor answers now.
  Rgb ToRgb(TColor color) const {
    if (IsSystemColor(color)) return SystemColor(ColorIndex(color));
    return RgbOf(static_cast<std::uint32_t>(color) & 0xFFFFFF);
  }

  // The program the windows belong to: its name, which the desktop shows with its icon.
  virtual void SetApplication(std::string_view name) = 0;

  // A top-level window, not yet shown.
  virtual std::unique_ptr<Window> MakeTopLevel(const TopLevelOptions& options, EventHandler& handler) = 0;
  // A child window at bounds in parent's client area, shown at once.
  virtual std::unique_ptr<Window> MakeChild(Window& parent, const TRect& bounds, TColor background,
                                            EventHandler& handler) = 0;
  // A push button at bounds in parent's client area, shown at once.
  virtual std::unique_ptr<Button> MakeButton(Window& parent, const TRect& bounds, const ButtonLook& look,
                                             EventHandler& handler, std::function<void()> onClick) = 0;
  // A font of the family ("MS Sans Serif" stands for a metric-compatible sans), its em height
  // pixelSize pixels.
  virtual std::unique_ptr<Font> OpenFont(std::string_view family, int pixelSize, bool bold, bool italic) = 0;
  // Shows the window system's own error box (error icon, one OK button) above owner and waits
  // until it is dismissed. False when the window system has none: the platform draws one.
  virtual bool ShowErrorBox(std::string_view caption, std::string_view text, const Window* owner) = 0;

  // What changed of a node of the accessible tree (platform/windowsystem/accessible.h), so that the backend
  // can tell assistive technology. A backend that shows the tree keeps each top-level node from
  // its Shown to its Destroyed and finds the others through their parents' children; one that
  // does not (the system's own controls speak for themselves) ignores it.
  virtual void AccessibleChanged(Accessible& node, AccessibleChange change) {
    (void)node;
    (void)change;
  }

  // Waits for the next event and hands it to the handler of its window; what the handler throws
  // comes out of here. A backend that shows the accessible tree also does here, one at a time,
  // the actions assistive technology asked for, and answers its questions while it waits.
  virtual void HandleNextEvent() = 0;
  // Sends what is queued to the screen.
  virtual void Flush() = 0;
};

// The program's name: its executable's name without a directory or an extension.
std::string ProgramName();

// Opens the display of the backend the program is built with. A display that cannot be
// opened, and one lost later, end the process with a message and exit code 1.
std::unique_ptr<Display> OpenDisplay();

}  // namespace gv::ws
