// What a Windows screen reader is told of grayview.exe under Wine, through the system's own
// accessibility. The program answers nothing of its own: what a reader learns is what the
// system's proxies say of the form's window, of its BUTTON and of the message box. Wine's proxies
// give every one of these windows the client role and no default action, where Windows gives
// the button the push-button role and the action "Press"; the tests take either.
#include <regex>

#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

std::string Print(const std::vector<AccessibleNode>& tree) {
  std::string out;
  for (const AccessibleNode& n : tree) out += "\n" + testing::PrintToString(n);
  return out;
}

// The client objects of windows of this class, in the order of the walk.
std::vector<AccessibleNode> Clients(const std::vector<AccessibleNode>& tree, const std::string& class_name) {
  std::vector<AccessibleNode> found;
  for (const AccessibleNode& n : tree)
    if (n.kind == "client" && n.class_name == class_name) found.push_back(n);
  return found;
}

Rect ScreenRect(const Rect& r, const Point& origin) {
  return {origin.x + r.x, origin.y + r.y, r.width, r.height};
}

// A control as a reader meets it: shown, usable and one that takes the focus.
void ExpectUsable(const AccessibleNode& n) {
  ASSERT_TRUE(n.state) << n;
  EXPECT_EQ(*n.state & (kStateInvisible | kStateUnavailable), 0u) << n;
  EXPECT_NE(*n.state & kStateFocusable, 0u) << n;
}

// The button's role and action: the client role and none under Wine, the push-button role and
// "Press" on Windows.
void ExpectButton(const AccessibleNode& n) {
  ASSERT_TRUE(n.role) << n;
  if (*n.role == kRolePushButton) {
    EXPECT_EQ(n.default_action, std::optional<std::string>("Press")) << n;
  } else {
    EXPECT_EQ(*n.role, kRoleClient) << n;
  }
}

// The form as the system's accessibility shows it, at the screen's dpi: the form named by its
// caption over its client area, and in it one object, the button named by its caption, where
// Windows has the button, focused once the form is in the foreground. The photo has no window
// of its own, so there is no object for it. Then the button's default action, as a reader
// performs it: under Wine the proxy does not implement it; where it does, it presses the button.

class Access : public WineProgram, public testing::WithParamInterface<Config> {};

TEST_P(Access, FormAndButtonByNameWithWindowsExtents) {
  Launch(GetParam());
  WaitForForeground();
  const std::vector<AccessibleNode> tree = wine_->Accessible("Form1", Display());
  Figure("accessible_tree", Print(tree));

  const auto forms = Clients(tree, form_.class_name);
  ASSERT_EQ(forms.size(), 1u) << Print(tree);
  const AccessibleNode& form = forms.front();
  EXPECT_EQ(form.depth, 1) << "the client object beneath the window's own";
  EXPECT_EQ(form.name, std::optional<std::string>("Form1")) << form;
  EXPECT_EQ(form.location,
            std::optional<Rect>({form_.origin.x, form_.origin.y, form_.client_width, form_.client_height}))
      << form;
  EXPECT_EQ(form.children, std::optional<int>(1)) << "the button alone: " << form;

  const auto buttons = Clients(tree, "Button");
  ASSERT_EQ(buttons.size(), 1u) << Print(tree);
  const AccessibleNode& button = buttons.front();
  EXPECT_GT(button.depth, form.depth) << "the button lies in the form";
  EXPECT_EQ(button.name, std::optional<std::string>("-->>")) << button;
  EXPECT_EQ(button.location, std::optional<Rect>(ScreenRect(Button().rect, form_.origin))) << button;
  ExpectUsable(button);
  EXPECT_NE(button.state.value_or(0) & kStateFocused, 0u) << "the form's focus is its button: " << button;
  ExpectButton(button);

  const unsigned long pressed = wine_->DoDefaultAction("Form1", "Button", Display());
  char hresult[16];
  std::snprintf(hresult, sizeof hresult, "0x%08lx", pressed);
  Figure("button_default_action", hresult);
  if (pressed == 0) {
    EXPECT_TRUE(WaitForRendition()) << "the default action presses the button";
  } else {
    constexpr unsigned long kNotImplemented = 0x80004001;  // E_NOTIMPL
    EXPECT_EQ(pressed, kNotImplemented) << "a proxy with no action says so";
    EXPECT_TRUE(StaysBackgroundAtRendition()) << "an action that failed pressed";
  }
}

INSTANTIATE_TEST_SUITE_P(Wine, Access, testing::Values(kDesktop, kDpi192), CaseName<Config>);

// The error box a picture the decoder rejects opens, as a reader reads it: named by its caption,
// the program's name, with its message, and its one button, OK.

using AccessErrorBox = WineProgram;

TEST_F(AccessErrorBox, TextAndOkButton) {
  StartServers(kDesktop);
  const std::filesystem::path program = CopyAs(GV_WIN_BADHEADER_PROGRAM, wine_->Path(), "grayview.exe");
  program_ = wine_->Start({program.string()}, Display(), "grayview");
  const WindowInfo box = wine_->WaitForWindow("grayview", Display());
  const std::vector<AccessibleNode> tree = wine_->Accessible("grayview", Display());
  Figure("accessible_tree", Print(tree));

  const auto dialogs = Clients(tree, "#32770");
  ASSERT_EQ(dialogs.size(), 1u) << Print(tree);
  EXPECT_EQ(dialogs.front().name, std::optional<std::string>("grayview")) << dialogs.front();
  const Rect client = dialogs.front().location.value_or(Rect{});

  const int code = JpegHeaderError(GV_BADHEADER_JPG);
  ASSERT_NE(code, 0) << "the test picture should be rejected by libjpeg";
  const std::regex message("JPEG error #" + std::to_string(code) + "\\b");
  const auto statics = Clients(tree, "Static");
  EXPECT_TRUE(
      std::any_of(statics.begin(), statics.end(),
                  [&](const AccessibleNode& n) { return n.name && std::regex_search(*n.name, message); }))
      << "no object says JPEG error #" << code << ":" << Print(tree);

  const auto buttons = Clients(tree, "Button");
  ASSERT_EQ(buttons.size(), 1u) << Print(tree);
  const AccessibleNode& ok = buttons.front();
  EXPECT_EQ(ok.name, std::optional<std::string>("OK")) << ok;
  ExpectUsable(ok);
  ExpectButton(ok);
  ASSERT_TRUE(ok.location) << ok;
  EXPECT_TRUE(
      client.Contains(ok.location->x, ok.location->y) &&
      client.Contains(ok.location->x + ok.location->width - 1, ok.location->y + ok.location->height - 1))
      << ok << " outside the box's client area " << client << "; the box: " << box;
}

}  // namespace
}  // namespace gvtest
