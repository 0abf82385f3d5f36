// The same window on screens of 24, 16 and 8 bits (8 = PseudoColor through a colormap).
#include <algorithm>
#include <stdexcept>

#include "tests/window/program_test.h"
// After the test's own headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>

namespace gvtest {
namespace {

class Depth : public ProgramTest, public testing::WithParamInterface<int> {};

TEST_P(Depth, ShowsPhotoAndPaintsRendition) {
  Launch({.depth = GetParam()});  // waits for the photo within the depth's tolerance
  ASSERT_TRUE(WaitForBackgroundAtRendition());
  ClickButton();
  EXPECT_TRUE(WaitForRendition());
  EXPECT_TRUE(WaitForPhoto());
}

// The icon a manager reads from WM_HINTS is the one _NET_WM_ICON gives, pixel for pixel where it
// shows (on the screen's grid), and its mask shows it where the icon's alpha does. On a
// colormap its colours are the colour cube's, which the grid does not say.
TEST_P(Depth, HintsGiveTheIconOfNetWmIcon) {
  Launch({.depth = GetParam()});
  const auto words = x_->CardinalProperty(form_, "_NET_WM_ICON");
  ASSERT_EQ(words.size(), 2u + 32 * 32);
  const auto icon = x_->HintsIcon(form_);
  ASSERT_TRUE(icon.has_value()) << "no icon pixmap and mask in WM_HINTS";
  ASSERT_EQ(icon->pixels.Width(), 32);
  ASSERT_EQ(icon->pixels.Height(), 32);
  int wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const auto argb = static_cast<unsigned long>(
          words[2 + static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)]);
      const bool shows = (argb >> 31) != 0;
      const Rgb rgb{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                    static_cast<std::uint8_t>(argb)};
      if (icon->shown[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)] != shows)
        ++wrong;
      else if (shows && GetParam() > 8 && icon->pixels.At(x, y) != x_->OnScreenGrid(rgb))
        ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Window, Depth, testing::Values(24, 16, 8), [](const testing::TestParamInfo<int>& p) {
  return std::to_string(p.param) + "bit";
});

// Another client on an 8-bit screen holding every free cell of the default colormap read-write,
// free to store what it likes in them.
class CellHolder {
 public:
  explicit CellHolder(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (!dpy_) throw std::runtime_error("cannot open display " + display);
    unsigned long pixel = 0;
    while (cells_.size() < 256 && XAllocColorCells(dpy_, Map(), False, nullptr, 0, &pixel, 1) != 0)
      cells_.push_back(pixel);
    Store([](std::size_t i, std::size_t n) { return Rgb{Level(i, n), Level(i, n), Level(i, n)}; });
  }
  ~CellHolder() { XCloseDisplay(dpy_); }
  CellHolder(const CellHolder&) = delete;
  CellHolder& operator=(const CellHolder&) = delete;

  std::size_t Held() const { return cells_.size(); }
  // Stores colour(i, count) in the ith cell held.
  template <class ColourOf>
  void Store(ColourOf colour) {
    std::vector<XColor> colours;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      const Rgb c = colour(i, cells_.size());
      colours.push_back({cells_[i], static_cast<unsigned short>(c.r * 257),
                         static_cast<unsigned short>(c.g * 257), static_cast<unsigned short>(c.b * 257),
                         DoRed | DoGreen | DoBlue, 0});
    }
    XStoreColors(dpy_, Map(), colours.data(), static_cast<int>(colours.size()));
    XSync(dpy_, False);
  }
  // The colormap w draws through.
  Colormap MapOf(XWindow w) const {
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, w, &a);
    return a.colormap;
  }
  Colormap Map() const { return DefaultColormap(dpy_, DefaultScreen(dpy_)); }

 private:
  static std::uint8_t Level(std::size_t i, std::size_t n) {
    return static_cast<std::uint8_t>(i * 255 / std::max<std::size_t>(1, n - 1));
  }

  Display* dpy_;
  std::vector<unsigned long> cells_;
};

// The window draws only with cells no other client can change: here, with the default colormap's
// free cells all another's, in a colormap of its own, its button with it. What the other client
// stores in its cells changes none of the window's pixels, the photo's or the rendition's.
class EightBit : public ProgramTest, public testing::WithParamInterface<bool> {};

TEST_P(EightBit, WindowBorrowsNoOtherClientsCells) {
  StartServer({.depth = 8, .window_manager = GetParam()});
  CellHolder holder(x_->DisplayName());
  ASSERT_GT(holder.Held(), 100u);
  program_ = x_->Launch(GV_PROGRAM, "grayview");
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(WaitForPhoto());
  ClickButton();
  ASSERT_TRUE(WaitForRendition());
  const Colormap own = holder.MapOf(form_);
  EXPECT_NE(own, holder.Map());
  EXPECT_EQ(holder.MapOf(x_->Children(form_).front().first), own) << "the button's colormap";

  const Rect whole{0, 0, kRenditionRect.x + kRenditionRect.width, kPhotoRect.height};
  const Picture before = x_->Grab(form_, whole.x, whole.y, whole.width, whole.height);
  holder.Store([](std::size_t, std::size_t) { return Rgb{255, 0, 0}; });
  EXPECT_TRUE(SamePixels(x_->Grab(form_, whole.x, whole.y, whole.width, whole.height), before, {}))
      << "the other client's cells show in the window";
  x_->SendDelete(form_);
  EXPECT_EQ(program_->Wait(), std::optional<int>(0));
  EXPECT_EQ(program_->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Window, EightBit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "Openbox" : "NoWindowManager";
                         });

}  // namespace
}  // namespace gvtest
