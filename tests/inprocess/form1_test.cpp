// The program's window, Form1, made from its stored description as the program makes it, on the
// display in memory. Each table row is a sequence of events the user could make; what it must
// come to is read back from the form's surface and from the clicks Button1 reports.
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
namespace {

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

ws::Event Of(EventType type) {
  ws::Event event;
  event.type = type;
  return event;
}

// The mouse on the button, (x, y) in its client area: it is 75 x 25 at 96 dpi.
Step OnButton(EventType type, int x, int y, int button = 1) {
  ws::Event event = Of(type);
  event.x = x;
  event.y = y;
  event.button = button;
  return {Target::Button, event};
}
Step Press(int x = 10, int y = 10, int button = 1) { return OnButton(EventType::ButtonDown, x, y, button); }
Step Release(int x = 10, int y = 10, int button = 1) { return OnButton(EventType::ButtonUp, x, y, button); }
Step Move(int x, int y) { return OnButton(EventType::MouseMove, x, y); }

// The mouse on the form itself, (x, y) in its client area.
Step OnForm(EventType type, int x, int y) {
  Step step = OnButton(type, x, y);
  step.target = Target::Form;
  return step;
}

// Keys and focus go to the top-level window.
Step ToForm(EventType type, Key key = Key::Other, unsigned modifiers = 0) {
  ws::Event event = Of(type);
  event.key = key;
  event.modifiers = modifiers;
  return {Target::Form, event};
}
Step KeyDown(Key key, unsigned modifiers = 0) { return ToForm(EventType::KeyDown, key, modifiers); }
Step KeyUp(Key key, unsigned modifiers = 0) { return ToForm(EventType::KeyUp, key, modifiers); }

// A table row's name is its test's.
struct ByName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

// A rectangle's edges, to compare and print.
std::array<int, 4> Edges(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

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

TRect Moved(const TRect& r, int dx, int dy) { return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }

// Where the top-level window's client area lies on the screen.
TRect ClientOnScreen(const ws::Window& window, const headless::Options& options) {
  const TRect outer = headless::OuterRect(window);
  const ws::FrameExtents frame = options.windowManager ? options.frame : ws::FrameExtents{};
  return {outer.Left + frame.left, outer.Top + frame.top, outer.Left + frame.left + window.ClientWidth(),
          outer.Top + frame.top + window.ClientHeight()};
}

const headless::AccessibleNode* ChildOf(const headless::AccessibleNode& node, ws::Role role) {
  for (const headless::AccessibleNode& child : node.children)
    if (child.role == role) return &child;
  return nullptr;
}

constexpr unsigned kOnScreen = ws::StateVisible | ws::StateShowing;

// Form1 as a screen reader finds it: a frame named by its caption over its window and frame,
// active and taking input; in it the photo, an image with no name and no action, and the button
// named by its caption, focused, with its one action "click", each where it shows on the screen.
void ExpectForm1Tree(Form1Session& session) {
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

// A control's hint in the stored description is what a screen reader reads as its description;
// without one it has none.
TEST(StoredHints, AreTheControlsDescriptions) {
  headless::Configure({});
  TApplication app;
  app.Initialize();
  TForm form(nullptr);
  ReadComponent(R"(Hinted: THinted {
  Caption = 'Hinted'
  Hint = 'Shows a photograph'
  Image1: TImage {
    Width = 20
    Height = 20
    Hint = 'The photograph'
  }
  Button1: TButton {
    Left = 40
    Width = 75
    Height = 25
    Caption = '-->>'
  }
})",
                form, TPublishedMembers("THinted"));
  form.Show();
  const auto tree = headless::AccessibleTree();
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].description, "Shows a photograph");
  const headless::AccessibleNode* image = ChildOf(tree[0], ws::Role::Image);
  const headless::AccessibleNode* button = ChildOf(tree[0], ws::Role::PushButton);
  ASSERT_TRUE(image && button);
  EXPECT_EQ(image->description, "The photograph");
  EXPECT_EQ(button->description, "");
}

// ---- pressing the button

struct InputCase {
  const char* name;
  std::vector<Step> steps;
  int clicks;
  bool pressedAtEnd;
};
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

