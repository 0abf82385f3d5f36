// How the program ends: closed by the user, or stopped at start-up by a picture the decoder
// rejects or by a display it cannot open.
#include <X11/keysym.h>
#include <unistd.h>

#include <regex>

#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

struct CloseWay {
  const char* name;
  void (*close)(const XServer&, XWindow);
};

const CloseWay kCloseBox{"CloseBox", [](const XServer& x, XWindow w) { x.SendDelete(w); }};
const CloseWay kAltF4{"AltF4", [](const XServer& x, XWindow) { x.Tap(XK_F4, {XK_Alt_L}); }};

class Close : public ProgramTest, public testing::WithParamInterface<std::tuple<bool, CloseWay>> {};

TEST_P(Close, EndsProgramWithCodeZero) {
  const auto& [window_manager, way] = GetParam();
  Launch({.depth = 24, .window_manager = window_manager});
  FocusForm();
  way.close(*x_, form_);
  EXPECT_EQ(program_->Wait(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Window, Close, testing::Combine(testing::Bool(), testing::Values(kCloseBox, kAltF4)),
                         [](const testing::TestParamInfo<Close::ParamType>& p) {
                           return std::string(std::get<0>(p.param) ? "Openbox" : "NoWindowManager") +
                                  std::get<1>(p.param).name;
                         });

// Another client destroys the main window: the window gone is the window closed. The program
// ends as a close ends it, with code 0, and says nothing: the errors of what it still had on
// the destroyed window (its button's window, the picture its text is drawn through) are
// expected. With a press just before, so that the window has drawn text and pixels.
class DestroyedElsewhere : public ProgramTest, public testing::WithParamInterface<bool> {};

TEST_P(DestroyedElsewhere, EndsProgramQuietlyWithCodeZero) {
  Launch({.depth = 24, .window_manager = GetParam()});
  FocusForm();
  ClickButton();
  ASSERT_TRUE(WaitForRendition());
  x_->Destroy(form_);
  EXPECT_EQ(program_->Wait(), std::optional<int>(0));
  EXPECT_EQ(program_->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Window, DestroyedElsewhere, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "Openbox" : "NoWindowManager";
                         });

// A picture whose header the decoder rejects stops the start-up: the error goes to stderr and
// into a message box captioned with the program's name, and dismissing the box ends it.
struct Dismiss {
  const char* name;
  void (*dismiss)(const XServer&, XWindow box);
};

class BadPicture : public ProgramTest, public testing::WithParamInterface<Dismiss> {};

TEST_P(BadPicture, ReportsDecoderErrorAndExitsWithCodeOne) {
  StartServer({.depth = 24, .window_manager = true});
  program_ = x_->Launch(GV_BADHEADER_PROGRAM, "grayview_badheader");
  const XWindow box = x_->WaitForTopLevel("grayview_badheader");

  const int code = JpegHeaderError(GV_BADHEADER_JPG);
  ASSERT_NE(code, 0) << "the test picture should be rejected by libjpeg";
  const std::regex message("JPEG error #" + std::to_string(code) + "\\b");
  EXPECT_TRUE(WaitUntil([&] { return std::regex_search(program_->Stderr(), message); }))
      << "stderr: " << program_->Stderr();
  const auto form = x_->FindTopLevel("Form1");
  EXPECT_FALSE(form && x_->Viewable(*form)) << "the main window must not open";
  EXPECT_TRUE(program_->Running()) << "the box waits to be dismissed";

  ASSERT_TRUE(WaitUntil([&] { return x_->HasFocus(box); })) << "the box never got the focus";
  GetParam().dismiss(*x_, box);
  EXPECT_EQ(program_->Wait(), std::optional<int>(1));
}

INSTANTIATE_TEST_SUITE_P(Window, BadPicture,
                         testing::Values(Dismiss{"Return",
                                                 [](const XServer& x, XWindow) { x.Tap(XK_Return); }},
                                         Dismiss{"ClickOk",
                                                 [](const XServer& x, XWindow box) {
                                                   // The box's one button is its OK button.
                                                   const auto children = x.Children(box);
                                                   ASSERT_FALSE(children.empty())
                                                       << "the box has no button window";
                                                   const Rect ok = children.front().second;
                                                   x.Click(box, ok.x + ok.width / 2, ok.y + ok.height / 2);
                                                 }}),
                         CaseName<Dismiss>);

TEST(NoDisplay, ExplainsAndExitsWithCodeOne) {
  // A display number nobody serves: no socket and no lock file for it.
  int n = 4000;
  while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0 ||
         access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) {
    ++n;
  }
  TempDir dir;
  Child program({.argv = {GV_PROGRAM},
                 .env = {"DISPLAY=:" + std::to_string(n)},
                 .log_dir = dir.Path(),
                 .name = "grayview"});
  EXPECT_EQ(program.Wait(), std::optional<int>(1));
  EXPECT_TRUE(std::regex_search(program.Stderr(), std::regex("display", std::regex::icase)))
      << "stderr: " << program.Stderr();
}

}  // namespace
}  // namespace gvtest
