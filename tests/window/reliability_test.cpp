// Faults a desktop program meets: the X server going away under it, memory running out in the
// middle of a press, for every paint or in the font system, a picture far larger than any window, and a
// broken stored description.
#include <X11/keysym.h>
#include <signal.h>

#include <filesystem>
#include <iterator>
#include <regex>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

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
    ASSERT_TRUE(ArmRefusal(*program_));
    ClickButton();
    ASSERT_TRUE(WaitUntil([&] { return BoxShows(*x_, program); })) << "the press did not fail";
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
// A pixel store cannot be had in the middle of a press (the test build refuses the one store
// after the test arms it, whichever store of the press that is): that press shows "Out of
// memory." and paints nothing, the window stays usable, the next press paints the whole
// rendition, and at the end no bitmap, pixel store or palette is left over.

class OutOfMemory : public ProgramTest, public testing::WithParamInterface<int> {};

TEST_P(OutOfMemory, FailedPressReportsAndNextPressPaints) {
  const std::string program = GV_NOMEM_PROGRAM;
  Launch({.depth = GetParam(), .window_manager = true}, program);
  const Picture background(kRenditionRect.width, kRenditionRect.height, kBtnFace);

  constexpr int kRounds = 2;  // the second shows that a failed press left the program sound
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    x_->ExposeArea(form_, kRenditionRect);
    ASSERT_TRUE(WaitForBackgroundAtRendition());

    ASSERT_TRUE(ArmRefusal(*program_));
    ClickButton();
    ASSERT_TRUE(WaitUntil([&] { return BoxShows(*x_, program); }))
        << "the press with a store refused did not fail";
    // The press is over once its box shows: nothing of the rendition is beside the box.
    const Rect client = x_->ClientRect(form_), box = x_->OuterRect(*x_->FindTopLevel(NameOf(program)));
    const auto under_box = [&](int x, int y) {
      return box.Contains(client.x + kRenditionRect.x + x, client.y + kRenditionRect.y + y);
    };
    EXPECT_TRUE(Shows(
        x_->Grab(form_, kRenditionRect.x, kRenditionRect.y, kRenditionRect.width, kRenditionRect.height),
        background, under_box))
        << "a failed press painted";
    ASSERT_TRUE(DismissBox(*x_, program));

    ClickButton();
    EXPECT_TRUE(WaitForRendition()) << "the press after a failed one";
    EXPECT_FALSE(BoxShows(*x_, program)) << "the press after a failed one reported an error";
  }
  EXPECT_TRUE(WaitForPhoto());

  EXPECT_EQ(Count(program_->Stdout(), std::regex("refused pixel store")), kRounds);
  EXPECT_EQ(Count(program_->Stderr(), std::regex(NameOf(program) + ": Out of memory\\.\n")), kRounds)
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
// No pixel store can be had at all (the test build refuses every one): the first paint cannot
// decode the photo, nor can any paint after it. That is reported once: the repaints that the box
// brings about, over it and once it is dismissed, leave the photo's place in the background and
// open no box of their own. A press still tries and reports as ever, and whenever no box is up,
// the close box ends the program.

class PaintOutOfMemory : public ProgramTest, public testing::WithParamInterface<bool> {};

TEST_P(PaintOutOfMemory, IsReportedOnceAndTheWindowCanBeClosed) {
  const std::string program = GV_OOM_PROGRAM;
  StartServer({.depth = 24, .window_manager = GetParam()});
  program_ = x_->Launch(program, NameOf(program), {"GV_REFUSE_PIXELS=1"});
  ASSERT_TRUE(WaitUntil([&] { return BoxShows(*x_, program); })) << "the first paint did not fail";
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(DismissBox(*x_, program));
  const Picture background(kPhotoRect.width, kPhotoRect.height, kBtnFace);
  const auto repainted = [&] {
    x_->ExposeArea(form_, {0, 0, kFormRect.width, kFormRect.height});
    return WaitForPixels(kPhotoRect, background);
  };
  EXPECT_TRUE(repainted());

  ClickButton();
  ASSERT_TRUE(WaitUntil([&] { return BoxShows(*x_, program); })) << "the press was not reported";
  ASSERT_TRUE(DismissBox(*x_, program));
  EXPECT_TRUE(repainted());

  // Handled after the repaints: with a box of theirs up, the close would wait for ever.
  x_->SendDelete(form_);
  EXPECT_EQ(program_->Wait(), std::optional<int>(0)) << "a box came back";
  EXPECT_EQ(Count(program_->Stderr(), std::regex(NameOf(program) + ": Out of memory\\.\n")), 2)
      << "stderr: " << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Window, PaintOutOfMemory, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "Openbox" : "NoWindowManager";
                         });

// ---------------------------------------------------------------------------------------------
// The font system out of memory (the test build fails every font match after the first few, as
// fontconfig's fail then). The error box needs no match of its own: its face is the window's,
// open already, so the first paint's failure shows in it. And a font that cannot be matched for
// want of memory says so, not that the font is missing.

