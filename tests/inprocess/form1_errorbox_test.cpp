// The program's window, Form1, on the display in memory: the error box of a failed press: what the
// form takes while it is up, and its text.
#include <gtest/gtest.h>

#include "tests/inprocess/form1_session.h"

namespace gv {
namespace {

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

}  // namespace
}  // namespace gv
