// The display in memory: windows as surfaces, the queue of posted events, fonts of fixed
// metrics, and the focus as a window manager would move it.
#include "platform/backends/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/windowsystem/accessiblehost.h"
#include "platform/windowsystem/drawnbutton.h"

namespace gv::headless {

namespace {

TColor ColorOf(ws::Rgb c) { return static_cast<TColor>(RGBValue(c.r, c.g, c.b)); }

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// A font whose metrics follow the pixel size: at 11 pixels the cell is 10 + 3 = 13 high, as the
// layout's font measures on a 96 dpi screen, and every character is equally wide.
class MemoryFont final : public ws::Font {
 public:
  explicit MemoryFont(int pixelSize)
      : ascent_(CeilDiv(10 * pixelSize, 11)),
        descent_(CeilDiv(3 * pixelSize, 11)),
        advance_(CeilDiv(6 * pixelSize, 11)) {}
  int Ascent() const override { return ascent_; }
  int Descent() const override { return descent_; }
  int Advance() const { return advance_; }
  int TextWidth(std::string_view utf8) const override;

 private:
  int ascent_, descent_, advance_;
};

// The characters of UTF-8 text, as code points.
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80 && !out.empty())
      out.back() = (out.back() << 6) | (byte & 0x3Fu);
    else if (byte >= 0xF0)
      out.push_back(byte & 0x07u);
    else if (byte >= 0xE0)
      out.push_back(byte & 0x0Fu);
    else if (byte >= 0xC0)
      out.push_back(byte & 0x1Fu);
    else
      out.push_back(byte);
  }
  return out;
}

int MemoryFont::TextWidth(std::string_view utf8) const {
  return static_cast<int>(CodePoints(utf8).size()) * advance_;
}

class MemoryDisplay;
MemoryDisplay* current = nullptr;
Options next_options;

class MemoryWindow final : public ws::Window {
 public:
  MemoryWindow(MemoryDisplay& display, MemoryWindow* parent, const TRect& outer, int width, int height,
               TColor background, ws::EventHandler& handler, std::string title);
  ~MemoryWindow() override;

  int ClientWidth() const override { return surface_.Width(); }
  int ClientHeight() const override { return surface_.Height(); }
  void Show() override;
  void SetTitle(std::string_view utf8) override { title_ = utf8; }
  void TakeFocus() override;
  void SetBounds(const TRect& bounds) override;
  void Place(const TRect& outer, int scaleM, int scaleD) override;

  void SetClip(const TRect& rect) override { clip_ = rect; }
  void ClearClip() override { clip_.reset(); }
  void FillRect(const TRect& rect, ws::Rgb color) override {
    if (Viewable()) surface_.FillRect(Clipped(rect), ColorOf(color));
  }
  void FrameRect(const TRect& rect, ws::Rgb color) override;
  void FocusRect(const TRect& rect, ws::Rgb color) override;
  void DrawPixels(int x, int y, const TPixelView& pixels) override;
  void PutText(const ws::Font& font, int x, int y, std::string_view utf8, ws::Rgb color) override;

  int Id() const { return id_; }
  MemoryWindow* Parent() const { return parent_; }
  MemoryWindow& TopLevel() { return parent_ ? parent_->TopLevel() : *this; }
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

  MemoryDisplay* display_;
  MemoryWindow* parent_;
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

class MemoryDisplay final : public ws::Display, private ws::AccessibleScreen {
 public:
  explicit MemoryDisplay(const Options& options) : options_(options) { current = this; }
  ~MemoryDisplay() override {
    for (auto& [id, window] : windows_) window->Detach();
    if (current == this) current = nullptr;
  }

  int Depth() const override { return options_.depth; }
  int PixelsPerInch() const override { return options_.ppi; }
  int ScreenWidth() const override { return options_.width; }
  int ScreenHeight() const override { return options_.height; }
  bool HasWindowManager() const override { return options_.windowManager; }
  // Memory has no colour scheme: the classic one.
  ws::Rgb SystemColor(int index) const override { return ws::RgbOf(ClassicSystemColor(index)); }

