/*
 * Drives the program through a private X server and judges it by the pixels read back from its
 * window. Launch leaves a server, a running program and its main window in the fixture's members,
 * and the waiting, clicking and focusing methods work on these, so they need that set-up first.
 * Pixel checks go through Shows, which WaitForPixels repeats until it succeeds and
 * StaysBackgroundAtRendition until it fails. The free functions at the end take the server or
 * program as arguments, so they serve for message boxes, signals and minimising without the
 * fixture.
 */
#include "tests/window/program_test.h"

#include <signal.h>

#include <filesystem>
#include <iostream>
#include <iterator>

namespace gvtest {

void ProgramTest::TearDown() {
  if (HasFailure() && program_) {
    std::cerr << "program's stderr:\n" << program_->Stderr() << "\n";
  }
  // The program goes before this fixture's hold on the server, so it is not left running on a
  // display that has vanished.
  program_.reset();
  x_.reset();
}

void ProgramTest::StartServer(const XServer::Options& options) { x_ = std::make_unique<XServer>(options); }

void ProgramTest::Launch(const XServer::Options& options, const std::string& program) {
  StartServer(options);
  program_ = x_->Launch(program, "grayview");
  form_ = x_->WaitForTopLevel("Form1");
  // A fatal assertion leaves only this function: a test goes on after a failed Launch unless it
  // checks HasFatalFailure.
  ASSERT_TRUE(WaitForPhoto());
}

const Picture& ProgramTest::PhotoOnScreen() const { return x_->Depth() <= 8 ? QuantisedPhoto() : Photo(); }

const Picture& ProgramTest::RenditionOnScreen() const {
  return x_->Depth() <= 8 ? QuantisedPhotoGray() : PhotoGray();
}

testing::AssertionResult ProgramTest::Shows(const Picture& actual, const Picture& expected,
                                            const std::function<bool(int, int)>& skip) const {
  const std::vector<Rgb> cells = x_->ColormapColors();
  // A screen without colormap entries falls through to the exact comparison below.
  if (!cells.empty()) return NearestCells(actual, expected, cells, skip);
  return SamePixels(actual, x_->OnScreenGrid(expected), {}, skip);
}

testing::AssertionResult ProgramTest::WaitForPixels(const Rect& r, const Picture& expected,
                                                    const std::function<bool(int, int)>& skip) const {
  testing::AssertionResult last = testing::AssertionFailure();
  // The result of the wait can be ignored, as last keeps the outcome of the latest attempt, with
  // its description of the difference.
  WaitUntil([&] {
    last = Shows(x_->Grab(form_, r.x, r.y, r.width, r.height), expected, skip);
    return static_cast<bool>(last);
  });
  if (!last) last << " in " << r;
  return last;
}

testing::AssertionResult ProgramTest::WaitForPhoto() const {
  return WaitForPixels(kPhotoRect, PhotoOnScreen());
}

testing::AssertionResult ProgramTest::WaitForRendition() const {
  return WaitForPixels(kRenditionRect, RenditionOnScreen());
}

testing::AssertionResult ProgramTest::WaitForBackgroundAtRendition() const {
  return WaitForPixels(kRenditionRect, Picture(kRenditionRect.width, kRenditionRect.height, kBtnFace));
}

testing::AssertionResult ProgramTest::StaysBackgroundAtRendition(Millis period) const {
  const Picture background(kRenditionRect.width, kRenditionRect.height, kBtnFace);
  testing::AssertionResult last = testing::AssertionSuccess();
  // The poll is turned round: it ends early on the first difference, and running out the period is
  // the success.
  WaitUntil(
      [&] {
        last = Shows(
            x_->Grab(form_, kRenditionRect.x, kRenditionRect.y, kRenditionRect.width, kRenditionRect.height),
            background);
        return !last;
      },
      period);
  return last;
}

Rect ProgramTest::Button() const {
  // Takes the first viewable child, passing over hidden ones.
  for (const auto& [w, r] : x_->Children(form_)) {
    if (x_->Viewable(w)) return r;
  }
  ADD_FAILURE() << "the form has no child window for the button";
  return {};
}

void ProgramTest::ClickButton() const {
  const Rect b = Button();
  // The centre, by integer division: a button at 248,136 of 75 by 25 is clicked at 285,148.
  x_->Click(form_, b.x + b.width / 2, b.y + b.height / 2);
}

void ProgramTest::FocusForm() const {
  if (!x_->HasWindowManager()) {
    // This point is clear of the photo, the button and the rendition, which ends at x 580 and y
    // 320.
    x_->MoveTo(form_, 600, 340);
    return;
  }
  // Managers that do not give a new window the focus give it to a window clicked, or to the
  // one under the pointer: a click on the form's background, bottom right, does for both.
  if (!WaitUntil([&] { return x_->HasFocus(form_); }, 1000ms)) {
    const Rect client = x_->ClientRect(form_);
    x_->Click(form_, client.width - 4, client.height - 4);
  }
  ASSERT_TRUE(WaitUntil([&] { return x_->HasFocus(form_); })) << "the form never got the focus";
}

}  // namespace gvtest

namespace gvtest {

std::string NameOf(const std::string& program) { return std::filesystem::path(program).filename().string(); }

long Count(const std::string& text, const std::regex& pattern) {
  return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
}

bool BoxShows(const XServer& x, const std::string& program) {
  const auto box = x.FindTopLevel(NameOf(program));
  return box && x.Viewable(*box);
}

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

testing::AssertionResult ArmRefusal(Child& program) {
  const std::regex armed("refusal armed\n");
  // Counted before the signal, so that an earlier arming is not taken for this one: with one line
  // already there, the wait is for a second.
  const long before = Count(program.Stdout(), armed);
  if (kill(program.Pid(), SIGUSR1) != 0) return testing::AssertionFailure() << "cannot signal the program";
  if (!WaitUntil([&] { return Count(program.Stdout(), armed) > before; }))
    return testing::AssertionFailure() << "the program did not arm its refusal";
  return testing::AssertionSuccess();
}

void Minimise(const XServer& x, XWindow form) {
  constexpr long kIconic = 3;
  x.Iconify(form);
  // Both are required, since the state property and the unmapping need not change together.
  ASSERT_TRUE(WaitUntil([&] { return x.WmState(form) == kIconic && !x.Viewable(form); }))
      << "the form was not minimised";
}

void Restore(const XServer& x, XWindow form) {
  constexpr long kNormal = 1;
  x.Activate(form);
  ASSERT_TRUE(WaitUntil([&] { return x.WmState(form) == kNormal && x.Viewable(form); }))
      << "the form was not restored";
}

void MinimiseAndRestore(const XServer& x, XWindow form) {
  Minimise(x, form);
  // A failed assertion in Minimise returns only from Minimise, so it is checked here before
  // restoring.
  if (testing::Test::HasFatalFailure()) return;
  Restore(x, form);
}

}  // namespace gvtest
