// The program as a screen reader's client finds it on the accessibility bus: its tree with
// roles, names and extents, the button's action, the events of the focus, the error box, and
// answers that keep coming while key presses keep painting. One program per configuration.
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <regex>
#include <thread>

#include "tests/atspi/client.h"
#include "tests/atspi/focus.h"
#include "tests/atspi/session.h"
#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name
using atspi::Node;
using atspi::Role;
using atspi::State;

// How long the program may take to join the bus: it asks whether anyone listens only once the
// window has painted, then loads the bridge.
constexpr Millis kJoinTimeout = 20000ms;
// Presses while the queries stream.
constexpr int kPresses = 12;

bool IsEvent(const atspi::EventLog::Event& e, const std::string& type, Role role, const std::string& name) {
  return e.type.starts_with(type) && e.role == role && e.name == name;
}

struct Config {
  const char* name;
  bool window_manager;
  int dpi;
  // Whether assistive technology is turned on only after the window shows: a screen reader
  // started while the program runs.
  bool late;
};

class Accessible : public ProgramTest, public testing::WithParamInterface<Config> {
 protected:
  void SetUp() override {
    const Config& c = GetParam();
    bus_ = std::make_unique<A11yBus>();
    events_ = std::make_unique<atspi::EventLog>(
        std::vector<std::string>{"window:activate", "window:deactivate", "object:state-changed:focused",
                                 "focus:", "object:children-changed"});
    if (!c.late) bus_->Enable();
    Launch({.depth = 24, .window_manager = c.window_manager, .dpi = c.dpi});
    if (HasFatalFailure()) return;
    if (c.late) bus_->Enable();
    app_ = atspi::WaitForApplication(program_->Pid(), kJoinTimeout);
    ASSERT_TRUE(app_) << "grayview never joined the accessibility bus; launcher: " << bus_->Log();
  }

  void TearDown() override {
    if (HasFailure() && events_) std::cerr << "events:\n" << events_->Describe();
    ProgramTest::TearDown();
    events_.reset();
    bus_.reset();
  }

  // The rendition's place, less where a button grown at a higher dpi lies over it.
  std::function<bool(int, int)> UnderButton() const {
    const Rect b = Button();
    return [b](int x, int y) { return b.Contains(kRenditionRect.x + x, kRenditionRect.y + y); };
  }
  testing::AssertionResult Rendition() const {
    return WaitForPixels(kRenditionRect, PhotoGray(), UnderButton());
  }
  testing::AssertionResult Background() const {
    return WaitForPixels(kRenditionRect, Picture(kRenditionRect.width, kRenditionRect.height, kBtnFace),
                         UnderButton());
  }

  // The frame, the image and the button by role and name, where the window shows them.
  void CheckTree() {
    EXPECT_EQ(app_.Name(), "grayview");
    EXPECT_EQ(app_.GetRole(), Role::Application);
    frame_ = app_.Find(Role::Frame, "Form1");
    ASSERT_TRUE(frame_) << "no frame \"Form1\"; the tree:\n" << app_.Dump();
    image_ = frame_.FindRole(Role::Icon);
    button_ = frame_.Find(Role::PushButton, "-->>");
    ASSERT_TRUE(image_) << "no image in the frame; the tree:\n" << app_.Dump();
    ASSERT_TRUE(button_) << "no push button \"-->>\" in the frame; the tree:\n" << app_.Dump();
    std::cout << "[ figure   ] " << GetParam().name << ", the tree:\n" << app_.Dump() << std::flush;

    // The frame as the user sees it: with the manager's decorations where it has any.
    const Rect client = x_->ClientRect(form_);
    EXPECT_EQ(frame_.Extents(), x_->HasWindowManager() ? x_->OuterRect(form_) : client);
    EXPECT_EQ(image_.Extents(),
              (Rect{client.x + kPhotoRect.x, client.y + kPhotoRect.y, kPhotoRect.width, kPhotoRect.height}));
    const Rect b = Button();
    EXPECT_EQ(button_.Extents(), (Rect{client.x + b.x, client.y + b.y, b.width, b.height}));

    for (const State s : {State::Enabled, State::Sensitive, State::Focusable, State::Showing, State::Visible})
      EXPECT_TRUE(button_.Has(s)) << "state " << static_cast<int>(s);
    EXPECT_EQ(button_.Actions(), std::vector<std::string>{"click"});
    EXPECT_EQ(button_.ActionDescription("click"), "Clicks the button");
    EXPECT_TRUE(frame_.Has(State::Resizable));
    EXPECT_EQ(frame_.Attributes(),
              (std::map<std::string, std::string>{{"toolkit", "grayview"}, {"window-type", "normal"}}));
    EXPECT_EQ(button_.Attributes(), (std::map<std::string, std::string>{{"toolkit", "grayview"}}));
    CheckImage(image_,
               {client.x + kPhotoRect.x, client.y + kPhotoRect.y, kPhotoRect.width, kPhotoRect.height});
  }

