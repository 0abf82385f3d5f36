// Faults a desktop program meets: the X server going away under it, memory running out in the
// middle of a press, a picture far larger than any window, and a broken stored description.
#include <X11/keysym.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <regex>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

std::string NameOf(const std::string& program) { return std::filesystem::path(program).filename().string(); }

long Count(const std::string& text, const std::regex& pattern) {
  return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
}

// A message box is the program's second top-level window, captioned with the program's name.
bool BoxShows(const XServer& x, const std::string& program) {
  const auto box = x.FindTopLevel(NameOf(program));
  return box && x.Viewable(*box);
}

// Clicks the box's one button, OK, and waits for the box to go.
testing::AssertionResult DismissBox(const XServer& x, const std::string& program) {
  const auto box = x.FindTopLevel(NameOf(program));
  if (!box) return testing::AssertionFailure() << "no message box";
  const auto children = x.Children(*box);
  if (children.empty()) return testing::AssertionFailure() << "the box has no button window";
  const Rect ok = children.front().second;
  x.Click(*box, ok.x + ok.width / 2, ok.y + ok.height / 2);
  if (!WaitUntil([&] { return !BoxShows(x, program); })) {
    return testing::AssertionFailure() << "the box did not go";
  }
  return testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// The server dies: Xlib cannot go on, so the program says so and leaves at once, whether it
// waits in its main loop or in a message box's.

struct ServerDeath {
  const char* name;
  int signal;
  bool box_open;
};

class ServerDies : public ProgramTest, public testing::WithParamInterface<ServerDeath> {};

TEST_P(ServerDies, ProgramExplainsAndExitsWithCodeOneWithinASecond) {
  const ServerDeath& death = GetParam();
  const std::string program = death.box_open ? GV_NOMEM_PROGRAM : GV_PROGRAM;
  Launch({.depth = 24, .window_manager = death.box_open}, program);
  if (death.box_open) {
    // The third pixel store is refused: the decode takes the first, so the second press fails.
    for (int press = 0; press < 3 && !BoxShows(*x_, program); ++press) {
      ClickButton();
      WaitUntil([&] { return BoxShows(*x_, program); }, 1000ms);
    }
    ASSERT_TRUE(BoxShows(*x_, program)) << "no press failed";
  }

  const auto killed = std::chrono::steady_clock::now();
  x_->KillServer(death.signal);
  const std::optional<int> code = program_->Wait(1000ms);
  const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - killed);
  EXPECT_EQ(code, std::optional<int>(1)) << "after " << took.count() << " ms";
  EXPECT_TRUE(std::regex_search(program_->Stderr(), std::regex("lost the connection to display")))
      << "stderr: " << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Window, ServerDies,
                         testing::Values(ServerDeath{"Killed", SIGKILL, false},
                                         ServerDeath{"Terminated", SIGTERM, false},
                                         ServerDeath{"KilledUnderMessageBox", SIGKILL, true}),
                         CaseName<ServerDeath>);

// ---------------------------------------------------------------------------------------------
// A pixel store cannot be had in the middle of a press (a test build refuses every third one):
// that press shows "Out of memory." and paints nothing, the window stays usable, the next press
// paints the whole rendition, and at the end no bitmap, pixel store or palette is left over.

class OutOfMemory : public ProgramTest, public testing::WithParamInterface<int> {};

TEST_P(OutOfMemory, FailedPressReportsAndNextPressPaints) {
  const std::string program = GV_NOMEM_PROGRAM;
  Launch({.depth = GetParam(), .window_manager = true}, program);

  constexpr int kPresses = 6;
  std::string outcomes;  // one letter a press: F failed, P painted
  for (int press = 0; press < kPresses; ++press) {
    x_->ExposeArea(form_, kRenditionRect);
    ASSERT_TRUE(WaitForBackgroundAtRendition()) << "before press " << press + 1;
    ClickButton();
    const Picture want = x_->OnScreenGrid(PhotoGray());
    const Tolerance tol = GrayToleranceAt(x_->Depth());
    char outcome = 0;
    WaitUntil([&] {
      if (BoxShows(*x_, program))
        outcome = 'F';
      else if (SamePixels(x_->Grab(form_, kRenditionRect.x, kRenditionRect.y, kRenditionRect.width,
                                   kRenditionRect.height),
                          want, tol))
        outcome = 'P';
      return outcome != 0;
    });
    ASSERT_NE(outcome, 0) << "press " << press + 1 << " neither painted nor failed";
    outcomes += outcome;
    if (outcome == 'F') {
      // Nothing of the rendition shows beside the box.
      const Rect client = x_->ClientRect(form_), box = x_->OuterRect(*x_->FindTopLevel(NameOf(program)));
      const auto under_box = [&](int x, int y) {
        return box.Contains(client.x + kRenditionRect.x + x, client.y + kRenditionRect.y + y);
      };
      EXPECT_TRUE(SamePixels(
          x_->Grab(form_, kRenditionRect.x, kRenditionRect.y, kRenditionRect.width, kRenditionRect.height),
          Picture(kRenditionRect.width, kRenditionRect.height, x_->OnScreenGrid(kBtnFace)), tol, under_box))
          << "a failed press painted";
      ASSERT_TRUE(DismissBox(*x_, program));
    }
  }
  EXPECT_TRUE(WaitForPhoto());

  // The refusals fall on presses 2 and 5 at 24 bits, and on presses 1, 3 and 5 at 8 bits.
  EXPECT_EQ(outcomes, GetParam() == 8 ? "FPFPFP" : "PFPPFP");
  const long failed = std::count(outcomes.begin(), outcomes.end(), 'F');
  EXPECT_EQ(Count(program_->Stdout(), std::regex("refused pixel store")), failed);
  EXPECT_EQ(Count(program_->Stderr(), std::regex(NameOf(program) + ": Out of memory\\.\n")), failed)
      << "stderr: " << program_->Stderr();

  x_->SendDelete(form_);
  EXPECT_EQ(program_->Wait(), std::optional<int>(0));
  EXPECT_TRUE(std::regex_search(program_->Stdout(),
                                std::regex("alive at exit: bitmaps 0, pixel stores 0, palettes 0\n")))
      << "stdout: " << program_->Stdout();
}

