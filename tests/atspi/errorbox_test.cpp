// The error box of a failed press, as a screen reader's client finds it while the window stays:
// a dialog to the window manager and in the tree, its icon an image named as the desktop names
// its error icon, the form beneath insensitive while it is up and told so as it opens and
// closes, and its going told from where it was.
#include <X11/keysym.h>

#include <algorithm>
#include <iostream>
#include <map>

#include "tests/atspi/client.h"
#include "tests/atspi/session.h"
#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using atspi::Node;
using atspi::Role;
using atspi::State;

constexpr Millis kJoinTimeout = 20000ms;

bool StateEvent(const atspi::EventLog::Event& e, const std::string& state, Role role, int value) {
  return e.type == "object:state-changed:" + state && e.role == role && e.detail1 == value;
}

struct Config {
  const char* name;
  Manager manager;
  // Whether the manager lets a dialog be minimised all the same: openbox offers it to every
  // dialog, a toolkit's too.
  bool minimisable;
};

class AccessibleFailedPress : public ProgramTest, public testing::WithParamInterface<Config> {};

TEST_P(AccessibleFailedPress, TheBoxIsADialogAndTheFormIsInsensitiveUntilItGoes) {
  A11yBus bus;
  bus.Enable();
  atspi::EventLog events({"object:state-changed:enabled", "object:state-changed:sensitive", "window:destroy",
                          "object:children-changed"});
  // Metacity's frame is taller than the layout was made for and hides the photo's last rows: the
  // test waits for the window, not for its pixels.
  StartServer({.depth = 24, .window_manager = true, .manager = GetParam().manager});
  program_ = x_->Launch(GV_NOMEM_PROGRAM, "grayview_nomem");
  form_ = x_->WaitForTopLevel("Form1");
  const Node app = atspi::WaitForApplication(program_->Pid(), kJoinTimeout);
  ASSERT_TRUE(app) << "the program never joined the accessibility bus; launcher: " << bus.Log();
  const Node frame = app.Find(Role::Frame, "Form1");
  ASSERT_TRUE(frame) << app.Dump();
  const Node button = frame.Find(Role::PushButton, "-->>");
  ASSERT_TRUE(button) << app.Dump();

  ASSERT_TRUE(ArmRefusal(*program_));
  FocusForm();
  x_->Tap(XK_space);
  const XWindow box = x_->WaitForTopLevel("grayview_nomem");
  Node alert;
  ASSERT_TRUE(atspi::Pump([&] { return static_cast<bool>(alert = app.FindRole(Role::Alert)); }))
      << app.Dump();
  std::cout << "[ figure   ] the tree with the box up:\n" << app.Dump() << std::flush;

  // To the window manager a dialog of the form, which it lets neither be maximised nor, but for
  // openbox, minimised.
  EXPECT_EQ(x_->CardinalProperty(box, "_NET_WM_WINDOW_TYPE"),
            std::vector<long>{static_cast<long>(x_->Intern("_NET_WM_WINDOW_TYPE_DIALOG"))});
  std::vector<long> allowed;
  EXPECT_TRUE(WaitUntil([&] {
    return !(allowed = x_->CardinalProperty(box, "_NET_WM_ALLOWED_ACTIONS")).empty();
  })) << "the manager set no allowed actions";
  const auto allows = [&](const char* action) {
    return std::count(allowed.begin(), allowed.end(), static_cast<long>(x_->Intern(action))) > 0;
  };
  EXPECT_FALSE(allows("_NET_WM_ACTION_MAXIMIZE_HORZ") || allows("_NET_WM_ACTION_MAXIMIZE_VERT"));
  EXPECT_EQ(allows("_NET_WM_ACTION_MINIMIZE"), GetParam().minimisable);
  EXPECT_EQ(alert.Attributes().at("window-type"), "dialog");
  EXPECT_FALSE(alert.Has(State::Resizable));

  // Its icon, where the box draws it.
  const Node icon = alert.FindRole(Role::Icon);
  ASSERT_TRUE(icon) << app.Dump();
  EXPECT_EQ(icon.Name(), "Error");
  const Rect client = x_->ClientRect(box);
  EXPECT_EQ(icon.Extents(), (Rect{client.x + 12, client.y + 12, 32, 32}));
  EXPECT_TRUE(icon.Image());

  // Beneath it, the form and its button take no input, and a reader was told.
  for (const Role role : {Role::Frame, Role::PushButton})
    for (const char* state : {"enabled", "sensitive"})
      EXPECT_TRUE(events.WaitFor([&](const auto& e) { return StateEvent(e, state, role, 0); }))
          << atspi::RoleName(role) << " not told it is no longer " << state;
  EXPECT_FALSE(frame.Has(State::Sensitive));
  EXPECT_FALSE(button.Has(State::Enabled));

  events.Clear();
  ASSERT_TRUE(DismissBox(*x_, GV_NOMEM_PROGRAM));
  for (const Role role : {Role::Frame, Role::PushButton})
    for (const char* state : {"enabled", "sensitive"})
      EXPECT_TRUE(events.WaitFor([&](const auto& e) { return StateEvent(e, state, role, 1); }))
          << atspi::RoleName(role) << " not told it is " << state << " again";
  // The box's going comes from the box as the tree had it: in the application, at its index.
  EXPECT_TRUE(events.WaitFor([](const auto& e) {
    return e.type == "window:destroy" && e.role == Role::Alert && e.application == Role::Application;
  })) << "no window:destroy from an alert that leads to the application";
  EXPECT_TRUE(events.WaitFor([](const auto& e) {
    return e.type == "object:children-changed:remove" && e.role == Role::Application && e.detail1 == 1;
  })) << "no children-changed:remove of the box at index 1";
  EXPECT_TRUE(frame.Has(State::Sensitive) && button.Has(State::Enabled));
  std::cout << "[ figure   ] the events as the box went:\n" << events.Describe() << std::flush;
  if (HasFailure()) std::cerr << "events:\n" << events.Describe();
}

INSTANTIATE_TEST_SUITE_P(Atspi, AccessibleFailedPress,
                         testing::Values(Config{"Openbox", Manager::Openbox, true},
                                         Config{"Metacity", Manager::Metacity, false}),
                         CaseName<Config>);

}  // namespace
}  // namespace gvtest