const std::vector<InputCase> kInputCases = {
    {"ClickInside", {Press(), Release()}, 1, false},
    {"ReleasedOutside", {Press(), Move(100, 10), Release(100, 10)}, 0, false},
    {"HeldAndDraggedOut", {Press(), Move(-5, 10)}, 0, false},
    {"DraggedOutAndBackIn", {Press(), Move(100, 10), Move(10, 10), Release()}, 1, false},
    {"HeldInside", {Press()}, 0, true},
    {"PressedBesideReleasedOver",
     {OnForm(EventType::ButtonDown, 240, 140), OnForm(EventType::ButtonUp, 260, 145)},
     0,
     false},
    {"RightButton", {Press(10, 10, 3), Release(10, 10, 3)}, 0, false},
    {"ReleaseWithoutPress", {Release()}, 0, false},
    {"Space", {KeyDown(Key::Space), KeyUp(Key::Space)}, 1, false},
    {"SpaceHeldRepeating",
     {KeyDown(Key::Space), KeyDown(Key::Space), KeyDown(Key::Space), KeyDown(Key::Space), KeyUp(Key::Space)},
     1,
     false},
    {"SpaceHeld", {KeyDown(Key::Space)}, 0, true},
    {"SpaceThenFocusLost", {KeyDown(Key::Space), ToForm(EventType::FocusLost)}, 0, false},
    {"SpaceThenFocusAwayAndBack",
     {KeyDown(Key::Space), ToForm(EventType::FocusLost), ToForm(EventType::FocusGained), KeyUp(Key::Space)},
     0,
     false},
    {"Enter", {KeyDown(Key::Return), KeyUp(Key::Return)}, 1, false},
    {"ShiftEnter", {KeyDown(Key::Return, ws::ShiftDown), KeyUp(Key::Return, ws::ShiftDown)}, 0, false},
    {"CtrlEnter", {KeyDown(Key::Return, ws::ControlDown), KeyUp(Key::Return, ws::ControlDown)}, 0, false},
    {"AltEnter", {KeyDown(Key::Return, ws::AltDown), KeyUp(Key::Return, ws::AltDown)}, 0, false},
    {"Escape", {KeyDown(Key::Escape), KeyUp(Key::Escape)}, 0, false},
};

class Form1InputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(Form1InputTest, ClicksAndDrawsAsTheSequenceSays) {
  const InputCase& c = GetParam();
  Form1Session session;
  const ClientImage expected = session.Expected(c.clicks > 0);
  for (const Step& step : c.steps) session.Post(step);
  session.Drain();
  EXPECT_EQ(session.Clicks(), c.clicks);
  EXPECT_EQ(session.Mismatches(expected), 0)
      << (c.clicks > 0 ? "not the photo with its rendition" : "not the photo alone");
  EXPECT_EQ(session.ButtonDrawnPressed(), c.pressedAtEnd);
  EXPECT_FALSE(session.App().Terminated());
}

INSTANTIATE_TEST_SUITE_P(Sequences, Form1InputTest, ::testing::ValuesIn(kInputCases), ByName());
;

// A change of the focus redraws only the button's rings and dots: what it leaves must be what
// drawing the whole button in that state gives.
struct FocusCase {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class Form1FocusDrawTest : public ::testing::TestWithParam<FocusCase> {};

TEST_P(Form1FocusDrawTest, TheButtonLooksAsWhenDrawnWhole) {
  Form1Session session;
  for (const Step& step : GetParam().steps) session.Post(step);
  session.Drain();
  ws::Window& button = session.ButtonWindow();
  std::vector<std::uint32_t> after;
  for (int y = 0; y < button.ClientHeight(); ++y)
    for (int x = 0; x < button.ClientWidth(); ++x) after.push_back(headless::Pixel(button, x, y));
  headless::Post(button, Of(EventType::Paint));
  session.Drain();
  int differ = 0;
  std::size_t i = 0;
  for (int y = 0; y < button.ClientHeight(); ++y)
    for (int x = 0; x < button.ClientWidth(); ++x, ++i) differ += headless::Pixel(button, x, y) != after[i];
  EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Form1FocusDrawTest,
    ::testing::Values(FocusCase{"Lost", {ToForm(EventType::FocusLost)}},
                      FocusCase{"LostAndRegained",
                                {ToForm(EventType::FocusLost), ToForm(EventType::FocusGained)}},
                      FocusCase{"LostWhileSpaceHeld", {KeyDown(Key::Space), ToForm(EventType::FocusLost)}},
                      FocusCase{"LostWhileMouseHeld", {Press(), ToForm(EventType::FocusLost)}}),
    ByName());

// ---- what a screen reader asks and is told

// A press through the button's action, as a screen reader asks for it: nothing runs inside the
// request; the loop clicks the button as the mouse does, in order with the events queued before
// and after it, so a repaint queued after the action wipes its rendition and one before does not.
struct ActionCase {
  const char* name;
  bool repaintFirst;
};
void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.name; }

