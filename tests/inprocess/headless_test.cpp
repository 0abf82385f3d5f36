// The headless display itself: what the in-process tests of the platform rely on it to do as a
// window system would.
#include "platform/backends/headless/headless.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace gv {
namespace {

using ws::EventType;

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
constexpr ws::Rgb kRedRgb{255, 0, 0}, kBlueRgb{0, 0, 255};
constexpr TColor kBlueColor = static_cast<TColor>(0xFF0000), kRedColor = static_cast<TColor>(0x0000FF);

ws::Event Of(EventType type) {
  ws::Event event;
  event.type = type;
  return event;
}

struct Recorder final : ws::EventHandler {
  std::vector<ws::Event> events;
  void HandleEvent(const ws::Event& event) override { events.push_back(event); }
  std::vector<EventType> Types() const {
    std::vector<EventType> out;
    for (const ws::Event& e : events) out.push_back(e.type);
    return out;
  }
};

class HeadlessTest : public ::testing::Test {
 protected:
  explicit HeadlessTest(headless::Options options = {}) {
    headless::Configure(options);
    display_ = ws::OpenDisplay();
  }
  std::unique_ptr<ws::Window> TopLevel(std::string title, Recorder& handler) {
    ws::TopLevelOptions o;
    o.title = std::move(title);
    o.outer = {10, 20, 110, 80};
    o.background = kBlueColor;
    return display_->MakeTopLevel(o, handler);
  }
  void Drain() {
    while (headless::Pending() > 0) display_->HandleNextEvent();
  }
  std::unique_ptr<ws::Display> display_;
};

// Every way of drawing keeps inside the clip rectangle, and draws on the window's own surface.
TEST_F(HeadlessTest, DrawingKeepsToTheClipAndToItsOwnWindow) {
  Recorder top_handler, child_handler;
  auto top = TopLevel("clip", top_handler);
  top->Show();
  auto child = display_->MakeChild(*top, {50, 10, 70, 30}, kBlueColor, child_handler);
  const auto font = display_->OpenFont("MS Sans Serif", 11, false, false);
  const std::array<std::uint8_t, 3 * 40 * 40> red_pixels = [] {
    std::array<std::uint8_t, 3 * 40 * 40> bgr{};
    for (std::size_t i = 2; i < bgr.size(); i += 3) bgr[i] = 255;
    return bgr;
  }();
  const TPixelView red{40, 40, pf24bit, red_pixels.data(), 3 * 40, {}};
  const std::vector<std::pair<const char*, std::function<void(ws::Window&)>>> ways = {
      {"FillRect",
       [](ws::Window& w) {
         w.FillRect({0, 0, 40, 40}, kRedRgb);
       }},
      {"FrameRect",
       [](ws::Window& w) {
         w.FrameRect({0, 0, 40, 40}, kRedRgb);
       }},
      {"FocusRect",
       [](ws::Window& w) {
         w.FocusRect({0, 0, 40, 40}, kRedRgb);
       }},
      {"DrawPixels", [&](ws::Window& w) { w.DrawPixels(0, 0, red); }},
      {"PutText", [&](ws::Window& w) { w.PutText(*font, 0, 0, "MMMMMMMM", kRedRgb); }},
  };
  for (const auto& [name, draw] : ways) {
    SCOPED_TRACE(name);
    top->FillRect({0, 0, 100, 60}, kBlueRgb);
    top->SetClip({2, 2, 40, 5});
    draw(*top);
    top->ClearClip();
    int inside = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x)
        if (headless::Pixel(*top, x, y) == kRed) ++(x >= 2 && x < 40 && y >= 2 && y < 5 ? inside : outside);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
  }
  EXPECT_EQ(headless::Pixel(*child, 0, 0), kBlue) << "the child's surface is its own";
}