struct FontMemory {
  const char* name;
  const char* matches;           // how many font matches succeed
  bool refuse_pixels;            // every pixel store refused: the first paint fails
  std::optional<int> exit_code;  // when the program ends by itself, without the test's close
};

class FontOutOfMemory : public ProgramTest, public testing::WithParamInterface<FontMemory> {};

TEST_P(FontOutOfMemory, SaysOutOfMemoryAndTheBoxUsesTheWindowsFace) {
  const FontMemory& c = GetParam();
  const std::string program = GV_OOM_PROGRAM;
  StartServer({.depth = 24});
  std::vector<std::string> env{std::string("GV_FONT_MATCHES=") + c.matches};
  if (c.refuse_pixels) env.emplace_back("GV_REFUSE_PIXELS=1");
  program_ = x_->Launch(program, NameOf(program), env);
  if (c.exit_code) {
    EXPECT_EQ(program_->Wait(), c.exit_code);
  } else {
    ASSERT_TRUE(WaitUntil([&] { return BoxShows(*x_, program); })) << "stderr: " << program_->Stderr();
    ASSERT_TRUE(DismissBox(*x_, program));
    x_->SendDelete(x_->WaitForTopLevel("Form1"));
    EXPECT_EQ(program_->Wait(), std::optional<int>(0));
  }
  const std::string err = program_->Stderr();
  EXPECT_TRUE(std::regex_search(err, std::regex("(^|\n)" + NameOf(program) + ": Out of memory\\.\n"))) << err;
  EXPECT_EQ(err.find("Cannot open the font"), std::string::npos) << err;
  if (!c.exit_code) {
    EXPECT_EQ(err.find("cannot show the message"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Window, FontOutOfMemory,
                         testing::Values(FontMemory{"TheWindowsFontAtStart", "0", false, 1},
                                         FontMemory{"TheBoxAfterTheFirstPaint", "1", true, std::nullopt}),
                         CaseName<FontMemory>);

// ---------------------------------------------------------------------------------------------
// A picture of 16384 x 16384 pixels: the window shows its top-left corner, and a press paints
// that corner's gray rendition.
//
// Painting is the one right outcome wherever the tests run. Decoded at 24 bits the picture takes
// 768 MiB, within the gigabyte a decode may ask for; a press shares those pixels for its 24-bit
// copy and adds 256 MiB for the 8-bit one, and converts for the server only the part the window
// shows. About a gigabyte in all, on machines with many times that (24 GiB where the tests are
// run): an error here would be the program refusing a picture it can hold.

// The part of the picture the test looks at: all that shows left of the button, and its
// rendition, which fits right of the button in the window's client area.
constexpr Rect kCorner{0, 0, kButtonRect.x, kFormRect.height};
constexpr Rect kCornerRendition{kRenditionRect.x, kRenditionRect.y, kCorner.width, kCorner.height};
static_assert(kCornerRendition.x + kCornerRendition.width <= kFormRect.width);

// A gigabyte decoded and converted takes seconds, and many times that under the sanitizers on a
// machine whose cores the other tests keep busy: each step is given a minute, which only a
// program that is stuck uses up.
constexpr auto kHugeStep = 60000ms;

TEST_F(ProgramTest, HugePictureShowsAndPressPaintsItsRendition) {
  const std::string program = GV_HUGE_PROGRAM;
  StartServer({.depth = 24});
  program_ = x_->Launch(program, NameOf(program));
  form_ = x_->WaitForTopLevel("Form1", kHugeStep);
  ASSERT_EQ(x_->ClientRect(form_), kFormRect) << "the corner is measured for the stored client area";
  const Picture tiles = TilesCorner(kCorner.width, kCorner.height);
  Picture photo;
  // JPEG's losses stay near the tiles' edges.
  ASSERT_TRUE(WaitUntil(
      [&] {
        photo = x_->Grab(form_, kCorner.x, kCorner.y, kCorner.width, kCorner.height);
        return static_cast<bool>(SamePixels(photo, tiles, {.max_abs = 96, .mean_abs = 3.0}));
      },
      kHugeStep))
      << SamePixels(photo, tiles, {.max_abs = 96, .mean_abs = 3.0});

  ClickButton();
  const Picture want = GrayRendition(photo);
  testing::AssertionResult painted = testing::AssertionFailure();
  WaitUntil(
      [&] {
        painted = SamePixels(x_->Grab(form_, kCornerRendition.x, kCornerRendition.y, kCornerRendition.width,
                                      kCornerRendition.height),
                             want, {});
        return painted || BoxShows(*x_, program) || !program_->Running();
      },
      kHugeStep);
  ASSERT_TRUE(program_->Running()) << "stderr: " << program_->Stderr();
  ASSERT_FALSE(BoxShows(*x_, program)) << "the press reported an error; stderr: " << program_->Stderr();
  EXPECT_TRUE(painted);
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