class Form1ActionTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(Form1ActionTest, TheButtonsActionClicksItFromTheLoop) {
  Form1Session session;
  ws::Event repaint = Of(EventType::Paint);
  repaint.area = {0, 0, session.FormWindow().ClientWidth(), session.FormWindow().ClientHeight()};
  if (GetParam().repaintFirst) headless::Post(session.FormWindow(), repaint);
  ASSERT_TRUE(headless::RequestAction(ws::Role::PushButton, "-->>", 0));
  EXPECT_EQ(session.Clicks(), 0) << "the action ran inside the request";
  if (!GetParam().repaintFirst) headless::Post(session.FormWindow(), repaint);
  session.Drain();
  EXPECT_EQ(session.Clicks(), 1);
  EXPECT_EQ(session.Mismatches(session.Expected(GetParam().repaintFirst)), 0);
  EXPECT_FALSE(headless::RequestAction(ws::Role::PushButton, "-->>", 1)) << "the button has one action";
  EXPECT_FALSE(headless::RequestAction(ws::Role::Image, "", 0)) << "the photo has none";
}

INSTANTIATE_TEST_SUITE_P(Order, Form1ActionTest,
                         ::testing::Values(ActionCase{"AfterARepaint", true},
                                           ActionCase{"BeforeARepaint", false}),
                         ByName());
;

// What a screen reader is told as the window opens, loses the focus and gets it back: the frame
// shown, then activated before its button's focus is told; deactivated before the button's loss
// of it; each real change once. Changes of names and bounds, which the form makes as it loads, are left out.
TEST(Form1AccessibleEvents, TheFrameIsActivatedBeforeItsButtonIsFocused) {
  Form1Session session;
  using Change = ws::AccessibleChange;
  const auto told = [] {
    std::vector<std::string> out;
    for (const headless::AccessibleEvent& e : headless::TakeAccessibleEvents()) {
      if (e.change == Change::BoundsChanged || e.change == Change::NameChanged) continue;
      const char* change = e.change == Change::Shown         ? "shown"
                           : e.change == Change::Activated   ? "activated"
                           : e.change == Change::Deactivated ? "deactivated"
                                                             : "focus";
      out.push_back(std::string(change) + " " + e.name + ((e.states & ws::StateFocused) ? " focused" : "") +
                    ((e.states & ws::StateActive) ? " active" : ""));
    }
    return out;
  };
  EXPECT_EQ(told(),
            (std::vector<std::string>{"shown Form1", "activated Form1 active", "focus -->> focused"}));
  session.Post(ToForm(EventType::FocusLost));
  session.Drain();
  EXPECT_EQ(told(), (std::vector<std::string>{"deactivated Form1", "focus -->>"}));
  session.Post(ToForm(EventType::FocusGained));
  session.Drain();
  EXPECT_EQ(told(), (std::vector<std::string>{"activated Form1 active", "focus -->> focused"}));
  // The system may say it twice (the window activated, then given the focus): told once.
  session.Post(ToForm(EventType::FocusGained));
  session.Drain();
  EXPECT_EQ(told(), std::vector<std::string>{});
}

// ---- the error box of a failed press

// How the OK button's action, as a screen reader asks for it, takes part.
enum class OkAction {
  None,
  Instead,  // asked for in place of any event
  Behind,   // asked for behind the events, which dismiss the box first: the action goes with it
};

struct Dismissal {
  const char* name;
  std::vector<ws::Event> events;
  bool windowManager;
  OkAction ok = OkAction::None;
};
void PrintTo(const Dismissal& d, std::ostream* out) { *out << d.name; }