// The layout's font measures 13 at 11 pixels, and grows in proportion.
TEST_F(HeadlessTest, FontsGrowWithTheirPixelSize) {
  struct Row {
    int size, ascent, descent;
  };
  for (const Row row : {Row{11, 10, 3}, Row{14, 13, 4}, Row{22, 20, 6}}) {
    const auto font = display_->OpenFont("MS Sans Serif", row.size, false, false);
    EXPECT_EQ(font->Ascent(), row.ascent) << row.size;
    EXPECT_EQ(font->Descent(), row.descent) << row.size;
    EXPECT_EQ(font->TextWidth("-->>"), 4 * font->TextWidth("-")) << row.size;
    EXPECT_EQ(font->TextWidth("\xC3\xA9"), font->TextWidth("e")) << "one character, two bytes";
  }
}

// Showing a window clears it to its background and asks for paint, the children's too; it takes
// the focus from the window that had it, and a window manager gives it back when it goes.
TEST_F(HeadlessTest, ShowingAndClosingMoveTheFocusAsAWindowManagerWould) {
  Recorder main_handler, child_handler, box_handler;
  auto main = TopLevel("main", main_handler);
  auto child = display_->MakeChild(*main, {0, 0, 10, 10}, kRedColor, child_handler);
  main->FillRect({0, 0, 10, 10}, kRedRgb);  // not shown yet: lost
  main->Show();
  Drain();
  EXPECT_EQ(main_handler.Types(), (std::vector{EventType::Paint, EventType::FocusGained}));
  EXPECT_EQ(main_handler.events[0].area.Right, main->ClientWidth());
  EXPECT_EQ(child_handler.Types(), (std::vector{EventType::Paint}));
  EXPECT_EQ(headless::Pixel(*main, 0, 0), kBlue);
  EXPECT_EQ(headless::Focus(), main.get());

  auto box = TopLevel("box", box_handler);
  box->Show();
  main_handler.events.clear();
  Drain();
  EXPECT_EQ(main_handler.Types(), (std::vector{EventType::FocusLost}));
  EXPECT_EQ(headless::FindTopLevel("box"), box.get());
  box.reset();
  Drain();
  EXPECT_EQ(main_handler.Types(), (std::vector{EventType::FocusLost, EventType::FocusGained}));
  EXPECT_EQ(headless::Focus(), main.get());
}

// The frame is the manager's: the client area is what the outer size leaves inside it.
TEST_F(HeadlessTest, TheClientAreaIsTheOuterSizeLessTheFrame) {
  Recorder handler;
  auto top = TopLevel("framed", handler);
  EXPECT_EQ(top->ClientWidth(), 100 - 4 - 4);
  EXPECT_EQ(top->ClientHeight(), 60 - 23 - 4);
  const TRect outer = headless::OuterRect(*top);
  EXPECT_EQ(outer.Left, 10);
  EXPECT_EQ(outer.Width(), 100);
}

// A loop that would wait for ever fails instead; events for a window that has gone are dropped.
TEST_F(HeadlessTest, NothingToHandleIsAnErrorAfterTheIdleCallback) {
  Recorder handler;
  auto gone = TopLevel("gone", handler);
  auto stays = TopLevel("stays", handler);
  headless::Post(*gone, Of(EventType::KeyDown));
  gone.reset();
  int idle_calls = 0;
  headless::SetIdle([&] {
    if (++idle_calls == 1) headless::Post(*stays, Of(EventType::KeyUp));
  });
  display_->HandleNextEvent();
  EXPECT_EQ(handler.Types(), (std::vector{EventType::KeyUp}));
  EXPECT_THROW(display_->HandleNextEvent(), std::logic_error);
  EXPECT_EQ(idle_calls, 2);
}

class NoManagerTest : public HeadlessTest {
 protected:
  NoManagerTest() : HeadlessTest(WithoutManager()) {}
  static headless::Options WithoutManager() {
    headless::Options options;
    options.windowManager = false;
    return options;
  }
};

TEST_F(NoManagerTest, WithoutAManagerThereIsNoFrameAndNoFocusHandedBack) {
  Recorder main_handler, box_handler;
  auto main = TopLevel("main", main_handler);
  EXPECT_EQ(main->ClientWidth(), 100);
  main->Show();
  auto box = TopLevel("box", box_handler);
  box->Show();
  box.reset();
  Drain();
  EXPECT_EQ(headless::Focus(), nullptr);
  EXPECT_FALSE(display_->HasWindowManager());
}

}  // namespace
}  // namespace gv
