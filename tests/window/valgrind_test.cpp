// The program under valgrind's memcheck for fifty presses: no invalid access, no use of an
// uninitialised value, and no byte lost definitely or indirectly when it ends. Too slow for the
// window tests; tests/reliability/long.sh runs it.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

constexpr int kPresses = 50;
constexpr Millis kSlow = 60000ms;  // start-up under valgrind takes seconds

// The figure valgrind's summary gives for `what` ("definitely lost", "ERROR SUMMARY"), or -1.
long SummaryFigure(const std::string& log, const std::string& what) {
  std::smatch m;
  if (!std::regex_search(log, m, std::regex(what + ":? ([0-9,]+)"))) return -1;
  std::string digits = m[1];
  std::erase(digits, ',');
  return std::stol(digits);
}

TEST_F(ProgramTest, UnderMemcheckFiftyPressesLoseNothing) {
  StartServer({.depth = 24});
  const std::string log = (std::filesystem::path(testing::TempDir()) / "gv-memcheck.log").string();
  const TempDir dir;
  program_ = std::make_unique<Child>(Child::Options{
      .argv = {GV_VALGRIND, "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect",
               "--errors-for-leak-kinds=definite,indirect", "--error-exitcode=99", "--track-origins=yes",
               "--num-callers=30", "--suppressions=" GV_VALGRIND_SUPP, "--log-file=" + log, GV_PROGRAM},
      .env = {"DISPLAY=" + x_->DisplayName()},
      .log_dir = dir.Path(),
      .name = "grayview"});
  form_ = x_->WaitForTopLevel("Form1", kSlow);
  ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(WaitForPhoto()); }, kSlow)) << WaitForPhoto();
  FocusForm();

  for (int press = 0; press < kPresses; ++press) {
    x_->ExposeArea(form_, kRenditionRect);
    ASSERT_TRUE(WaitForBackgroundAtRendition()) << "before press " << press + 1;
    ClickButton();
    ASSERT_TRUE(WaitForRendition()) << "press " << press + 1;
  }
  x_->SendDelete(form_);
  const std::optional<int> code = program_->Wait(kSlow);

  std::ifstream in(log);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::smatch summary;
  std::regex_search(text, summary, std::regex("HEAP SUMMARY:[\\s\\S]*"));
  std::cout << "memcheck after " << kPresses << " presses (full log " << log << "):\n" << summary.str();
  EXPECT_EQ(code, std::optional<int>(0)) << "99 is memcheck's own verdict; see the log";
  EXPECT_EQ(SummaryFigure(text, "ERROR SUMMARY"), 0);
  // With nothing left at the end at all, memcheck prints no leak summary.
  if (text.find("All heap blocks were freed") == std::string::npos) {
    EXPECT_EQ(SummaryFigure(text, "definitely lost"), 0);
    EXPECT_EQ(SummaryFigure(text, "indirectly lost"), 0);
  }
}

}  // namespace
}  // namespace gvtest