INSTANTIATE_TEST_SUITE_P(Window, OutOfMemory, testing::Values(24, 8),
                         [](const testing::TestParamInfo<int>& p) {
                           return std::to_string(p.param) + "bit";
                         });

// ---------------------------------------------------------------------------------------------
// A picture of 16384 x 16384 pixels (768 MiB decoded): the window shows its top-left corner,
// and a press either paints that corner's gray rendition or reports an error; it never crashes.

// The tiles the picture is made of (tests/support/tiles_jpeg.cpp), over the photo's place.
Picture TilesCorner() {
  Picture p(kPhotoRect.width, kPhotoRect.height);
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      const int i = x / 64, j = y / 64;
      p.At(x, y) = {static_cast<std::uint8_t>((40 * i + 20) % 256),
                    static_cast<std::uint8_t>((60 * j + 10) % 256),
                    static_cast<std::uint8_t>((90 * (i + j) + 30) % 256)};
    }
  }
  return p;
}

TEST_F(ProgramTest, HugePictureShowsAndPressPaintsOrReports) {
  const std::string program = GV_HUGE_PROGRAM;
  StartServer({.depth = 24});
  program_ = x_->Launch(program, NameOf(program));
  form_ = x_->WaitForTopLevel("Form1", 30000ms);
  Picture photo;
  // JPEG's losses stay near the tiles' edges.
  ASSERT_TRUE(WaitUntil(
      [&] {
        photo = x_->Grab(form_, kPhotoRect.x, kPhotoRect.y, kPhotoRect.width, kPhotoRect.height);
        return static_cast<bool>(SamePixels(photo, TilesCorner(), {.max_abs = 96, .mean_abs = 3.0}));
      },
      30000ms))
      << SamePixels(photo, TilesCorner(), {.max_abs = 96, .mean_abs = 3.0});

  ClickButton();
  const Picture want = GrayRendition(photo);
  bool painted = false, reported = false;
  WaitUntil(
      [&] {
        reported = BoxShows(*x_, program);
        painted = SamePixels(
            x_->Grab(form_, kRenditionRect.x, kRenditionRect.y, kRenditionRect.width, kRenditionRect.height),
            want, {});
        return painted || reported;
      },
      60000ms);
  ASSERT_TRUE(painted || reported) << "the press neither painted nor reported";
  ASSERT_TRUE(program_->Running()) << "stderr: " << program_->Stderr();
  std::cout << "a press on the huge picture " << (painted ? "painted the rendition" : "reported an error")
            << "\n";
  if (reported) {
    EXPECT_TRUE(std::regex_search(program_->Stderr(), std::regex(NameOf(program) + ": .+\\.\n")))
        << "stderr: " << program_->Stderr();
    ASSERT_TRUE(DismissBox(*x_, program));
  }
  x_->SendDelete(form_);
  EXPECT_EQ(program_->Wait(10000ms), std::optional<int>(0));
}

// ---------------------------------------------------------------------------------------------
// A stored description the reader cannot build the window from stops the start-up: the error
// names what is wrong and where, on stderr and in a message box, and the program exits with 1.

struct BadDescription {
  const char* name;
  const char* program;
  const char* message;  // a pattern
};

class BrokenDescription : public ProgramTest, public testing::WithParamInterface<BadDescription> {};

TEST_P(BrokenDescription, NamesTheFaultAndExitsWithCodeOne) {
  const BadDescription& bad = GetParam();
  StartServer({.depth = 24, .window_manager = true});
  program_ = x_->Launch(bad.program, NameOf(bad.program));
  ASSERT_TRUE(WaitUntil([&] { return BoxShows(*x_, bad.program); })) << "stderr: " << program_->Stderr();
  EXPECT_TRUE(
      std::regex_search(program_->Stderr(), std::regex(NameOf(bad.program) + ": " + bad.message + "\n")))
      << "stderr: " << program_->Stderr();
  const auto form = x_->FindTopLevel("Form1");
  EXPECT_FALSE(form && x_->Viewable(*form)) << "the main window must not open";
  ASSERT_TRUE(DismissBox(*x_, bad.program));
  EXPECT_EQ(program_->Wait(), std::optional<int>(1));
}

INSTANTIATE_TEST_SUITE_P(
    Window, BrokenDescription,
    testing::Values(
        BadDescription{"UnknownClass", GV_UNKNOWN_CLASS_PROGRAM, "Line 25: Class TPushButton not found\\."},
        BadDescription{"UnknownProperty", GV_UNKNOWN_PROPERTY_PROGRAM,
                       "Line 31: Property Flat does not exist in TButton\\."},
        BadDescription{"UnknownMethod", GV_UNKNOWN_METHOD_PROGRAM,
                       "Line 32: Method Button2Click does not exist in TForm1\\."},
        BadDescription{"CutShort", GV_CUT_SHORT_PROGRAM, "Line 28: Missing '\\}' at the end of Button1\\."}),
    CaseName<BadDescription>);

}  // namespace
}  // namespace gvtest
