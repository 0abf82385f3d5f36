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
  // The form's background is the system's button face, as its button's is.
  Figure("system_btnface", testing::PrintToString(Face()));
  // Outside the photo and the button there is only background: nothing right of the button.
  EXPECT_TRUE(WaitForBackgroundAround());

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

// Windows sends WM_DPICHANGED when the window moves to a monitor of another dpi; Wine keeps one
// dpi for its whole prefix and never does, so the test sends it as Windows would. The form lays
// itself out as it would have started at the new dpi: its font made for that dpi, the button
// scaled from the stored layout by the text's height, the client area with it; its frame's corner
// where the message suggests, its size the layout's rather than the suggested one (which follows
// the ratio of the dpis); the photo whole and a press exact. Then back at 96 dpi, the stored
// layout exactly.
class DpiChange : public WineProgram {
 protected:
  // The size of the box around the dark pixels of the button's caption: inside the button's face,
  // clear of its frame and its focus outline.
  std::pair<int, int> CaptionInk() const {
    const Rect b = Button().rect;
    constexpr int kMargin = 6;
    const Picture face =
        GrabClient({b.x + kMargin, b.y + kMargin, b.width - 2 * kMargin, b.height - 2 * kMargin});
    int left = face.Width(), top = face.Height(), right = -1, bottom = -1;
    for (int y = 0; y < face.Height(); ++y)
      for (int x = 0; x < face.Width(); ++x) {
        const Rgb c = face.At(x, y);
        if (c.r + c.g + c.b >= 3 * 128) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    return {right >= left ? right - left + 1 : 0, bottom >= top ? bottom - top + 1 : 0};
  }
};

TEST_F(DpiChange, RescalesFromTheStoredLayoutEachWay) {
  Launch(kDesktop);
  struct Step {
    int dpi;
    Point corner;
  };
  int from = 96;
  for (const Step& step : {Step{144, {200, 150}}, Step{96, {kStoredForm.x, kStoredForm.y}}}) {
    SCOPED_TRACE(step.dpi);
    const Rect suggested{step.corner.x, step.corner.y, MulDiv(form_.window.width, step.dpi, from),
                         MulDiv(form_.window.height, step.dpi, from)};
    const auto start = std::chrono::steady_clock::now();
    wine_->DpiChange("Form1", step.dpi, suggested, Display());
    from = step.dpi;
    Refresh();
    const std::string at = std::to_string(step.dpi) + "dpi_";
    Figure(at + "form", testing::PrintToString(form_));

    // The font is made anew for the new dpi. Another process cannot read a font of the program's,
    // but its text height shows in the layout it scales, which must be what a font of the height
    // for that dpi measures; and the button's caption shows it, as large as the probe draws the
    // caption in that font (a pixel either way for where antialiasing falls).
    const int height = MulDiv(-11, step.dpi, 96);
    const FontMetrics text = wine_->Font("MS Sans Serif", std::to_string(height), Display());
    Figure(at + "text_height",
           std::to_string(text.tm_height) + " (" + text.face + " at " + std::to_string(height) + ")");
    const int layout = std::max(text.tm_height, kStoredTextHeight);
    const auto [ink_width, ink_height] = wine_->Ink("MS Sans Serif", height, "-->>", Display());
    const auto [caption_width, caption_height] = CaptionInk();
    Figure(at + "caption", std::to_string(caption_width) + "x" + std::to_string(caption_height) +
                               ", in the font " + std::to_string(ink_width) + "x" +
                               std::to_string(ink_height));
    EXPECT_NEAR(caption_width, ink_width, 1);
    EXPECT_NEAR(caption_height, ink_height, 1);

    EXPECT_EQ(Button().rect, Scaled(kStoredButton, layout));
    const int frame_width = form_.window.width - form_.client_width;
    const int frame_height = form_.window.height - form_.client_height;
    EXPECT_EQ(form_.client_width, (kStoredForm.width - frame_width) * layout / kStoredTextHeight);
    EXPECT_EQ(form_.client_height, (kStoredForm.height - frame_height) * layout / kStoredTextHeight);
    EXPECT_EQ(form_.window.x, step.corner.x);
    EXPECT_EQ(form_.window.y, step.corner.y);
    if (step.dpi == 96) {
      EXPECT_EQ(form_.window, kStoredForm);
    }

    EXPECT_TRUE(WaitForPhoto());
    Figure(at + "change_to_photo_ms", std::to_string(MillisSince(start)));
    ClickButton();
    EXPECT_TRUE(WaitForRendition());
  }
}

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