  // A picture as toolkits give one: an icon with the Image interface telling its place and size,
  // and no description where nothing says what it is; no Action interface, as it has no action.
  static void CheckImage(const Node& image, const Rect& where) {
    EXPECT_EQ(image.Name(), "");
    EXPECT_EQ(image.Extents(), where);
    const auto interfaces = image.Interfaces();
    EXPECT_NE(std::find(interfaces.begin(), interfaces.end(), "Image"), interfaces.end());
    EXPECT_EQ(std::find(interfaces.begin(), interfaces.end(), "Action"), interfaces.end());
    const auto info = image.Image();
    ASSERT_TRUE(info) << "no Image interface";
    EXPECT_EQ(info->description, "");
    EXPECT_EQ((Rect{info->x, info->y, info->width, info->height}), where);
  }

  // The icons of the frame, photo first.
  std::vector<Node> Icons() const {
    std::vector<Node> icons;
    for (const Node& child : frame_.Children())
      if (child.GetRole() == Role::Icon) icons.push_back(child);
    return icons;
  }

  // Leaving the window and coming back: deactivate, then activate and the button's focus.
  void CheckFocus() {
    FocusSwitch focus(*x_);
    events_->Clear();
    ASSERT_TRUE(focus.Away());
    EXPECT_TRUE(events_->WaitFor([](const auto& e) {
      return IsEvent(e, "window:deactivate", Role::Frame, "Form1");
    })) << "no deactivate of the frame";
    EXPECT_TRUE(atspi::Pump([&] { return !frame_.Has(State::Active) && !button_.Has(State::Focused); }))
        << "the frame stays active or the button focused after the window lost the focus";

    events_->Clear();
    ASSERT_TRUE(focus.Back(form_));
    EXPECT_TRUE(events_->WaitFor([](const auto& e) {
      return IsEvent(e, "window:activate", Role::Frame, "Form1");
    })) << "no activate of the frame";
    EXPECT_TRUE(events_->WaitFor([](const auto& e) {
      return (IsEvent(e, "object:state-changed:focused", Role::PushButton, "-->>") && e.detail1 == 1) ||
             IsEvent(e, "focus:", Role::PushButton, "-->>");
    })) << "no focus event of the button";
    EXPECT_TRUE(atspi::Pump([&] { return frame_.Has(State::Active) && button_.Has(State::Focused); }))
        << "the frame not active or the button not focused";
  }

  // The button's action presses it as a click does; the rendition is a second icon of the frame,
  // where it is painted, from then until a repaint takes it away, and a reader is told of each.
  void CheckClick() {
    ASSERT_TRUE(Background());
    ASSERT_EQ(Icons().size(), 1u);
    events_->Clear();
    ASSERT_TRUE(button_.Do("click"));
    EXPECT_TRUE(Rendition());
    EXPECT_TRUE(WaitForPhoto());
    EXPECT_TRUE(events_->WaitFor([](const auto& e) {
      return e.type == "object:children-changed:add" && e.role == Role::Frame && e.child == Role::Icon &&
             e.detail1 == 2;
    })) << "no children-changed:add of the rendition at index 2";
    std::vector<Node> icons;
    EXPECT_TRUE(atspi::Pump([&] { return (icons = Icons()).size() == 2; })) << app_.Dump();
    const Rect client = x_->ClientRect(form_);
    if (icons.size() == 2)
      CheckImage(icons[1], {client.x + kRenditionRect.x, client.y + kRenditionRect.y, kRenditionRect.width,
                            kRenditionRect.height});

    events_->Clear();
    x_->ExposeArea(form_, {kRenditionRect.x + 100, kRenditionRect.y + 100, 10, 10});
    EXPECT_TRUE(events_->WaitFor([](const auto& e) {
      return e.type == "object:children-changed:remove" && e.role == Role::Frame && e.child == Role::Icon &&
             e.detail1 == 2;
    })) << "no children-changed:remove of the rendition at index 2";
    EXPECT_TRUE(atspi::Pump([&] { return Icons().size() == 1; })) << app_.Dump();

    // Minimised, the window shows nothing, and the rendition's node goes as it leaves the screen:
    // no exposure comes while it is off it, so a reader never finds the node once the window is
    // back, however soon it asks. The restore's repaint takes nothing more.
    if (!x_->HasWindowManager()) return;
    ASSERT_TRUE(button_.Do("click"));
    ASSERT_TRUE(Rendition());
    EXPECT_TRUE(atspi::Pump([&] { return Icons().size() == 2; })) << app_.Dump();
    events_->Clear();
    Minimise(*x_, form_);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(events_->WaitFor([](const auto& e) {
      return e.type == "object:children-changed:remove" && e.role == Role::Frame && e.child == Role::Icon;
    })) << "no children-changed:remove of the rendition while the window is minimised";
    EXPECT_TRUE(atspi::Pump([&] { return Icons().size() == 1; })) << app_.Dump();
    Restore(*x_, form_);
    EXPECT_TRUE(Background());
    EXPECT_EQ(Icons().size(), 1u) << app_.Dump();
  }