ws::Event BoxKey(EventType type, Key key) {
  ws::Event event = Of(type);
  event.key = key;
  return event;
}

const std::vector<Dismissal> kDismissals = {
    {"EnterUnderAManager",
     {BoxKey(EventType::KeyDown, Key::Return), BoxKey(EventType::KeyUp, Key::Return)},
     true},
    {"SpaceWithoutAManager",
     {BoxKey(EventType::KeyDown, Key::Space), BoxKey(EventType::KeyUp, Key::Space)},
     false},
    {"EscapeUnderAManager", {BoxKey(EventType::KeyDown, Key::Escape)}, true},
    {"CloseBoxWithoutAManager", {Of(EventType::CloseRequest)}, false},
    {"OkThroughItsAction", {}, true, OkAction::Instead},
    {"EnterWithOkActionQueuedBehind",
     {BoxKey(EventType::KeyDown, Key::Return), BoxKey(EventType::KeyUp, Key::Return)},
     true,
     OkAction::Behind},
};

// What the user may try on Form1 while the box is up: none of it may reach the form.
const std::vector<Step> kEverythingOnForm1 = {
    Press(),
    Release(),
    KeyDown(Key::Space),
    KeyUp(Key::Space),
    KeyDown(Key::Return),
    KeyDown(Key::F4, ws::AltDown),
    ToForm(EventType::CloseRequest),
};

class Form1ErrorBoxTest : public ::testing::TestWithParam<Dismissal> {};

TEST_P(Form1ErrorBoxTest, TheFormTakesNoInputUntilTheBoxIsDismissed) {
  headless::Options options;
  options.windowManager = GetParam().windowManager;
  Form1Session session(options);
  const ClientImage unpressed = session.Expected(false);
  const ClientImage pressed = session.Expected(true);

  // The box's loop runs inside the failed press; the test acts whenever it waits.
  int stage = 0, clicks_while_up = -1;
  ws::Window* box = nullptr;
  std::vector<headless::AccessibleNode> tree;
  TRect box_outer, box_client;
  bool box_told_shown = false;
  std::vector<std::string> told_as_box_opened;
  headless::TakeAccessibleEvents();
  headless::SetIdle([&] {
    switch (stage++) {
      case 0:
        box = headless::FindTopLevel(session.Title());
        if (!box) return;
        tree = headless::AccessibleTree();
        box_outer = headless::OuterRect(*box);
        box_client = ClientOnScreen(*box, options);
        for (const headless::AccessibleEvent& e : headless::TakeAccessibleEvents()) {
          box_told_shown |= e.change == ws::AccessibleChange::Shown && e.role == ws::Role::Alert;
          if (e.change == ws::AccessibleChange::StatesChanged && !box_told_shown)
            told_as_box_opened.push_back(e.name + ((e.states & ws::StateEnabled) ? " enabled" : ""));
        }
        for (const Step& step : kEverythingOnForm1) session.Post(step);
        EXPECT_TRUE(headless::RequestAction(ws::Role::PushButton, "-->>", 0));
        break;
      case 1:
        clicks_while_up = session.Clicks();
        for (const ws::Event& event : GetParam().events) headless::Post(*box, event);
        if (GetParam().ok != OkAction::None) {
          EXPECT_TRUE(headless::RequestAction(ws::Role::PushButton, "OK", 0));
        }
        break;
      default:
        break;
    }
  });
  {
    RefuseNextPixelStore refuse;
    ::testing::internal::CaptureStderr();
    session.Click();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), session.Title() + ": Out of memory.\n");
  }
  headless::SetIdle(nullptr);
  std::vector<std::string> told_as_box_closed;
  for (const headless::AccessibleEvent& e : headless::TakeAccessibleEvents())
    if (e.change == ws::AccessibleChange::StatesChanged)
      told_as_box_closed.push_back(e.name + ((e.states & ws::StateEnabled) ? " enabled" : ""));

  ASSERT_NE(box, nullptr) << "no error box";
  // The form and what is in it take no input while the box is up, and a screen reader is told
  // as it opens and as it closes.
  EXPECT_EQ(told_as_box_opened, (std::vector<std::string>{"Form1", "", "-->>"}));
  EXPECT_EQ(told_as_box_closed, (std::vector<std::string>{"Form1 enabled", " enabled", "-->> enabled"}));
  // The box as a screen reader found it: an alert named as the box is captioned over its window,
  // with its text and its focused OK button inside its client area; the form beneath takes no
  // input and is not active.
  EXPECT_TRUE(box_told_shown);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].name, "Form1");
  EXPECT_EQ(tree[0].states, kOnScreen | ws::StateResizable);
  const headless::AccessibleNode& alert = tree[1];
  EXPECT_EQ(alert.role, ws::Role::Alert);
  EXPECT_EQ(alert.name, session.Title());
  EXPECT_EQ(Edges(alert.extents), Edges(box_outer));
  EXPECT_EQ(alert.states, kOnScreen | ws::StateEnabled | ws::StateActive);
  ASSERT_EQ(alert.children.size(), 3u);
  const headless::AccessibleNode* icon = ChildOf(alert, ws::Role::Image);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->name, "Error");
  EXPECT_EQ(Edges(icon->extents), Edges(Moved({12, 12, 44, 44}, box_client.Left, box_client.Top)));
  const headless::AccessibleNode* text = ChildOf(alert, ws::Role::Label);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->name, "Out of memory.");
  const headless::AccessibleNode* ok = ChildOf(alert, ws::Role::PushButton);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->name, "OK");
  EXPECT_EQ(ok->states, kOnScreen | ws::StateEnabled | ws::StateFocusable | ws::StateFocused);
  EXPECT_EQ(ok->actions, std::vector<std::string>{"click"});
  for (const headless::AccessibleNode* inside : {text, ok}) {
    EXPECT_FALSE(inside->extents.Empty()) << inside->name;
    EXPECT_EQ(Edges(inside->extents.Intersect(box_client)), Edges(inside->extents)) << inside->name;
  }

  EXPECT_EQ(clicks_while_up, 1) << "clicks while the box was up, only the press that failed (-1: the box "
                                   "went before it was dismissed)";
  EXPECT_FALSE(session.App().Terminated());
  EXPECT_EQ(headless::FindTopLevel(session.Title()), nullptr) << "the box is still up";
  EXPECT_EQ(session.Mismatches(unpressed), 0);
  EXPECT_EQ(headless::Focus(), &session.FormWindow());
  // Once it is gone, the form answers again.
  session.Click();
  EXPECT_EQ(session.Clicks(), 2);
  EXPECT_EQ(session.Mismatches(pressed), 0);
}