  void SetApplication(std::string_view name) override { application_ = name; }

  std::unique_ptr<ws::Window> MakeTopLevel(const ws::TopLevelOptions& o, ws::EventHandler& handler) override {
    const Placement p = Place(o.outer, o.scaleM, o.scaleD, o.dialog);
    auto window = std::make_unique<MemoryWindow>(*this, nullptr, p.outer, p.width, p.height, o.background,
                                                 handler, o.title);
    window->SetDialog(o.dialog);
    return window;
  }

  // The frame around a top-level window: the manager's; none without one.
  ws::FrameExtents ManagersFrame() const {
    return options_.windowManager ? options_.frame : ws::FrameExtents{};
  }

  // A dialog's frame comes around the client area.
  Placement Place(const TRect& asked, int scaleM, int scaleD, bool dialog) const {
    const ws::FrameExtents frame = ManagersFrame();
    const ws::ClientSize size = ws::ClientSizeFor(asked, dialog ? ws::FrameExtents{} : frame, scaleM, scaleD);
    const TRect outer{asked.Left, asked.Top, asked.Left + frame.left + size.width + frame.right,
                      asked.Top + frame.top + size.height + frame.bottom};
    return {outer, size.width, size.height};
  }

  std::unique_ptr<ws::Window> MakeChild(ws::Window& parent, const TRect& bounds, TColor background,
                                        ws::EventHandler& handler) override {
    auto window = std::make_unique<MemoryWindow>(*this, &Own(parent), bounds, std::max(1, bounds.Width()),
                                                 std::max(1, bounds.Height()), background, handler, "");
    window->Show();
    return window;
  }

  std::unique_ptr<ws::Button> MakeButton(ws::Window& parent, const TRect& bounds, const ws::ButtonLook& look,
                                         ws::EventHandler& handler, std::function<void()> onClick) override {
    return std::make_unique<DrawnButton>(MakeChild(parent, bounds, clBtnFace, handler), look,
                                         std::move(onClick));
  }

  std::unique_ptr<ws::Font> OpenFont(std::string_view, int pixelSize, bool, bool) override {
    return std::make_unique<MemoryFont>(std::max(1, pixelSize));
  }

  bool ShowErrorBox(std::string_view, std::string_view, const ws::Window*) override { return false; }

  void HandleNextEvent() override {
    if (queue_.empty() && idle_) idle_();
    if (queue_.empty()) Starved();
    const Queued queued = queue_.front();
    queue_.pop_front();
    if (queued.ticket != 0) {
      host_.Do(queued.ticket);  // as the user's input would, from the loop
      return;
    }
    windows_.at(queued.id)->Handler().HandleEvent(queued.event);  // a window's events go with it
  }

  void AccessibleChanged(ws::Accessible& node, ws::AccessibleChange change) override {
    host_.Changed(node, change);
    if (change == ws::AccessibleChange::Destroyed) {
      // Asked nothing more: it is half gone. Its queued actions go with it.
      std::erase_if(
          queue_, [&](const Queued& queued) { return queued.ticket != 0 && !host_.IsQueued(queued.ticket); });
      return;
    }
    accessible_events_.push_back(
        {change, node.AccessibleRole(), node.AccessibleName(), node.AccessibleStates()});
  }

  void Flush() override {}

  // The test's side.
  static MemoryWindow& Own(const ws::Window& window) {
    if (auto* own = dynamic_cast<const MemoryWindow*>(&window)) return const_cast<MemoryWindow&>(*own);
    throw std::logic_error("headless display: not one of its windows");
  }