  // A client asking all the time while the keys press: every press paints its rendition and
  // every query has its right answer.
  void CheckQueriesWhilePressing() {
    const auto image = image_.Extents(), button = button_.Extents();
    ASSERT_TRUE(image && button);
    std::atomic<bool> stop = false;
    long answered = 0, wrong = 0;
    Millis slowest{0};
    std::thread client([&] {
      while (!stop) {
        const auto start = std::chrono::steady_clock::now();
        const bool right = image_.Extents() == image && button_.Extents() == button &&
                           button_.Actions() == std::vector<std::string>{"click"};
        slowest =
            std::max(slowest, std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start));
        ++(right ? answered : wrong);
      }
    });
    int painted = 0;
    for (int i = 0; i < kPresses; ++i) {
      x_->ExposeArea(form_, kRenditionRect);
      if (!Background()) break;
      x_->Tap(XK_space);
      if (!Rendition()) break;
      ++painted;
    }
    stop = true;
    client.join();
    std::cout << "[ figure   ] " << GetParam().name << ": " << painted << " presses painted, " << answered
              << " rounds of queries answered, " << wrong << " wrong, the slowest " << slowest.count()
              << " ms" << std::endl;
    EXPECT_EQ(painted, kPresses);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(answered, 0);
  }

  std::unique_ptr<A11yBus> bus_;
  std::unique_ptr<atspi::EventLog> events_;
  Node app_, frame_, image_, button_;
};

TEST_P(Accessible, TreeFocusClickQueriesWhilePressingAndClose) {
  CheckTree();
  if (HasFatalFailure()) return;
  CheckFocus();
  if (HasFatalFailure()) return;
  CheckClick();
  if (HasFatalFailure()) return;
  CheckQueriesWhilePressing();
  // With the bridge loaded the program still ends cleanly when its window is closed.
  x_->SendDelete(form_);
  EXPECT_EQ(program_->Wait(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Atspi, Accessible,
                         testing::Values(Config{"NoWindowManager96dpi", false, 96, false},
                                         Config{"Openbox96dpi", true, 96, false},
                                         Config{"NoWindowManager144dpi", false, 144, false},
                                         Config{"Openbox144dpiTurnedOnLate", true, 144, true}),
                         CaseName<Config>);

// The box that tells why the picture cannot be shown is an alert with the message and its OK
// button, whose action dismisses it as a click does, and the program ends.
class AccessibleErrorBox : public ProgramTest {};

TEST_F(AccessibleErrorBox, AlertReadsMessageAndOkDismisses) {
  A11yBus bus;
  bus.Enable();
  StartServer({.depth = 24});
  program_ = x_->Launch(GV_BADHEADER_PROGRAM, "grayview_badheader");
  const XWindow box = x_->WaitForTopLevel("grayview_badheader");
  const Node app = atspi::WaitForApplication(program_->Pid(), kJoinTimeout);
  ASSERT_TRUE(app) << "the program never joined the accessibility bus; launcher: " << bus.Log();
  Node alert;
  ASSERT_TRUE(atspi::Pump([&] { return static_cast<bool>(alert = app.FindRole(Role::Alert)); }))
      << "no alert; the tree:\n"
      << app.Dump();
  std::cout << "[ figure   ] the error box:\n"
            << app.Dump() << "its text:\n"
            << alert.AllText() << std::flush;

  const int code = JpegHeaderError(GV_BADHEADER_JPG);
  EXPECT_TRUE(std::regex_search(alert.AllText(), std::regex("JPEG error #" + std::to_string(code) + "\\b")))
      << alert.AllText();
  const Node ok = alert.Find(Role::PushButton, "OK");
  ASSERT_TRUE(ok) << "no OK button; the tree:\n" << app.Dump();
  const Rect client = x_->ClientRect(box);
  EXPECT_EQ(alert.Extents(), client);
  const auto children = x_->Children(box);
  ASSERT_FALSE(children.empty());
  const Rect r = children.front().second;
  EXPECT_EQ(ok.Extents(), (Rect{client.x + r.x, client.y + r.y, r.width, r.height}));
  // The message's label lies in the box, above its button.
  const Node label = alert.FindRole(Role::Label);
  ASSERT_TRUE(label) << "no label; the tree:\n" << app.Dump();
  const auto text = label.Extents();
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->width > 0 && text->height > 0 && text->x >= client.x && text->y >= client.y &&
              text->x + text->width <= client.x + client.width && text->y + text->height <= client.y + r.y)
      << "the label at " << *text << " in the box at " << client << " with its button at " << r;

  ASSERT_TRUE(ok.Do("click"));
  EXPECT_EQ(program_->Wait(), std::optional<int>(1));
}

}  // namespace
}  // namespace gvtest
