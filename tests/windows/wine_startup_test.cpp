// The window as it opens under Wine: its layout as Windows reports it, the photo, a press.
#include <X11/keysym.h>

#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

// The window as it opens: the stored layout, grown by the font's measured height over 13 where
// that is more (never shrunk: Wine's own stand-in for the font measures 12), at its stored
// place; the photo at the client origin, background elsewhere; and a press.

class StartUp : public WineProgram, public testing::WithParamInterface<Config> {};

TEST_P(StartUp, StoredLayoutScaledByTextHeightShowsPhotoAndPresses) {
  Launch(GetParam());
  const int measured = std::max(MeasuredTextHeight(), kStoredTextHeight);
  const bool scaled = measured != kStoredTextHeight;
  // A scaled size may round either way.
  const int slack = scaled ? 1 : 0;

  EXPECT_EQ(form_.style & (kOverlappedWindow | kVisible), kOverlappedWindow | kVisible) << form_;
  EXPECT_FALSE(form_.zoomed);
  EXPECT_FALSE(form_.iconic);
  EXPECT_EQ(form_.window.x, kStoredForm.x);
  EXPECT_EQ(form_.window.y, kStoredForm.y);
  const int frame_width = form_.window.width - form_.client_width;
  const int frame_height = form_.window.height - form_.client_height;
  Figure("frame", std::to_string(frame_width) + "x" + std::to_string(frame_height));
  EXPECT_NEAR(form_.client_width, MulDiv(kStoredForm.width - frame_width, measured, kStoredTextHeight),
              slack);
  EXPECT_NEAR(form_.client_height, MulDiv(kStoredForm.height - frame_height, measured, kStoredTextHeight),
              slack);
  if (!scaled) {
    EXPECT_EQ(form_.window, kStoredForm);
  }
  if (setup_.openbox) {
    const auto x_form = x_->FindTopLevel("Form1");
    ASSERT_TRUE(x_form) << "no X window titled Form1";
    Figure("x_outer", testing::PrintToString(x_->OuterRect(*x_form)));
    Figure("x_client", testing::PrintToString(x_->ClientRect(*x_form)));
  }

  std::vector<ChildWindow> visible;
  for (const ChildWindow& c : form_.children)
    if (c.visible) visible.push_back(c);
  ASSERT_EQ(visible.size(), 1u) << "the button should be the form's one window: " << form_;
  const ChildWindow& button = visible.front();
  EXPECT_EQ(button.class_name, "Button");
  EXPECT_EQ(button.text, "-->>");
  const Rect want = Scaled(kStoredButton, measured);
  EXPECT_NEAR(button.rect.x, want.x, slack) << button.rect << ", expected " << want;
  EXPECT_NEAR(button.rect.y, want.y, slack) << button.rect << ", expected " << want;
  EXPECT_NEAR(button.rect.width, want.width, slack) << button.rect << ", expected " << want;
  EXPECT_NEAR(button.rect.height, want.height, slack) << button.rect << ", expected " << want;
  EXPECT_LE(button.rect.x + button.rect.width, form_.client_width);
  EXPECT_LE(button.rect.y + button.rect.height, form_.client_height);
  Figure("button", testing::PrintToString(button.rect));
  // The form's background is the fixed button face, whatever the system's colour scheme.
  Figure("system_btnface", testing::PrintToString(form_.btn_face));

  // Outside the photo and the button there is only background: nothing right of the button. A
  // grown window may reach past the X screen's edge, where there is nothing to read.
  const Point corner = OnScreen(0, 0);
  const Rect client{0, 0, std::min(form_.client_width, kScreenWidth - corner.x),
                    std::min(form_.client_height, kScreenHeight - corner.y)};
  EXPECT_TRUE(WaitForPixels(client, Picture(client.width, client.height, kBtnFace), [&](int x, int y) {
    return kPhoto.Contains(x, y) || button.rect.Contains(x, y);
  }));

  const Picture button_face = GrabClient(button.rect);
  const auto start = std::chrono::steady_clock::now();
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
  Figure("click_to_rendition_ms", std::to_string(MillisSince(start)));
  EXPECT_TRUE(WaitForPhoto());
  // A button reaching into the rendition stays whole and on top of it.
  EXPECT_TRUE(WaitForPixels(button.rect, button_face));
}

INSTANTIATE_TEST_SUITE_P(Wine, StartUp, testing::Values(kDesktop, kOpenbox, kStockFont, kDpi192),
                         CaseName<Config>);

// Dragging the frame's bottom right corner, which Wine draws under its virtual desktop, grows the
// window; the controls keep their places and sizes and the photo stays at the client origin.
class Resize : public WineProgram {};

TEST_F(Resize, DraggedCornerMovesNothingInside) {
  Launch(kDesktop);
  const WindowInfo before = form_;
  const Point corner{screen_.x + before.window.x + before.window.width - 2,
                     screen_.y + before.window.y + before.window.height - 2};
  constexpr int kGrow = 100;
  x_->MoveTo(x_->Root(), corner.x, corner.y);
  x_->ButtonDown();
  // In steps, as a hand moves: the sizing loop follows the pointer.
  for (int step = 1; step <= 4; ++step)
    x_->MoveTo(x_->Root(), corner.x + kGrow * step / 4, corner.y + kGrow * step / 4);
  x_->ButtonUp();
  ASSERT_TRUE(WaitUntil(
      [&] {
        Refresh();
        return form_.client_width == before.client_width + kGrow;
      },
      kWineTimeout))
      << "the drag did not resize the form: " << form_;
  Figure("resized", testing::PrintToString(form_));
  EXPECT_EQ(form_.window.x, before.window.x);
  EXPECT_EQ(form_.window.y, before.window.y);
  EXPECT_EQ(form_.client_height, before.client_height + kGrow);
  EXPECT_EQ(Button().rect, kStoredButton);
  EXPECT_TRUE(WaitForPhoto());
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
}

}  // namespace
}  // namespace gvtest