INSTANTIATE_TEST_SUITE_P(Means, Form1ErrorBoxTest, ::testing::ValuesIn(kDismissals), ByName());
;

// ---- the error box's text

// What an error box shows: its place on the screen and its own pixels (the OK button is a
// window of its own and not among them).
struct BoxPicture {
  TRect outer;
  std::vector<std::uint32_t> pixels;
};

// Runs show, which is to put up an error box captioned title, and takes a picture of the box
// while it is up; Enter dismisses it.
BoxPicture PictureOfBox(const std::string& title, const std::function<void()>& show) {
  BoxPicture picture;
  bool taken = false;
  headless::SetIdle([&] {
    ws::Window* box = headless::FindTopLevel(title);
    if (!box || taken) return;
    taken = true;
    picture.outer = headless::OuterRect(*box);
    for (int y = 0; y < box->ClientHeight(); ++y)
      for (int x = 0; x < box->ClientWidth(); ++x) picture.pixels.push_back(headless::Pixel(*box, x, y));
    headless::Post(*box, BoxKey(EventType::KeyDown, Key::Return));
    headless::Post(*box, BoxKey(EventType::KeyUp, Key::Return));
  });
  show();
  headless::SetIdle(nullptr);
  EXPECT_TRUE(taken) << "no error box";
  return picture;
}

struct MessageCase {
  const char* name;
  const char* message;  // what the failed press says
  const char* shown;    // what the user reads, in the box and on standard error
};
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

// A full stop ends a message unless it ends in a character that sorts before or at it.
const std::vector<MessageCase> kMessages = {
    {"FullStop", "Bitmap is empty.", "Bitmap is empty."},
    {"Quote", "Unknown picture class 'TPngImage'", "Unknown picture class 'TPngImage'"},
    {"ExclamationMark", "Stop!", "Stop!"},
    {"Letter", "Out of memory", "Out of memory."},
    {"NonAsciiLetter", "Fichier abîmé", "Fichier abîmé."},
    {"Empty", "", ""},
};

