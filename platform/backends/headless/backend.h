// Inside platform/backends/headless only: the classes behind the display in memory, each concern
// in a file of its own, named as in the other backends: display.cpp (the display, its table of
// windows, its loop, the test's view of them), events.cpp (the queue of posted events, the focus
// as a window manager would move it), window.cpp (windows as surfaces: making, placing, showing
// them), frame.cpp (the manager's frame around a top-level), draw.cpp (drawing on a surface),
// font.cpp (fonts of fixed metrics) and accessibility.cpp (the accessible tree as assistive
// technology reads it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/windowsystem/accessiblehost.h"

namespace gv::headless {

inline TColor ColorOf(ws::Rgb c) { return static_cast<TColor>(RGBValue(c.r, c.g, c.b)); }

// A font whose metrics follow the pixel size: at 11 pixels the cell is 10 + 3 = 13 high, as the
// layout's font measures on a 96 dpi screen, and every character is equally wide.
class FontFace final : public ws::Font {
 public:
  explicit FontFace(int pixelSize);
  int Ascent() const override { return ascent_; }
  int Descent() const override { return descent_; }
  int Advance() const { return advance_; }
  int TextWidth(std::string_view utf8) const override;

 private:
  int ascent_, descent_, advance_;
};

// The characters of UTF-8 text, as code points.
std::vector<char32_t> CodePoints(std::string_view utf8);

class Connection;
// The display open now, and the options the next one takes.
extern Connection* current;
extern Options next_options;

class ClientWindow final : public ws::Window {
 public:
  ClientWindow(Connection& display, ClientWindow* parent, const TRect& outer, int width, int height,
               TColor background, ws::EventHandler& handler, std::string title);
  ~ClientWindow() override;

  int ClientWidth() const override { return surface_.Width(); }
  int ClientHeight() const override { return surface_.Height(); }
  void Show() override;
  void SetTitle(std::string_view utf8) override { title_ = utf8; }
  void TakeFocus() override;
  void SetBounds(const TRect& bounds) override;
  void Place(const TRect& outer, int scaleM, int scaleD) override;

  void SetClip(const TRect& rect) override { clip_ = rect; }
  void ClearClip() override { clip_.reset(); }
  void FillRect(const TRect& rect, ws::Rgb color) override;
  void FrameRect(const TRect& rect, ws::Rgb color) override;
  void FocusRect(const TRect& rect, ws::Rgb color) override;
  void DrawPixels(int x, int y, const TPixelView& pixels) override;
  void PutText(const ws::Font& font, int x, int y, std::string_view utf8, ws::Rgb color) override;

  int Id() const { return id_; }
  ClientWindow* Parent() const { return parent_; }
  ClientWindow& TopLevel() { return parent_ ? parent_->TopLevel() : *this; }
  const std::string& Title() const { return title_; }
  const TRect& Outer() const { return outer_; }
  bool Viewable() const { return shown_ && (!parent_ || parent_->Viewable()); }
  std::uint32_t Pixel(int x, int y) const { return surface_.Pixel(x, y); }
  ws::EventHandler& Handler() const { return handler_; }
  void Detach() { display_ = nullptr; }
  // Shown on the screen now: the window system clears it to the background and asks for paint.
  void Exposed();
  void SetDialog(bool dialog) { dialog_ = dialog; }

 private:
  // This window and the children shown inside it come on the screen again.
  void ExposeAll();
  void Resize(const TRect& outer, int width, int height);

  TRect Clipped(const TRect& rect) const { return clip_ ? rect.Intersect(*clip_) : rect; }
  void Dot(int x, int y, ws::Rgb color) { FillRect({x, y, x + 1, y + 1}, color); }

  Connection* display_;
  ClientWindow* parent_;
  int id_;
  TRect outer_;
  ws::Rgb background_;
  ws::EventHandler& handler_;
  std::string title_;
  TMemorySurface surface_;
  std::optional<TRect> clip_;
  bool shown_ = false;
  bool dialog_ = false;
};

// Where a top-level window goes on the screen with its frame, and its client size.
struct Placement {
  TRect outer;
  int width, height;
};

class Connection final : public ws::Display, private ws::AccessibleScreen {
 public:
  explicit Connection(const Options& options);
  ~Connection() override;

