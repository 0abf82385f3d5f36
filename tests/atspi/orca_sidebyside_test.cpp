// What Orca says of grayview and of a plain GTK 3 program of the same layout (gtk_peer.py),
// driven by the same keys: the start, flat review before and after a press and after a
// minimise and restore, where-am-I, say-all, the error box opened and dismissed. Both are printed
// side by side, step by step; what grayview must give is asserted: an icon in flat review before
// a press, two after, one straight after a restore, the box's icon, "Form1 frame" and
// nothing grayed once the box is dismissed, and no assertion in Orca's log.
#include <X11/keysym.h>

#include <iomanip>
#include <iostream>
#include <map>
#include <regex>

#include "tests/atspi/client.h"
#include "tests/atspi/orca.h"

namespace gvtest {
namespace {

struct Step {
  const char* name;
  // What Orca says last at this step, to wait for.
  std::string last;
};

// What Orca said at each step, by step.
using Transcript = std::map<std::string, std::string>;

// The icons in node and below it.
int Icons(const atspi::Node& node) {
  int count = node.GetRole() == atspi::Role::Icon ? 1 : 0;
  for (const atspi::Node& child : node.Children()) count += Icons(child);
  return count;
}

int Count(const std::string& text, const std::string& word) {
  const std::regex whole("\\b" + word + "\\b");
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), whole), {}));
}

class SideBySide : public ScreenReader {
 protected:
  // Runs the steps on program, which is launched as name, and keeps what Orca says at each. The
  // test's own client waits, before a flat review, until the program's tree shows what its
  // window does (the rendition once painted, and gone while minimised, unless the program keeps
  // it), so that what Orca reads is what it was told.
  Transcript Run(const std::string& program, const std::string& name, const std::vector<std::string>& env,
                 bool keeps_rendition) {
    Transcript said;
    std::size_t from = Said().size();
    child_ = x_->Launch(program, name, env);
    form_ = x_->WaitForTopLevel("Form1");
    const atspi::Node app = atspi::WaitForApplication(child_->Pid());
    const atspi::Node frame = app ? app.Find(atspi::Role::Frame, "Form1") : atspi::Node();
    EXPECT_TRUE(frame) << name << " has no frame Form1 on the bus";
    const auto icons = [&](int n) {
      EXPECT_TRUE(atspi::Pump([&] { return frame && Icons(frame) == n; }))
          << name << ": not " << n << " icons";
    };
    const auto step = [&](const char* what, const std::function<void()>& keys,
                          const std::vector<std::string>& last) {
      from = Said().size();
      keys();
      EXPECT_TRUE(WaitToSay(from, last, std::string("at ") + what + " (" + name + ")"));
      said[what] = Said().substr(std::min(from, Said().size()));
    };
    EXPECT_TRUE(WaitToSay(from, {"-->> push button"}, "at the start (" + name + ")"));
    said["start"] = Said().substr(from);
    // Into flat review, its top line, the next line, and out: the window's lines are the photo's
    // (with the rendition beside it) and the button's; the box's its icon's with its text, and
    // its button's. No key twice in a row, which Orca would take for a double press.
    const auto review = [&] {
      x_->Tap(XK_KP_Subtract);
      x_->Tap(XK_KP_Home, {XK_Insert});
      x_->Tap(XK_KP_Page_Up);
      x_->Tap(XK_KP_Subtract);
    };
    step("flat review", review, {"Leaving flat review"});
    step("where am I", [&] { x_->Tap(XK_KP_Enter); }, {"push button"});
    step("say all", [&] { x_->Tap(XK_KP_Add); }, {"push button"});
    step("a press", [&] { x_->Tap(XK_space); }, {"space"});
    icons(2);
    step("flat review after a press", review, {"Leaving flat review"});
    // Orca says nothing of the same window coming back. The tree is waited for while the window
    // is minimised, not after the restore: flat review starts as soon as the window is back,
    // before or after its repaint.
    step("a minimise and restore",
         [&] {
           Minimise(*x_, form_);
           icons(keeps_rendition ? 2 : 1);
           Restore(*x_, form_);
         },
         {});
    step("flat review after the restore", review, {"Leaving flat review"});
    step("the box opened",
         [&] {
           EXPECT_TRUE(ArmRefusal(*child_));
           x_->Tap(XK_space);
         },
         {"OK push button"});
    step("flat review of the box", review, {"Leaving flat review"});
    step("the box dismissed", [&] { x_->Tap(XK_Return); }, {"Form1 frame"});
    x_->SendDelete(form_);
    EXPECT_TRUE(child_->Wait().has_value()) << name << " did not end";
    child_.reset();
    return said;
  }

  std::unique_ptr<Child> child_;
};

TEST_F(SideBySide, GrayviewTellsWhatAGtkProgramTells) {
  StartOrca();
  if (HasFatalFailure()) return;
  const Transcript ours = Run(GV_NOMEM_PROGRAM, "grayview_nomem", {}, false);
  const Transcript gtk = Run(GV_GTK_PEER, "gtk_peer", {std::string("GV_PEER_PHOTO=") + GV_PHOTO_JPG}, true);

  std::cout << "[ figure   ] what Orca said, grayview | GTK:\n";
  for (const auto& [step, text] : ours) {
    std::cout << "--- " << step << "\n"
              << text << "  |\n"
              << (gtk.count(step) ? gtk.at(step) : "") << std::flush;
  }

  // The line flat review reads holds the photo, then the rendition beside it, then the photo
  // alone again once a restore has painted the window again.
  EXPECT_EQ(Count(ours.at("flat review"), "icon"), 1);
  EXPECT_EQ(Count(ours.at("flat review after a press"), "icon"), 2);
  EXPECT_EQ(Count(ours.at("flat review after the restore"), "icon"), 1);
  EXPECT_NE(ours.at("flat review of the box").find("Error"), std::string::npos) << "the box's icon";
  const std::string& after = ours.at("the box dismissed");
  EXPECT_NE(after.find("Form1 frame"), std::string::npos);
  EXPECT_EQ(after.find("grayed"), std::string::npos);
  const std::string log = orca_->Stderr();
  EXPECT_EQ(log.find("assertion"), std::string::npos) << log;
}

}  // namespace
}  // namespace gvtest