class Form1ErrorTextTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Form1ErrorTextTest, TheBoxAndStandardErrorSayTheMessageWithItsFullStop) {
  const MessageCase& c = GetParam();
  Form1Session session;
  Form1->Button1->OnClick = [&](TObject*) { throw Exception(c.message); };
  ::testing::internal::CaptureStderr();
  const BoxPicture failed = PictureOfBox(session.Title(), [&] { session.Click(); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), session.Title() + ": " + c.shown + "\n");

  // The box made for the text itself, which it shows as it is given.
  const BoxPicture wanted =
      PictureOfBox(session.Title(), [&] { ErrorMessageBox(session.Title(), c.shown, Form1); });
  EXPECT_EQ(Edges(failed.outer), Edges(wanted.outer));
  EXPECT_TRUE(failed.pixels == wanted.pixels) << "the box does not show \"" << c.shown << "\"";
  EXPECT_FALSE(session.App().Terminated());
}

INSTANTIATE_TEST_SUITE_P(Messages, Form1ErrorTextTest, ::testing::ValuesIn(kMessages), ByName());
;

// ---- closing

struct CloseCase {
  const char* name;
  Step step;
  bool closes;
};
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class Form1CloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(Form1CloseTest, ClosingTheMainFormEndsTheApplication) {
  Form1Session session;
  session.Post(GetParam().step);
  session.Drain();
  EXPECT_EQ(session.App().Terminated(), GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Means, Form1CloseTest,
                         ::testing::Values(CloseCase{"CloseBox", ToForm(EventType::CloseRequest), true},
                                           CloseCase{"AltF4", KeyDown(Key::F4, ws::AltDown), true},
                                           CloseCase{"F4Alone", KeyDown(Key::F4), false},
                                           CloseCase{"Escape", KeyDown(Key::Escape), false}),
                         ByName());
;

// Run shows the main form, with the focus, and returns once it is closed.
TEST(Form1Run, ShowsTheFormAndEndsWhenItCloses) {
  Form1Session session({}, false);
  EXPECT_EQ(headless::ApplicationName(), session.Title());
  EXPECT_FALSE(headless::Viewable(session.FormWindow()));
  bool shown = false;
  int idle_calls = 0;
  headless::SetIdle([&] {
    if (++idle_calls > 1) return;
    shown = headless::Viewable(session.FormWindow()) && headless::Focus() == &session.FormWindow();
    session.Post(ToForm(EventType::CloseRequest));
  });
  session.App().Run();
  EXPECT_TRUE(shown);
  EXPECT_EQ(idle_calls, 1);
  EXPECT_EQ(headless::Current(), nullptr) << "the display outlived the application's run";
}

// ---- repainting

struct RepaintCase {
  const char* name;
  TRect area;
  bool renditionStays;  // whether the area misses the rendition, whose node then stays
};
void PrintTo(const RepaintCase& c, std::ostream* out) { *out << c.name; }

class Form1RepaintTest : public ::testing::TestWithParam<RepaintCase> {};

// The pictures among the frame's children, as a screen reader finds them.
std::vector<headless::AccessibleNode> ImagesOfForm1() {
  std::vector<headless::AccessibleNode> images;
  const auto tree = headless::AccessibleTree();
  for (const headless::AccessibleNode& child : tree.at(0).children)
    if (child.role == ws::Role::Image) images.push_back(child);
  return images;
}

// Nothing of a press is kept: a repaint brings back the background where it was asked for, and
// leaves the rest as it was. A screen reader finds the rendition as a second image where it is
// painted, from the press until a repaint takes any of it away.
TEST_P(Form1RepaintTest, ARepaintAfterAPressShowsTheBackgroundAgain) {
  Form1Session session;
  const ClientImage unpressed = session.Expected(false);
  const ClientImage pressed = session.Expected(true);
  ASSERT_EQ(ImagesOfForm1().size(), 1u);
  session.Click();
  ASSERT_EQ(session.Mismatches(pressed), 0);
  const TRect client = ClientOnScreen(session.FormWindow(), session.Options());
  const auto images = ImagesOfForm1();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1].name, "");
  EXPECT_EQ(Edges(images[1].extents), Edges(Moved({340, 0, 580, 320}, client.Left, client.Top)));
  EXPECT_EQ(images[1].states, kOnScreen | ws::StateEnabled);
  EXPECT_TRUE(images[1].actions.empty());
  const TRect area = GetParam().area;
  ws::Event paint = Of(EventType::Paint);
  paint.area = area;
  headless::Post(session.FormWindow(), paint);
  session.Drain();
  EXPECT_EQ(session.Mismatches([&](int x, int y) {
    const bool repainted = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
    return (repainted ? unpressed : pressed).Pixel(x, y);
  }),
            0);
  EXPECT_EQ(ImagesOfForm1().size(), GetParam().renditionStays ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Areas, Form1RepaintTest,
                         ::testing::Values(RepaintCase{"WholeClientArea", {0, 0, 610, 321}, false},
                                           RepaintCase{"InsideTheRendition", {400, 100, 500, 200}, false},
                                           RepaintCase{
                                               "AcrossPhotoButtonAndRendition", {200, 50, 420, 180}, false},
                                           RepaintCase{"OneCornerPixel", {579, 319, 580, 320}, false},
                                           RepaintCase{"PhotoAndButtonOnly", {0, 0, 340, 321}, true},
                                           RepaintCase{"RightOfTheRendition", {580, 0, 610, 321}, true}),
                         ByName());

