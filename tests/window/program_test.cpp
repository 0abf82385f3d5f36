#include "tests/window/program_test.h"

#include <iostream>

namespace gvtest {

Tolerance PhotoToleranceAt(int depth) {
  if (depth > 8) return {};
  return {.max_abs = 255, .mean_abs = 12.0};
}

Tolerance GrayToleranceAt(int depth) {
  if (depth > 8) return {};
  return {.max_abs = 255, .mean_abs = 8.0};
}

void ProgramTest::TearDown() {
  if (HasFailure() && program_) {
    std::cerr << "program's stderr:\n" << program_->Stderr() << "\n";
  }
  program_.reset();
  x_.reset();
}

void ProgramTest::StartServer(const XServer::Options& options) { x_ = std::make_unique<XServer>(options); }

void ProgramTest::Launch(const XServer::Options& options, const std::string& program) {
  StartServer(options);
  program_ = x_->Launch(program, "grayview");
  form_ = x_->WaitForTopLevel("Form1");
  ASSERT_TRUE(WaitForPhoto());
}

testing::AssertionResult ProgramTest::WaitForPixels(const Rect& r, const Picture& expected, Tolerance tol,
                                                    const std::function<bool(int, int)>& skip) const {
  const Picture want = x_->OnScreenGrid(expected);
  testing::AssertionResult last = testing::AssertionFailure();
  WaitUntil([&] {
    last = SamePixels(x_->Grab(form_, r.x, r.y, r.width, r.height), want, tol, skip);
    return static_cast<bool>(last);
  });
  if (!last) last << " in " << r;
  return last;
}

testing::AssertionResult ProgramTest::WaitForPhoto() const {
  return WaitForPixels(kPhotoRect, Photo(), PhotoToleranceAt(x_->Depth()));
}

testing::AssertionResult ProgramTest::WaitForRendition() const {
  return WaitForPixels(kRenditionRect, PhotoGray(), GrayToleranceAt(x_->Depth()));
}

testing::AssertionResult ProgramTest::WaitForBackgroundAtRendition() const {
  return WaitForPixels(kRenditionRect, Picture(kRenditionRect.width, kRenditionRect.height, kBtnFace),
                       GrayToleranceAt(x_->Depth()));
}

testing::AssertionResult ProgramTest::StaysBackgroundAtRendition(Millis period) const {
  const Picture background(kRenditionRect.width, kRenditionRect.height, x_->OnScreenGrid(kBtnFace));
  const Tolerance tol = GrayToleranceAt(x_->Depth());
  testing::AssertionResult last = testing::AssertionSuccess();
  WaitUntil(
      [&] {
        last = SamePixels(
            x_->Grab(form_, kRenditionRect.x, kRenditionRect.y, kRenditionRect.width, kRenditionRect.height),
            background, tol);
        return !last;
      },
      period);
  return last;
}

Rect ProgramTest::Button() const {
  for (const auto& [w, r] : x_->Children(form_)) {
    if (x_->Viewable(w)) return r;
  }
  ADD_FAILURE() << "the form has no child window for the button";
  return {};
}

void ProgramTest::ClickButton() const {
  const Rect b = Button();
  x_->Click(form_, b.x + b.width / 2, b.y + b.height / 2);
}

void ProgramTest::FocusForm() const {
  if (!x_->HasWindowManager()) {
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
