// The window as it first appears: names, place and size, the photo, the button, the background.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <tuple>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

class StartUp : public ProgramTest {
 protected:
  // What holds with or without a window manager.
  void ExpectWindowContents() {
    EXPECT_EQ(x_->TextProperty(form_, "WM_NAME"), "Form1");
    EXPECT_EQ(x_->TextProperty(form_, "_NET_WM_NAME", "UTF8_STRING"), "Form1");
    EXPECT_EQ(x_->TextProperty(form_, "WM_CLASS"), std::string("grayview\0Grayview\0", 18));
    const Rect client = x_->ClientRect(form_);
    ASSERT_GE(client.width, kRenditionRect.x + kRenditionRect.width);
    ASSERT_GE(client.height, kRenditionRect.height);

    EXPECT_EQ(Button(), kButtonRect);
    // Outside the photo and the button the client area is background: nothing is drawn right
    // of the button before a press.
    const Picture background(client.width, client.height, kBtnFace);
    EXPECT_TRUE(WaitForPixels({0, 0, client.width, client.height}, background, [](int x, int y) {
      return kPhotoRect.Contains(x, y) || kButtonRect.Contains(x, y);
    }));
  }
};

TEST_F(StartUp, WithoutWindowManagerClientAreaIsAtStoredPlace) {
  Launch({.depth = 24});
  EXPECT_EQ(x_->ClientRect(form_), kFormRect);
  ExpectWindowContents();
}

TEST_F(StartUp, UnderWindowManagerFrameIsAtStoredPlace) {
  Launch({.depth = 24, .window_manager = true});
  EXPECT_EQ(x_->OuterRect(form_), kFormRect);
  const auto extents = x_->CardinalProperty(form_, "_NET_FRAME_EXTENTS");  // left right top bottom
  ASSERT_EQ(extents.size(), 4u);
  const Rect client = x_->ClientRect(form_);
  EXPECT_EQ(client,
            (Rect{kFormRect.x + static_cast<int>(extents[0]), kFormRect.y + static_cast<int>(extents[2]),
                  kFormRect.width - static_cast<int>(extents[0] + extents[1]),
                  kFormRect.height - static_cast<int>(extents[2] + extents[3])}));
  ExpectWindowContents();
}

// On a denser screen the window's font measures higher, so the controls and the client area
// grow with it, by the layout's rule (expected.h), while the window keeps its place; the photo
// keeps its natural size and the rendition its fixed place. Where the grown button reaches into
// the rendition it stays whole and on top. The font is measured apart from the program: the
// form's MS Sans Serif is drawn with Liberation Sans, which has its metrics.
class HighDpi : public ProgramTest, public testing::WithParamInterface<int> {};

TEST_P(HighDpi, ControlsAndClientAreaGrowPhotoAndRenditionStay) {
  const int dpi = GetParam();
  Launch({.depth = 24, .window_manager = true, .dpi = dpi});
  FocusForm();
  const int measured = x_->TextHeight("Liberation Sans", MulDiv(kStoredFontPixels, dpi, 96));
  std::cout << "[ figure   ] text_height: " << measured << std::endl;
  ASSERT_GT(measured, kStoredTextHeight) << "text measures higher on a denser screen";
  const Rect b = Button();
  EXPECT_EQ(b, Scaled(kButtonRect, measured));
  const auto extents = x_->CardinalProperty(form_, "_NET_FRAME_EXTENTS");  // left right top bottom
  ASSERT_EQ(extents.size(), 4u);
  const int inner_width = kFormRect.width - static_cast<int>(extents[0] + extents[1]);
  const int inner_height = kFormRect.height - static_cast<int>(extents[2] + extents[3]);
  const Rect client = x_->ClientRect(form_);
  EXPECT_EQ(client.width, inner_width * measured / kStoredTextHeight);
  EXPECT_EQ(client.height, inner_height * measured / kStoredTextHeight);
  const Rect outer = x_->OuterRect(form_);
  EXPECT_EQ(outer.x, kFormRect.x);
  EXPECT_EQ(outer.y, kFormRect.y);

  const Picture button = x_->Grab(form_, b.x, b.y, b.width, b.height);
  ClickButton();
  const auto under_button = [&](int x, int y) {
    return b.Contains(kRenditionRect.x + x, kRenditionRect.y + y);
  };
  EXPECT_TRUE(WaitForPixels(kRenditionRect, PhotoGray(), under_button));
  EXPECT_TRUE(WaitForPixels(b, button));
  EXPECT_TRUE(WaitForPhoto());
}

