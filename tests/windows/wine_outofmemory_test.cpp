// Memory running out in the middle of a press of grayview.exe under Wine.
#include <X11/keysym.h>

#include <iterator>
#include <regex>

#include "tests/windows/wine_program.h"

namespace gvtest {
namespace {

long Count(const std::string& text, const std::regex& pattern) {
  return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
}

// A pixel store cannot be had in the middle of a press (the test build refuses the one store
// after the test arms it, whichever store of the press that is): that press shows the error box
// with "Out of memory." and paints nothing, the window stays usable, the next press paints the
// whole rendition, and at the end no bitmap, pixel store or palette is left over.

TEST_F(WineProgram, OutOfMemoryPressReportsAndNextPressPaints) {
  const std::string caption = "grayview_nomem";  // the application's title: the program's name
  Launch(kDesktop, {GV_WIN_NOMEM_PROGRAM});
  const Picture background(kRendition.width, kRendition.height, Face());

  constexpr int kRounds = 2;  // the second shows that a failed press left the program sound
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    wine_->Redraw("Form1", Display());
    ASSERT_TRUE(WaitForBackgroundAtRendition());

    wine_->Refuse(form_.pid);
    ClickButton();
    WindowInfo box = wine_->WaitForWindow(caption, Display());
    EXPECT_EQ(box.class_name, "#32770") << "a message box: " << box;
    EXPECT_TRUE(std::any_of(
        box.children.begin(), box.children.end(),
        [](const ChildWindow& c) { return c.class_name == "Static" && c.text == "Out of memory."; }))
        << "the box does not say \"Out of memory.\": " << box;
    // The press is over once its box shows: nothing of the rendition is beside the box.
    const auto hidden = Hidden(kRendition);
    const auto beside_box = [&](int x, int y) {
      const Point p{form_.origin.x + kRendition.x + x, form_.origin.y + kRendition.y + y};
      return hidden(x, y) || box.window.Contains(p.x, p.y);
    };
    EXPECT_TRUE(SamePixels(GrabClient(kRendition), background, {}, beside_box)) << "a failed press painted";

    ASSERT_TRUE(
        WaitUntil([&] { return (box = wine_->WaitForWindow(caption, Display())).foreground; }, kWineTimeout))
        << "the box never came to the foreground";
    x_->Tap(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return !wine_->Window(caption, Display()); }, kWineTimeout))
        << "the box stayed";

    ClickButton();
    EXPECT_TRUE(WaitForRendition()) << "the press after a failed one";
    EXPECT_FALSE(wine_->Window(caption, Display())) << "the press after a failed one reported an error";
  }
  EXPECT_TRUE(WaitForPhoto());

  WaitForForeground();
  x_->Tap(XK_F4, {XK_Alt_L});
  EXPECT_EQ(program_->Wait(kWineTimeout), std::optional<int>(0));
  EXPECT_EQ(Count(program_->Stdout(), std::regex("refused pixel store")), kRounds) << program_->Stdout();
  EXPECT_TRUE(std::regex_search(program_->Stdout(),
                                std::regex("alive at exit: bitmaps 0, pixel stores 0, palettes 0\r?\n")))
      << "stdout: " << program_->Stdout();
}

}  // namespace
}  // namespace gvtest