// What is drawn on the form's canvas and what becomes of its node: drawn again exactly there, the
// same node, told once; drawn over a control, part of the control; any of it filled, gone.
TEST(Form1DrawnPictures, APictureIsAnImageUntilAnyOfItIsPaintedOver) {
  Form1Session session;
  const auto added = [] {
    int count = 0;
    for (const headless::AccessibleEvent& e : headless::TakeAccessibleEvents())
      count += e.change == ws::AccessibleChange::ChildAdded && e.role == ws::Role::Image;
    return count;
  };
  added();
  session.Click();
  session.Click();
  EXPECT_EQ(ImagesOfForm1().size(), 2u);
  EXPECT_EQ(added(), 1) << "a second press where the first painted is the same picture";

  TBitmap small;
  small.SetSize(10, 10);
  Form1->Canvas().Draw(100, 100, &small);  // on the photo
  EXPECT_EQ(ImagesOfForm1().size(), 2u);
  EXPECT_EQ(added(), 0);
  Form1->Canvas().Draw(590, 0, &small);  // beside the rendition
  EXPECT_EQ(ImagesOfForm1().size(), 3u);
  TBitmap larger;
  larger.SetSize(20, 20);
  Form1->Canvas().Draw(575, 5, &larger);  // over the edge of each
  EXPECT_EQ(ImagesOfForm1().size(), 2u) << "the two it covered are gone, and it is one";
  Form1->Canvas().FillRect({0, 0, 600, 340}, clBtnFace);
  EXPECT_EQ(ImagesOfForm1().size(), 1u) << "only the photo's control";
};

// ---- the layout at other text heights

class Form1ScaleTest : public ::testing::TestWithParam<int> {};

// The stored layout is for text 13 pixels high: where the screen's text measures more, the
// button and the client area grow with it, and the photo keeps its size. Where it measures less
// the stored layout holds, so that the button stays off the photo and the rendition's place
// inside the window.
TEST_P(Form1ScaleTest, TheLayoutGrowsWithTheTextNeverShrinksAndThePhotoKeepsItsSize) {
  headless::Options options;
  options.ppi = GetParam();
  Form1Session session(options);
  const int h = Form1->Font().TextHeight("0");
  if (options.ppi == 96)
    EXPECT_EQ(h, 13);
  else if (options.ppi < 96)
    EXPECT_LT(h, 13);
  else
    EXPECT_GT(h, 13);
  const int layout = std::max(h, 13);

  const TRect button = headless::OuterRect(session.ButtonWindow());
  EXPECT_EQ(button.Left, MulDiv(248, layout, 13));
  EXPECT_EQ(button.Top, MulDiv(136, layout, 13));
  EXPECT_EQ(session.ButtonWindow().ClientWidth(), MulDiv(75, layout, 13));
  EXPECT_EQ(session.ButtonWindow().ClientHeight(), MulDiv(25, layout, 13));
  const ws::FrameExtents frame = options.frame;
  EXPECT_EQ(session.FormWindow().ClientWidth(), (618 - frame.left - frame.right) * layout / 13);
  EXPECT_EQ(session.FormWindow().ClientHeight(), (348 - frame.top - frame.bottom) * layout / 13);
  EXPECT_LE(button.Right, session.FormWindow().ClientWidth());
  EXPECT_LE(button.Bottom, session.FormWindow().ClientHeight());
  EXPECT_EQ(Form1->Image1->Width(), 240);
  EXPECT_EQ(Form1->Image1->Height(), 320);
  EXPECT_EQ(session.Mismatches(session.Expected(false)), 0);
  ExpectForm1Tree(session);

  // The whole face takes clicks: its bottom-right corner too.
  const ClientImage pressed = session.Expected(true);
  session.Post(Press(button.Width() - 1, button.Height() - 1));
  session.Post(Release(button.Width() - 1, button.Height() - 1));
  session.Drain();
  EXPECT_EQ(session.Clicks(), 1);
  EXPECT_EQ(session.Mismatches(pressed), 0);
}

