// How grayview.exe ends under Wine: closed in every way the user can, or stopped at start-up by a
// picture the decoder rejects.
#include <X11/keysym.h>

#include <regex>

#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

// Every way of closing ends the program with code 0.

struct Closing {
  const char* name;
  std::function<void(const WineProgram&, const XServer&, const WindowInfo&)> close;
};

class Close : public WineProgram, public testing::WithParamInterface<UnderSetup<Closing>> {};

TEST_P(Close, EndsWithCodeZero) {
  Launch(GetParam().setup);
  WaitForForeground();
  const auto start = std::chrono::steady_clock::now();
  GetParam().way.close(*this, *x_, form_);
  EXPECT_EQ(program_->Wait(kWineTimeout), std::optional<int>(0));
  Figure("close_to_exit_ms", std::to_string(MillisSince(start)));
}

// Under the virtual desktop, the close box that Wine draws in the Windows caption, found where
// the frame hit-tests as one; openbox's close box asks the client to close: WM_DELETE_WINDOW.
void CloseBox(const WineProgram& t, const XServer& x, const WindowInfo& form) {
  if (t.Setup().openbox) {
    const auto w = x.FindTopLevel("Form1");
    ASSERT_TRUE(w) << "no X window titled Form1";
    x.SendDelete(*w);
    return;
  }
  ASSERT_TRUE(form.close_box) << "no close box in the frame: " << form;
  const Rect& b = *form.close_box;
  x.Click(x.Root(), b.x + b.width / 2, b.y + b.height / 2);
}

void SystemMenuClose(const WineProgram&, const XServer& x, const WindowInfo&) {
  x.Tap(XK_space, {XK_Alt_L});
  // The menu's Close item is underlined C; the menu takes a moment to open.
  x.Tap(XK_c);
}

void AltF4(const WineProgram&, const XServer& x, const WindowInfo&) { x.Tap(XK_F4, {XK_Alt_L}); }

INSTANTIATE_TEST_SUITE_P(Wine, Close,
                         testing::ValuesIn(UnderEachSetup<Closing>(
                             {{"CloseBox", CloseBox}, {"SystemMenu", SystemMenuClose}, {"AltF4", AltF4}})),
                         SetupCaseName{});

// ---------------------------------------------------------------------------------------------
// A picture the decoder rejects: an error box captioned with the program's name, and code 1
// once it is dismissed. The program is run as grayview.exe, the name users have.

struct Dismiss {
  const char* name;
  std::function<void(const XServer&, const Point& ok_on_screen)> dismiss;
};

class BadPicture : public WineProgram, public testing::WithParamInterface<Dismiss> {};

TEST_P(BadPicture, ShowsErrorBoxTitledWithProgramNameAndExitsWithCodeOne) {
  StartServers(kDesktop);
  const std::filesystem::path program = CopyAs(GV_WIN_BADHEADER_PROGRAM, wine_->Path(), "grayview.exe");
  program_ = wine_->Start({program.string()}, Display(), "grayview");
  WindowInfo box = wine_->WaitForWindow("grayview", Display());
  FindScreen();
  Figure("box", testing::PrintToString(box));
  EXPECT_EQ(box.class_name, "#32770") << "a message box";

  const int code = JpegHeaderError(GV_BADHEADER_JPG);
  ASSERT_NE(code, 0) << "the test picture should be rejected by libjpeg";
  const std::regex message("JPEG error #" + std::to_string(code) + "\\b");
  std::optional<ChildWindow> icon, ok;
  bool said = false;
  for (const ChildWindow& c : box.children) {
    if (c.class_name == "Static" && (c.style & kStaticKind) == kStaticIcon && c.visible) icon = c;
    if (c.class_name == "Static" && std::regex_search(c.text, message)) said = true;
    if (c.class_name == "Button" && c.visible) {
      EXPECT_FALSE(ok) << "more than one button: " << box;
      ok = c;
    }
  }
  EXPECT_TRUE(said) << "the box does not say JPEG error #" << code << ": " << box;
  ASSERT_TRUE(ok) << "no button: " << box;
  EXPECT_EQ(ok->text, "OK");
  EXPECT_TRUE(wine_->ButtonThemed("grayview", Display())) << "the box's button is not drawn by the theme";
  ASSERT_TRUE(icon) << "no icon: " << box;
  // The error icon is the red one.
  const Rect i = icon->rect;
  const Picture shown =
      x_->Grab(x_->Root(), screen_.x + box.origin.x + i.x, screen_.y + box.origin.y + i.y, i.width, i.height);
  int red = 0;
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x) {
      const Rgb c = shown.At(x, y);
      red += c.r >= 160 && c.g < 100 && c.b < 100;
    }
  EXPECT_GE(red * 5, i.width * i.height)
      << "the icon is not the red error icon: " << red << " red pixels in " << i;
  EXPECT_EQ(wine_->Icon("grayview", Display()), "error");
  EXPECT_FALSE(wine_->Window("Form1", Display())) << "the main window must not open";
  EXPECT_TRUE(program_->Running()) << "the box waits to be dismissed";

  ASSERT_TRUE(WaitUntil(
      [&] {
        box = wine_->WaitForWindow("grayview", Display());
        return box.foreground;
      },
      kWineTimeout))
      << "the box never came to the foreground";
  GetParam().dismiss(*x_, {screen_.x + box.origin.x + ok->rect.x + ok->rect.width / 2,
                           screen_.y + box.origin.y + ok->rect.y + ok->rect.height / 2});
  EXPECT_EQ(program_->Wait(kWineTimeout), std::optional<int>(1));
}

INSTANTIATE_TEST_SUITE_P(
    Wine, BadPicture,
    testing::Values(Dismiss{"Return", [](const XServer& x, const Point&) { x.Tap(XK_Return); }},
                    Dismiss{"ClickOk",
                            [](const XServer& x, const Point& ok) { x.Click(x.Root(), ok.x, ok.y); }}),
    CaseName<Dismiss>);

}  // namespace
}  // namespace gvtest