INSTANTIATE_TEST_SUITE_P(Window, HighDpi, testing::Values(120, 144, 192),
                         [](const testing::TestParamInfo<int>& p) {
                           return std::to_string(p.param) + "dpi";
                         });

// On a sparser screen the window's font measures less than the 13 pixels the layout was made
// for (at 72 dpi), or as much (at 84 dpi, where its em is a pixel less). The layout keeps its
// stored sizes, so that the button stays off the photo and the rendition's place inside the
// window: the photo whole, a press exact.
struct LowDpiCase {
  const char* name;
  int dpi;
  bool window_manager;
};

class LowDpi : public StartUp, public testing::WithParamInterface<LowDpiCase> {};

TEST_P(LowDpi, StoredLayoutPhotoWholeAndPressExact) {
  const LowDpiCase& c = GetParam();
  Launch({.depth = 24, .window_manager = c.window_manager, .dpi = c.dpi});
  const Rect outer = x_->OuterRect(form_);
  const Rect client = x_->ClientRect(form_);
  std::cout << "[ figure   ] " << c.name << ": outer " << outer << ", client " << client << ", button "
            << Button() << std::endl;
  if (c.window_manager)
    EXPECT_EQ(outer, kFormRect);
  else
    EXPECT_EQ(client, kFormRect);
  ExpectWindowContents();
  FocusForm();
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
  EXPECT_TRUE(WaitForPhoto());
}

INSTANTIATE_TEST_SUITE_P(Window, LowDpi,
                         testing::Values(LowDpiCase{"NoWindowManager72dpi", 72, false},
                                         LowDpiCase{"Openbox84dpi", 84, true}),
                         CaseName<LowDpiCase>);

// The user's own font configuration applies to the window's font as to any other program's:
// with antialiasing, the caption's edges blend into the face; with the user's fonts.conf
// turning it off, the caption's box holds only the text's colour and the face.
struct FontConfigCase {
  const char* name;
  const char* fonts_conf;  // the user's fonts.conf, if any
  bool antialiased;
};

class UserFontConfig : public StartUp, public testing::WithParamInterface<FontConfigCase> {};

TEST_P(UserFontConfig, CaptionDrawnAsTheUserConfigured) {
  const FontConfigCase& c = GetParam();
  TempDir home;
  if (*c.fonts_conf) {
    std::filesystem::create_directories(home.Path() / "fontconfig");
    std::ofstream(home.Path() / "fontconfig/fonts.conf") << c.fonts_conf;
  }
  StartServer({.depth = 24});
  program_ = x_->Launch(GV_PROGRAM, "grayview",
                        {"HOME=" + home.Path().string(), "XDG_CONFIG_HOME=" + home.Path().string(),
                         "XDG_CACHE_HOME=" + (home.Path() / "cache").string(), "FONTCONFIG_FILE",
                         "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"});
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(WaitForPhoto());
  // Inside the button's edges and focus dots, the caption's box: where it differs from the face.
  const Rect b = Button();
  const Picture inside = x_->Grab(form_, b.x + 5, b.y + 5, b.width - 10, b.height - 10);
  int left = inside.Width(), top = inside.Height(), right = -1, bottom = -1;
  for (int y = 0; y < inside.Height(); ++y)
    for (int x = 0; x < inside.Width(); ++x)
      if (inside.At(x, y) != x_->OnScreenGrid(kBtnFace)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left) << "no caption";
  std::set<std::tuple<int, int, int>> colours;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      colours.insert({inside.At(x, y).r, inside.At(x, y).g, inside.At(x, y).b});
  if (c.antialiased)
    EXPECT_GT(colours.size(), 2u);
  else
    EXPECT_EQ(colours.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Window, UserFontConfig,
                         testing::Values(FontConfigCase{"NoConfigurationOfTheirOwn", "", true},
                                         FontConfigCase{"AntialiasingOff", R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font"><edit name="antialias" mode="assign"><bool>false</bool></edit></match>
</fontconfig>
)",
                                                        false}),
                         CaseName<FontConfigCase>);

}  // namespace
}  // namespace gvtest