  void Post(const MemoryWindow& window, const ws::Event& event) { queue_.push_back({window.Id(), event}); }
  std::size_t Pending() const { return queue_.size(); }
  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }
  const std::map<int, MemoryWindow*>& Windows() const { return windows_; }
  MemoryWindow* Focus() const { return focus_; }
  const std::string& Application() const { return application_; }

  std::vector<AccessibleNode> Tree() const {
    std::vector<AccessibleNode> tree;
    for (const ws::Accessible* top : host_.Tops()) tree.push_back(Describe(*top));
    return tree;
  }

  bool RequestAction(ws::Role role, std::string_view name, int action) {
    ws::Accessible* node = nullptr;
    for (ws::Accessible* top : host_.Tops())
      if ((node = Find(*top, role, name))) break;
    const std::uint64_t ticket = node ? host_.Request(*node, action) : 0;
    if (ticket == 0) return false;
    queue_.push_back({.id = 0, .event = {}, .ticket = ticket});
    return true;
  }

  std::vector<AccessibleEvent> TakeEvents() { return std::exchange(accessible_events_, {}); }

  // The windows' side.
  int Add(MemoryWindow& window) {
    windows_[next_id_] = &window;
    return next_id_++;
  }

  void Remove(MemoryWindow& window) {
    windows_.erase(window.Id());
    std::erase_if(queue_,
                  [&](const Queued& queued) { return queued.ticket == 0 && queued.id == window.Id(); });
    std::erase(focus_history_, &window);
    if (focus_ != &window) return;
    // A window manager gives the focus to the window that had it before; without one, it goes
    // to the screen, and the program must take it back itself.
    focus_ = nullptr;
    if (options_.windowManager && !focus_history_.empty()) SetFocus(*focus_history_.back());
  }

  void SetFocus(MemoryWindow& window) {
    MemoryWindow* top = &window.TopLevel();
    if (!top->Viewable()) throw std::logic_error("headless display: focus asked for a window not shown");
    if (top == focus_) return;
    if (focus_) Queue(*focus_, ws::EventType::FocusLost);
    focus_ = top;
    std::erase(focus_history_, top);
    focus_history_.push_back(top);
    Queue(*top, ws::EventType::FocusGained);
  }

  // The program waits for an event that no one will post. The first time this throws, for the
  // test to see; but the application reports what a loop throws in a modal box, whose own loop
  // would starve again, box within box. So a second time ends the process.
  [[noreturn]] void Starved() {
    static constexpr char kMessage[] =
        "headless display: the program waits for an event, and none is queued or comes from the idle "
        "callback";
    if (std::exchange(starved_, true)) {
      std::fprintf(stderr, "%s (again, after the error was reported)\n", kMessage);
      std::abort();
    }
    throw std::logic_error(kMessage);
  }

  void Queue(const MemoryWindow& window, ws::EventType type, const TRect& area = {}) {
    ws::Event event;
    event.type = type;
    event.area = area;
    Post(window, event);
  }

 private:
  // An event for the window of id, or the action of the host's ticket.
  struct Queued {
    int id = 0;
    ws::Event event;
    std::uint64_t ticket = 0;
  };

  // Where the windows lie on the screen, for the host: the client area inside the manager's
  // frame.
  std::optional<Point> ClientOrigin(const ws::Window& window) const override {
    const TRect outer = Own(window).Outer();
    const ws::FrameExtents frame = ManagersFrame();
    return Point{outer.Left + frame.left, outer.Top + frame.top};
  }
  ws::FrameExtents Frame(const ws::Window&) const override { return ManagersFrame(); }

  AccessibleNode Describe(const ws::Accessible& node) const {
    AccessibleNode out{node.AccessibleRole(),
                       node.AccessibleName(),
                       host_.ScreenRect(node),
                       node.AccessibleStates(),
                       {},
                       {}};
    for (int i = 0; i < node.ActionCount(); ++i) out.actions.push_back(node.ActionName(i));
    for (int i = 0; i < node.AccessibleChildCount(); ++i)
      if (const ws::Accessible* child = node.AccessibleChild(i)) out.children.push_back(Describe(*child));
    return out;
  }