INSTANTIATE_TEST_SUITE_P(PixelsPerInch, Form1ScaleTest, ::testing::Values(72, 96, 120, 144),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return std::to_string(row.param) + "dpi";
                         });

// Moved to a monitor of other pixels per inch, the form lays itself out as it would have started
// there: the font made for the new pixels per inch, the layout scaled by its measured height from
// the stored one (and never shrunk), the frame's corner where the system suggests but the size
// the layout gives; the photo keeps its size and a press paints at the rendition's fixed place.
// And back: the stored layout again, exactly. The accessible tree follows each change.
TEST(Form1DpiChangeTest, TheFormRescalesFromItsStoredLayoutEachWay) {
  Form1Session session;
  struct Change {
    int dpi;
    TRect suggested;  // what the system suggests: the old outer size by the ratio of the dpis
  };
  const ws::FrameExtents frame = headless::Options{}.frame;
  for (const Change& change :
       {Change{144, {100, 50, 100 + 927, 50 + 522}}, Change{72, {10, 20, 10 + 464, 20 + 261}},
        Change{96, {301, 225, 301 + 618, 225 + 348}}}) {
    SCOPED_TRACE(change.dpi);
    ws::Event event;
    event.type = EventType::DpiChange;
    event.dpi = change.dpi;
    event.area = change.suggested;
    headless::Post(session.FormWindow(), event);
    session.Drain();

    EXPECT_EQ(Form1->Font().Height(), MulDiv(-11, change.dpi, 96));
    const int h = Form1->Font().TextHeight("0");
    const int layout = std::max(h, 13);
    const TRect button = headless::OuterRect(session.ButtonWindow());
    EXPECT_EQ(Edges(button), Edges(TRect{MulDiv(248, layout, 13), MulDiv(136, layout, 13),
                                         MulDiv(248, layout, 13) + MulDiv(75, layout, 13),
                                         MulDiv(136, layout, 13) + MulDiv(25, layout, 13)}));
    EXPECT_EQ(session.ButtonWindow().ClientWidth(), button.Width());
    const int width = (618 - frame.left - frame.right) * layout / 13;
    const int height = (348 - frame.top - frame.bottom) * layout / 13;
    EXPECT_EQ(session.FormWindow().ClientWidth(), width);
    EXPECT_EQ(session.FormWindow().ClientHeight(), height);
    const TRect outer = headless::OuterRect(session.FormWindow());
    EXPECT_EQ(Edges(outer), Edges(TRect{change.suggested.Left, change.suggested.Top,
                                        change.suggested.Left + frame.left + width + frame.right,
                                        change.suggested.Top + frame.top + height + frame.bottom}));
    EXPECT_EQ(Edges(Form1->Image1->BoundsRect()), Edges(TRect{0, 0, 240, 320}));
    EXPECT_EQ(session.Mismatches(session.Expected(false)), 0);
    ExpectForm1Tree(session);
    const int clicks = session.Clicks();
    session.Click();
    EXPECT_EQ(session.Clicks(), clicks + 1);
    EXPECT_EQ(session.Mismatches(session.Expected(true)), 0);
  }
}

}  // namespace
}  // namespace gv