  int Depth() const override { return options_.depth; }
  int PixelsPerInch() const override { return options_.ppi; }
  int ScreenWidth() const override { return options_.width; }
  int ScreenHeight() const override { return options_.height; }
  bool HasWindowManager() const override { return options_.windowManager; }
  // Memory has no colour scheme: the classic one.
  ws::Rgb SystemColor(int index) const override { return ws::RgbOf(ClassicSystemColor(index)); }

  void SetApplication(std::string_view name) override { application_ = name; }

  std::unique_ptr<ws::Window> MakeTopLevel(const ws::TopLevelOptions& o, ws::EventHandler& handler) override;

  // The frame around a top-level window: the manager's; none without one.
  ws::FrameExtents ManagersFrame() const;

  // A dialog's frame comes around the client area.
  Placement Place(const TRect& asked, int scaleM, int scaleD, bool dialog) const;

  std::unique_ptr<ws::Window> MakeChild(ws::Window& parent, const TRect& bounds, TColor background,
                                        ws::EventHandler& handler) override;

  std::unique_ptr<ws::Button> MakeButton(ws::Window& parent, const TRect& bounds, const ws::ButtonLook& look,
                                         ws::EventHandler& handler, std::function<void()> onClick) override;

  std::unique_ptr<ws::Font> OpenFont(std::string_view, int pixelSize, bool, bool) override;

  bool ShowErrorBox(std::string_view, std::string_view, const ws::Window*) override { return false; }

  void HandleNextEvent() override;

  void AccessibleChanged(ws::Accessible& node, ws::AccessibleChange change) override;

  void Flush() override {}

  // The test's side.
  static ClientWindow& Own(const ws::Window& window);

  void Post(const ClientWindow& window, const ws::Event& event) { queue_.push_back({window.Id(), event}); }
  std::size_t Pending() const { return queue_.size(); }
  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }
  const std::map<int, ClientWindow*>& Windows() const { return windows_; }
  ClientWindow* Focus() const { return focus_; }
  const std::string& Application() const { return application_; }

  std::vector<AccessibleNode> Tree() const;

  bool RequestAction(ws::Role role, std::string_view name, int action);

  std::vector<AccessibleEvent> TakeEvents() { return std::exchange(accessible_events_, {}); }

  // The windows' side.
  int Add(ClientWindow& window) {
    windows_[next_id_] = &window;
    return next_id_++;
  }

  void Remove(ClientWindow& window);

  void SetFocus(ClientWindow& window);

  // The program waits for an event that no one will post. The first time this throws, for the
  // test to see; but the application reports what a loop throws in a modal box, whose own loop
  // would starve again, box within box. So a second time ends the process.
  [[noreturn]] void Starved();

  void Queue(const ClientWindow& window, ws::EventType type, const TRect& area = {});

 private:
  // An event for the window of id, or the action of the host's ticket.
  struct Queued {
    int id = 0;
    ws::Event event;
    std::uint64_t ticket = 0;
  };

  // Where the windows lie on the screen, for the host: the client area inside the manager's
  // frame.
  std::optional<Point> ClientOrigin(const ws::Window& window) const override;
  ws::FrameExtents Frame(const ws::Window&) const override { return ManagersFrame(); }

  AccessibleNode Describe(const ws::Accessible& node) const;

  static ws::Accessible* Find(ws::Accessible& node, ws::Role role, std::string_view name);

  Options options_;
  std::string application_;
  std::map<int, ClientWindow*> windows_;  // by id, which grows as windows are made
  int next_id_ = 1;
  std::deque<Queued> queue_;
  ws::AccessibleHost host_{*this};
  std::vector<AccessibleEvent> accessible_events_;
  std::function<void()> idle_;
  ClientWindow* focus_ = nullptr;
  std::vector<ClientWindow*> focus_history_;  // the top-level windows that had the focus, last latest
  bool starved_ = false;
};

// The display open now; a logic error without one.
Connection& Open();

}  // namespace gv::headless
