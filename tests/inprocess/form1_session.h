// What the tests of the program's window, Form1, share: the events a user makes, the
// application with Form1 made from its stored description on the display in memory, and
// the accessible tree as a screen reader reads it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "platform/backends/headless/headless.h"
#include "platform/classes/reader.h"
#include "platform/pixels/pixelstore.h"
#include "platform/ui/application.h"
#include "platform/ui/msgbox.h"
#include "tests/support/decode_jpeg.h"

namespace gv {

using ws::EventType;
using ws::Key;

// The classic scheme's button face and shadow, as 0x00RRGGBB: the display in memory answers it.
constexpr std::uint32_t kButtonFace = 0xC0C0C0, kButtonShadow = 0x808080;
// Where the window promises the gray rendition: its top-left corner in the client area.
constexpr int kRenditionLeft = 340, kRenditionTop = 0;

// ---- events, as the user makes them

enum class Target { Form, Button };

struct Step {
  Target target;
  ws::Event event;
};

inline ws::Event Of(EventType type) {
  ws::Event event;
  event.type = type;
  return event;
}

// The mouse on the button, (x, y) in its client area: it is 75 x 25 at 96 dpi.
inline Step OnButton(EventType type, int x, int y, int button = 1) {
  ws::Event event = Of(type);
  event.x = x;
  event.y = y;
  event.button = button;
  return {Target::Button, event};
}
inline Step Press(int x = 10, int y = 10, int button = 1) {
  return OnButton(EventType::ButtonDown, x, y, button);
}
inline Step Release(int x = 10, int y = 10, int button = 1) {
  return OnButton(EventType::ButtonUp, x, y, button);
}
inline Step Move(int x, int y) { return OnButton(EventType::MouseMove, x, y); }

// The mouse on the form itself, (x, y) in its client area.
inline Step OnForm(EventType type, int x, int y) {
  Step step = OnButton(type, x, y);
  step.target = Target::Form;
  return step;
}

// Keys and focus go to the top-level window.
inline Step ToForm(EventType type, Key key = Key::Other, unsigned modifiers = 0) {
  ws::Event event = Of(type);
  event.key = key;
  event.modifiers = modifiers;
  return {Target::Form, event};
}
inline Step KeyDown(Key key, unsigned modifiers = 0) { return ToForm(EventType::KeyDown, key, modifiers); }
inline Step KeyUp(Key key, unsigned modifiers = 0) { return ToForm(EventType::KeyUp, key, modifiers); }

// A table row's name is its test's.
struct ByName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

// A rectangle's edges, to compare and print.
inline std::array<int, 4> Edges(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// ---- the program's window on the display in memory

// What a client area should show, as 0x00RRGGBB, rows top-down.
struct ClientImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t Pixel(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Refuses the next pixel store while it lives, as if memory had run out.
class RefuseNextPixelStore {
 public:
  RefuseNextPixelStore() : previous_(PixelStoreAllowed) {
    armed = true;
    PixelStoreAllowed = [](std::size_t) { return !std::exchange(armed, false); };
  }
  ~RefuseNextPixelStore() {
    PixelStoreAllowed = previous_;
    armed = false;
  }
  RefuseNextPixelStore(const RefuseNextPixelStore&) = delete;
  RefuseNextPixelStore& operator=(const RefuseNextPixelStore&) = delete;

 private:
  static inline bool armed = false;
  bool (*previous_)(std::size_t);
};

// The application with Form1 made and (unless asked not to) shown, every event of showing it
// handled, and Button1's clicks counted on their way to the program's handler.
class Form1Session {
 public:
  explicit Form1Session(const headless::Options& options = {}, bool show = true) : options_(options) {
    headless::Configure(options);
    app_.Initialize();
    app_.CreateForm(Form1);
    TButton& button = *Form1->Button1;
    button.OnClick = [this, press = button.OnClick](TObject* sender) {
      ++clicks_;
      press(sender);
    };
    if (!show) return;
    Form1->Show();
    Drain();
  }

  TApplication& App() { return app_; }
  const headless::Options& Options() const { return options_; }
  const std::string& Title() const { return app_.Title(); }
  int Clicks() const { return clicks_; }
  ws::Window& FormWindow() { return Form1->Handle(); }
  ws::Window& ButtonWindow() { return headless::WindowOf(Form1->Button1->ButtonHandle()); }

  void Post(const Step& step) {
    headless::Post(step.target == Target::Form ? FormWindow() : ButtonWindow(), step.event);
  }
  void Drain() {
    while (headless::Pending() > 0) app_.HandleMessage();
  }
  void Click() {
    Post(KeyDown(Key::Space));
    Post(KeyUp(Key::Space));
    Drain();
  }

  // What the form's client area should show: the photo at (0, 0) as libjpeg decodes it, the
  // classic button face everywhere else, and after a press the gray rendition at (340, 0), each
  // pixel of it the gray (3 * blue + 6 * green + red) / 10 of the photo's pixel, the remainder
  // dropped.
  ClientImage Expected(bool pressed) {
    static const gvtest::DecodedJpeg photo = gvtest::DecodeJpegFile(GV_PHOTO_JPG);
    ClientImage image{FormWindow().ClientWidth(), FormWindow().ClientHeight(), {}};
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
                        kButtonFace);
    const auto put = [&](int x, int y, std::uint32_t rgb) {
      if (x < image.width && y < image.height)
        image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(x)] = rgb;
    };
    for (int y = 0; y < photo.height; ++y)
      for (int x = 0; x < photo.width; ++x) {
        const unsigned char* p =
            &photo.bgr[3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(photo.width) +
                            static_cast<std::size_t>(x))];
        put(x, y, std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
        if (!pressed) continue;
        const std::uint32_t gray = (3u * p[0] + 6u * p[1] + p[2]) / 10u;
        put(kRenditionLeft + x, kRenditionTop + y, gray << 16 | gray << 8 | gray);
      }
    return image;
  }
  // How many pixels of the client area differ from what expected(x, y) says.
  int Mismatches(const std::function<std::uint32_t(int, int)>& expected) {
    int count = 0;
    for (int y = 0; y < FormWindow().ClientHeight(); ++y)
      for (int x = 0; x < FormWindow().ClientWidth(); ++x)
        if (headless::Pixel(FormWindow(), x, y) != expected(x, y)) ++count;
    return count;
  }
  int Mismatches(const ClientImage& expected) {
    return Mismatches([&](int x, int y) { return expected.Pixel(x, y); });
  }
  // The face sunken: its second ring is the shadow's.
  bool ButtonDrawnPressed() { return headless::Pixel(ButtonWindow(), 1, 1) == kButtonShadow; }

 private:
  headless::Options options_;
  TApplication app_;
  int clicks_ = 0;
};

// ---- the accessible tree, as a screen reader reads it

inline TRect Moved(const TRect& r, int dx, int dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// Where the top-level window's client area lies on the screen.
inline TRect ClientOnScreen(const ws::Window& window, const headless::Options& options) {
  const TRect outer = headless::OuterRect(window);
  const ws::FrameExtents frame = options.windowManager ? options.frame : ws::FrameExtents{};
  return {outer.Left + frame.left, outer.Top + frame.top, outer.Left + frame.left + window.ClientWidth(),
          outer.Top + frame.top + window.ClientHeight()};
}

inline const headless::AccessibleNode* ChildOf(const headless::AccessibleNode& node, ws::Role role) {
  for (const headless::AccessibleNode& child : node.children)
    if (child.role == role) return &child;
  return nullptr;
}

constexpr unsigned kOnScreen = ws::StateVisible | ws::StateShowing;

// Form1 as a screen reader finds it: a frame named by its caption over its window and frame,
// active and taking input; in it the photo, an image with no name and no action, and the button
// named by its caption, focused, with its one action "click", each where it shows on the screen.
inline void ExpectForm1Tree(Form1Session& session) {
  const auto tree = headless::AccessibleTree();
  ASSERT_EQ(tree.size(), 1u);
  const headless::AccessibleNode& frame = tree.front();
  EXPECT_EQ(frame.role, ws::Role::Frame);
  EXPECT_EQ(frame.name, "Form1");
  EXPECT_EQ(Edges(frame.extents), Edges(headless::OuterRect(session.FormWindow())));
  EXPECT_EQ(frame.states, kOnScreen | ws::StateEnabled | ws::StateActive | ws::StateResizable);
  EXPECT_TRUE(frame.actions.empty());
  EXPECT_EQ(frame.children.size(), 2u);

  const TRect client = ClientOnScreen(session.FormWindow(), session.Options());
  const headless::AccessibleNode* image = ChildOf(frame, ws::Role::Image);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->name, "");
  EXPECT_EQ(image->description, "") << "nothing in the stored description says what the photo is";
  EXPECT_EQ(Edges(image->extents), Edges(Moved({0, 0, 240, 320}, client.Left, client.Top)));
  EXPECT_EQ(image->states, kOnScreen | ws::StateEnabled);
  EXPECT_TRUE(image->actions.empty());

  const headless::AccessibleNode* button = ChildOf(frame, ws::Role::PushButton);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->name, "-->>");
  EXPECT_EQ(Edges(button->extents),
            Edges(Moved(headless::OuterRect(session.ButtonWindow()), client.Left, client.Top)));
  EXPECT_EQ(button->states, kOnScreen | ws::StateEnabled | ws::StateFocusable | ws::StateFocused);
  EXPECT_EQ(button->actions, std::vector<std::string>{"click"});
  EXPECT_TRUE(button->children.empty());
}

}  // namespace gv
