// The program in a Wayland session, through the compositor's Xwayland: under GNOME's mutter,
// weston and sway, each on its headless backend. The frame the user sees is at the stored place
// and size wherever the compositor keeps a window's place (mutter, weston), the photo shows in
// the rows the frame leaves, the button presses through XTest and the window closes with 0.
// Each compositor starts once for the cases run under it (one ctest test each).
#include <map>

#include "tests/window/compositor.h"
#include "tests/window/program_test.h"

namespace gvtest {
namespace {

class UnderCompositor : public ProgramTest, public testing::WithParamInterface<CompositorKind> {
 public:
  static void TearDownTestSuite() { running().clear(); }

 protected:
  void SetUp() override {
    auto& c = running()[GetParam()];
    if (!c) c = std::make_unique<Compositor>(GetParam());
    compositor_ = c.get();
    x_ = c->X();
  }
  void TearDown() override {
    if (HasFailure() && compositor_) std::cerr << "compositor's log:\n" << compositor_->Log() << "\n";
    ProgramTest::TearDown();
  }

  // Polls the compositor's screenshots until the rectangle r of the form's client area shows
  // expected where skip does not hold: what the user sees, not what the X server holds.
  testing::AssertionResult WaitForScreen(const Rect& r, const Picture& expected,
                                         const std::function<bool(int, int)>& skip) const {
    testing::AssertionResult last = testing::AssertionFailure() << "no screenshot";
    WaitUntil([&] {
      const std::optional<Picture> shot = compositor_->Screenshot();
      if (!shot) return false;
      const Rect client = x_->ClientRect(form_);
      Picture area(r.width, r.height);
      for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
          const int sx = client.x + r.x + x, sy = client.y + r.y + y;
          if (sx >= 0 && sy >= 0 && sx < shot->Width() && sy < shot->Height())
            area.At(x, y) = shot->At(sx, sy);
        }
      last = SamePixels(area, expected, {}, skip);
      return static_cast<bool>(last);
    });
    if (!last) last << " in " << r << " on the screen";
    return last;
  }

  // The frame as the screenshot shows it on the black desktop: the box around all that is not
  // black (a shadow on black is black).
  std::optional<Rect> FrameOnScreen() const {
    const std::optional<Picture> shot = compositor_->Screenshot();
    if (!shot) return std::nullopt;
    int x0 = shot->Width(), y0 = shot->Height(), x1 = -1, y1 = -1;
    for (int y = 0; y < shot->Height(); ++y)
      for (int x = 0; x < shot->Width(); ++x)
        if (shot->At(x, y) != Rgb{}) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    if (x1 < 0) return std::nullopt;
    return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }

  Compositor* compositor_ = nullptr;

 private:
  static std::map<CompositorKind, std::unique_ptr<Compositor>>& running() {
    static std::map<CompositorKind, std::unique_ptr<Compositor>> compositors;
    return compositors;
  }
};

TEST_P(UnderCompositor, FrameTitlePhotoPressAndClose) {
  program_ = x_->Launch(GV_PROGRAM, "grayview");
  form_ = x_->WaitForTopLevel("Form1", 10000ms);
  EXPECT_EQ(x_->TextProperty(form_, "WM_NAME"), "Form1");
  EXPECT_EQ(x_->TextProperty(form_, "_NET_WM_NAME", "UTF8_STRING"), "Form1");

  switch (GetParam()) {
    case CompositorKind::Mutter:
      // It tells the frame (_NET_FRAME_EXTENTS), invisible borders left out.
      EXPECT_TRUE(WaitUntil([&] { return x_->OuterRect(form_) == kFormRect; }))
          << "outer " << x_->OuterRect(form_) << ", client " << x_->ClientRect(form_);
      break;
    case CompositorKind::Weston: {
      // It tells nothing; its frame window holds a shadow around the frame.
      std::optional<Rect> frame;
      EXPECT_TRUE(WaitUntil([&] { return (frame = FrameOnScreen()) == kFormRect; }, 10000ms))
          << "frame on the screen " << (frame ? *frame : Rect{}) << ", client " << x_->ClientRect(form_);
      break;
    }
    case CompositorKind::Sway:
      // A tiling compositor: it gives the window the size of its tile, wherever it puts it.
      break;
  }
  const Rect client = x_->ClientRect(form_);
  const auto hidden = [&](int, int y) { return y >= client.height; };
  EXPECT_GE(client.width, kRenditionRect.x + kRenditionRect.width) << "client " << client;
  EXPECT_TRUE(WaitForPixels(kPhotoRect, Photo(), hidden));
  if (GetParam() == CompositorKind::Weston) {
    EXPECT_TRUE(WaitForScreen(kPhotoRect, Photo(), hidden));
  }

  EXPECT_EQ(Button(), kButtonRect);
  ASSERT_TRUE(
      WaitForPixels(kRenditionRect, Picture(kRenditionRect.width, kRenditionRect.height, kBtnFace), hidden));
  ClickButton();
  EXPECT_TRUE(WaitForPixels(kRenditionRect, PhotoGray(), hidden));
  if (GetParam() == CompositorKind::Weston) {
    EXPECT_TRUE(WaitForScreen(kRenditionRect, PhotoGray(), hidden));
  }
  EXPECT_TRUE(WaitForPixels(kPhotoRect, Photo(), hidden));

  // As the title bar's close button asks it.
  x_->SendDelete(form_);
  EXPECT_EQ(program_->Wait(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Wayland, UnderCompositor,
                         testing::Values(CompositorKind::Mutter, CompositorKind::Weston,
                                         CompositorKind::Sway),
                         [](const testing::TestParamInfo<CompositorKind>& p) {
                           return CompositorName(p.param);
                         });

}  // namespace
}  // namespace gvtest