  static ws::Accessible* Find(ws::Accessible& node, ws::Role role, std::string_view name) {
    if (node.AccessibleRole() == role && node.AccessibleName() == name) return &node;
    for (int i = 0; i < node.AccessibleChildCount(); ++i)
      if (ws::Accessible* child = node.AccessibleChild(i))
        if (ws::Accessible* found = Find(*child, role, name)) return found;
    return nullptr;
  }

  Options options_;
  std::string application_;
  std::map<int, MemoryWindow*> windows_;  // by id, which grows as windows are made
  int next_id_ = 1;
  std::deque<Queued> queue_;
  ws::AccessibleHost host_{*this};
  std::vector<AccessibleEvent> accessible_events_;
  std::function<void()> idle_;
  MemoryWindow* focus_ = nullptr;
  std::vector<MemoryWindow*> focus_history_;  // the top-level windows that had the focus, last latest
  bool starved_ = false;
};

MemoryWindow::MemoryWindow(MemoryDisplay& display, MemoryWindow* parent, const TRect& outer, int width,
                           int height, TColor background, ws::EventHandler& handler, std::string title)
    : display_(&display),
      parent_(parent),
      id_(display.Add(*this)),
      outer_(outer),
      background_(display.ToRgb(background)),
      handler_(handler),
      title_(std::move(title)),
      surface_(width, height, ColorOf(background_)) {}

MemoryWindow::~MemoryWindow() {
  if (display_) display_->Remove(*this);
}

void MemoryWindow::Show() {
  if (shown_) return;
  shown_ = true;
  if (!Viewable() || !display_) return;
  ExposeAll();
  // A window manager gives a new window the focus; without one, the platform's window takes it
  // when it is shown.
  if (!parent_) display_->SetFocus(*this);
}

void MemoryWindow::ExposeAll() {
  for (const auto& [id, window] : display_->Windows())
    for (MemoryWindow* w = window; w; w = w->parent_)
      if (w == this) {
        if (window->Viewable()) window->Exposed();
        break;
      }
}

void MemoryWindow::Resize(const TRect& outer, int width, int height) {
  outer_ = outer;
  if (width != surface_.Width() || height != surface_.Height())
    surface_ = TMemorySurface(width, height, ColorOf(background_));
}

void MemoryWindow::SetBounds(const TRect& bounds) {
  Resize(bounds, std::max(1, bounds.Width()), std::max(1, bounds.Height()));
  if (Viewable() && display_) Exposed();
}

void MemoryWindow::Place(const TRect& outer, int scaleM, int scaleD) {
  if (!display_) return;
  const Placement p = display_->Place(outer, scaleM, scaleD, dialog_);
  Resize(p.outer, p.width, p.height);
  if (Viewable()) ExposeAll();
}

void MemoryWindow::Exposed() {
  surface_.FillRect({0, 0, surface_.Width(), surface_.Height()}, ColorOf(background_));
  if (display_) display_->Queue(*this, ws::EventType::Paint, {0, 0, surface_.Width(), surface_.Height()});
}

void MemoryWindow::TakeFocus() {
  if (display_) display_->SetFocus(*this);
}

