// The display in memory: its screen as the test configured it, its table of windows, what it
// makes (windows, the drawn button, fonts), its loop, which hands on what the test queued in
// order, and the test's view of the display the program opened.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/backends/headless/backend.h"
#include "platform/windowsystem/drawnbutton.h"

namespace gv::headless {

Connection* current = nullptr;
Options next_options;

Connection::Connection(const Options& options) : options_(options) { current = this; }

Connection::~Connection() {
  for (auto& [id, window] : windows_) window->Detach();
  if (current == this) current = nullptr;
}

void Connection::HandleNextEvent() {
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

void Connection::Starved() {
  static constexpr char kMessage[] =
      "headless display: the program waits for an event, and none is queued or comes from the idle "
      "callback";
  if (std::exchange(starved_, true)) {
    std::fprintf(stderr, "%s (again, after the error was reported)\n", kMessage);
    std::abort();
  }
  throw std::logic_error(kMessage);
}

std::unique_ptr<ws::Window> Connection::MakeTopLevel(const ws::TopLevelOptions& o,
                                                     ws::EventHandler& handler) {
  const Placement p = Place(o.outer, o.scaleM, o.scaleD, o.dialog);
  auto window = std::make_unique<ClientWindow>(*this, nullptr, p.outer, p.width, p.height, o.background,
                                               handler, o.title);
  window->SetDialog(o.dialog);
  return window;
}

std::unique_ptr<ws::Window> Connection::MakeChild(ws::Window& parent, const TRect& bounds, TColor background,
                                                  ws::EventHandler& handler) {
  auto window = std::make_unique<ClientWindow>(*this, &Own(parent), bounds, std::max(1, bounds.Width()),
                                               std::max(1, bounds.Height()), background, handler, "");
  window->Show();
  return window;
}

std::unique_ptr<ws::Button> Connection::MakeButton(ws::Window& parent, const TRect& bounds,
                                                   const ws::ButtonLook& look, ws::EventHandler& handler,
                                                   std::function<void()> onClick) {
  return std::make_unique<DrawnButton>(MakeChild(parent, bounds, clBtnFace, handler), look,
                                       std::move(onClick));
}

std::unique_ptr<ws::Font> Connection::OpenFont(std::string_view, int pixelSize, bool, bool) {
  return std::make_unique<FontFace>(std::max(1, pixelSize));
}

ClientWindow& Connection::Own(const ws::Window& window) {
  if (auto* own = dynamic_cast<const ClientWindow*>(&window)) return const_cast<ClientWindow&>(*own);
  throw std::logic_error("headless display: not one of its windows");
}

void Connection::Remove(ClientWindow& window) {
  windows_.erase(window.Id());
  std::erase_if(queue_, [&](const Queued& queued) { return queued.ticket == 0 && queued.id == window.Id(); });
  std::erase(focus_history_, &window);
  if (focus_ != &window) return;
  // A window manager gives the focus to the window that had it before; without one, it goes
  // to the screen, and the program must take it back itself.
  focus_ = nullptr;
  if (options_.windowManager && !focus_history_.empty()) SetFocus(*focus_history_.back());
}

Connection& Open() {
  if (!current) throw std::logic_error("headless display: none is open");
  return *current;
}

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
  if (const auto* drawn = dynamic_cast<const DrawnButton*>(&button)) return Connection::Own(drawn->Surface());
  throw std::logic_error("headless display: not one of its buttons");
}

std::string ApplicationName() { return Open().Application(); }

}  // namespace gv::headless

namespace gv::ws {

// The tests drive the program's own form, so they run under the program's name.
std::string ProgramName() { return "grayview"; }

std::unique_ptr<Display> OpenDisplay() {
  auto display = std::make_unique<headless::Connection>(headless::next_options);
  headless::next_options = {};
  return display;
}

}  // namespace gv::ws
