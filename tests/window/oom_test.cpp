// Memory runs out during start-up: the test build (tests/support/oom.cpp) fails one
// allocation of the program's own, the Nth, for every N from the first to the last that
// start-up makes before its first paint. Each run either stops the start-up, with the message
// on standard error and in a box where one can still be shown (the test dismisses it), and exit
// code 1; or reports the failure and goes on, or starts without it, and then the window shows
// the photo and the close box ends the program with 0. Never a crash, a hang or a sanitizer's
// report, and nothing of the pictures left alive at exit.
#include <filesystem>
#include <regex>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

const std::string kProgram = GV_OOM_PROGRAM;
const std::string kName = std::filesystem::path(kProgram).filename().string();

bool BoxShows(const XServer& x) {
  const auto box = x.FindTopLevel(kName);
  return box && x.Viewable(*box);
}

class StartUpOutOfMemory : public ProgramTest, public testing::WithParamInterface<bool> {
 protected:
  std::unique_ptr<Child> Start(long failing) {
    return x_->Launch(kProgram, kName, {"GV_OOM_AT=" + std::to_string(failing)});
  }

  // Checks the end of one run: what it wrote, and its exit code.
  void Ended(std::optional<int> code, int expected) {
    EXPECT_EQ(code, std::optional<int>(expected)) << "stderr: " << program_->Stderr();
    const std::string err = program_->Stderr();
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    if (expected == 1) {
      EXPECT_TRUE(std::regex_search(err, std::regex("(^|\n)" + kName + ": "))) << err;
    }
    // A failure before main ends the process at once, with nothing to free.
    const std::string out = program_->Stdout();
    if (expected == 0 || out.find("alive at exit") != std::string::npos) {
      EXPECT_TRUE(
          std::regex_search(out, std::regex("alive at exit: bitmaps 0, pixel stores 0, palettes 0\n")))
          << "stdout: " << out;
    }
  }

  // The window shows the photo, and the close box ends the program with 0.
  void RunsNormally() {
    const auto form = x_->FindTopLevel("Form1");
    ASSERT_TRUE(form && x_->Viewable(*form)) << "the program runs on without its window";
    form_ = *form;
    x_->ExposeArea(form_, kPhotoRect);
    EXPECT_TRUE(WaitForPhoto());
    x_->SendDelete(form_);
    Ended(program_->Wait(), 0);
  }
};

TEST_P(StartUpOutOfMemory, EachFailedAllocationStopsTheStartOrIsReportedOrDoneWithout) {
  StartServer({.depth = 24, .window_manager = GetParam()});
  const std::regex painted("painted after ([0-9]+) allocations\n");
  const std::regex failed("failed allocation [0-9]+\n");
  const std::regex said("(^|\n)" + kName + ": ");

  // How many allocations start-up makes: counted by a run that fails none.
  program_ = Start(0);
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(WaitForPhoto());
  std::smatch match;
  std::string out;
  ASSERT_TRUE(WaitUntil([&] { return std::regex_search(out = program_->Stdout(), match, painted); }));
  const long total = std::stol(match[1]);
  x_->SendDelete(form_);
  Ended(program_->Wait(), 0);
  ASSERT_GT(total, 0);

  long stopped = 0, reported = 0, without = 0;
  for (long n = 1; n <= total && !HasFailure(); ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
    program_ = Start(n);
    ASSERT_TRUE(WaitUntil([&] {
      return !program_->Running() || BoxShows(*x_) || std::regex_search(program_->Stdout(), painted);
    })) << "neither ended, nor painted, nor showed a box; stdout: "
        << program_->Stdout();
    // A failure reported on standard error goes on to its box (or to saying that none can be
    // shown), which may come after the window's first paint: waited for, not raced.
    if (program_->Running() && !BoxShows(*x_) && std::regex_search(program_->Stderr(), said)) {
      ASSERT_TRUE(WaitUntil([&] {
        return !program_->Running() || BoxShows(*x_) ||
               program_->Stderr().find("cannot show the message") != std::string::npos;
      })) << "a failure was reported, and then neither its box nor the end came; stderr: "
          << program_->Stderr();
    }
    if (!program_->Running()) {
      Ended(program_->Wait(), 1);
      ++stopped;
      continue;
    }
    if (!BoxShows(*x_)) {
      without += std::regex_search(program_->Stdout(), failed) ? 1 : 0;
      RunsNormally();
      continue;
    }
    const auto box = x_->FindTopLevel(kName);
    const auto children = x_->Children(*box);
    ASSERT_FALSE(children.empty()) << "the box has no button window";
    const Rect ok = children.front().second;
    x_->Click(*box, ok.x + ok.width / 2, ok.y + ok.height / 2);
    ASSERT_TRUE(WaitUntil([&] { return !BoxShows(*x_); })) << "the box did not go";
    // The start stopped, or the window is up: the failure was its first paint's.
    const auto form_up = [&] {
      const auto form = x_->FindTopLevel("Form1");
      return form && x_->Viewable(*form);
    };
    ASSERT_TRUE(WaitUntil([&] { return !program_->Running() || form_up(); }));
    if (!program_->Running()) {
      Ended(program_->Wait(), 1);
      ++stopped;
    } else {
      RunsNormally();
      ++reported;
    }
  }
  std::cout << total << " allocations before the first paint: " << stopped << " stopped the start, "
            << reported << " were reported with the window up, " << without << " were done without\n";
}

INSTANTIATE_TEST_SUITE_P(Window, StartUpOutOfMemory, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "Openbox" : "NoWindowManager";
                         });

}  // namespace
}  // namespace gvtest