void MemoryWindow::FrameRect(const TRect& r, ws::Rgb color) {
  if (r.Empty()) return;
  FillRect({r.Left, r.Top, r.Right, r.Top + 1}, color);
  FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
  FillRect({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, color);
  FillRect({r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, color);
}

void MemoryWindow::FocusRect(const TRect& r, ws::Rgb color) {
  if (r.Empty()) return;
  ws::ForEachFocusDot(r, [&](int x, int y) { Dot(x, y, color); });
}

void MemoryWindow::DrawPixels(int x, int y, const TPixelView& pixels) {
  if (!Viewable()) return;
  const TRect area = Clipped({x, y, x + pixels.width, y + pixels.height});
  if (area.Empty()) return;
  // The part of the pixels inside the clip, drawn where it falls.
  TPixelView part = pixels;
  const int bytes = pixels.format == pf8bit ? 1 : 3;
  part.bits = pixels.Row(area.Top - y) + static_cast<std::ptrdiff_t>(area.Left - x) * bytes;
  part.width = area.Width();
  part.height = area.Height();
  surface_.DrawPixels(area.Left, area.Top, part);
}

// Each character is a mark of its own: a line along the baseline under columns that stand for
// the low bits of its code, so that text shows where it is drawn and different text differs.
// Spaces leave nothing.
void MemoryWindow::PutText(const ws::Font& font, int x, int y, std::string_view utf8, ws::Rgb color) {
  const auto* memory = dynamic_cast<const MemoryFont*>(&font);
  if (!memory) throw std::logic_error("headless display: a font it did not open");
  const int advance = memory->Advance();
  const int baseline = y + font.Ascent();
  const int top = baseline - std::max(1, font.Ascent() * 3 / 4);
  for (const char32_t c : CodePoints(utf8)) {
    if (c != U' ') {
      FillRect({x, baseline - 1, x + std::max(1, advance - 1), baseline}, color);
      for (int column = 0; column + 1 < advance; ++column)
        if ((c >> (column % 8)) & 1u) FillRect({x + column, top, x + column + 1, baseline}, color);
    }
    x += advance;
  }
}

MemoryDisplay& Open() {
  if (!current) throw std::logic_error("headless display: none is open");
  return *current;
}

}  // namespace

void Configure(const Options& options) { next_options = options; }

ws::Display* Current() { return current; }

std::vector<ws::Window*> TopLevels() {
  std::vector<ws::Window*> out;
  for (const auto& [id, window] : Open().Windows())
    if (!window->Parent()) out.push_back(window);
  return out;
}

ws::Window* FindTopLevel(std::string_view title) {
  ws::Window* found = nullptr;
  for (const auto& [id, window] : Open().Windows())
    if (!window->Parent() && window->Title() == title) found = window;
  return found;
}

ws::Window& WindowOf(const ws::Button& button) {
  if (const auto* drawn = dynamic_cast<const DrawnButton*>(&button))
    return MemoryDisplay::Own(drawn->Surface());
  throw std::logic_error("headless display: not one of its buttons");
}

std::string Title(const ws::Window& window) { return MemoryDisplay::Own(window).Title(); }
TRect OuterRect(const ws::Window& window) { return MemoryDisplay::Own(window).Outer(); }
bool Viewable(const ws::Window& window) { return MemoryDisplay::Own(window).Viewable(); }
std::uint32_t Pixel(const ws::Window& window, int x, int y) { return MemoryDisplay::Own(window).Pixel(x, y); }
const ws::Window* Focus() { return Open().Focus(); }
std::string ApplicationName() { return Open().Application(); }

void Post(const ws::Window& window, const ws::Event& event) {
  Open().Post(MemoryDisplay::Own(window), event);
}
std::size_t Pending() { return Open().Pending(); }
void SetIdle(std::function<void()> idle) { Open().SetIdle(std::move(idle)); }

std::vector<AccessibleNode> AccessibleTree() { return Open().Tree(); }
bool RequestAction(ws::Role role, std::string_view name, int action) {
  return Open().RequestAction(role, name, action);
}
std::vector<AccessibleEvent> TakeAccessibleEvents() { return Open().TakeEvents(); }

}  // namespace gv::headless

namespace gv::ws {

// The tests drive the program's own form, so they run under the program's name.
std::string ProgramName() { return "grayview"; }

std::unique_ptr<Display> OpenDisplay() {
  auto display = std::make_unique<headless::MemoryDisplay>(headless::next_options);
  headless::next_options = {};
  return display;
}

}  // namespace gv::ws
