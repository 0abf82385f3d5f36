/*
 * Holds the one display that the program's Screen() shares. SetDisplay installs it and copies its
 * depth and resolution, which stay as they were after CloseDisplay; with no display the width and
 * height are 0 and Display() throws.
 */
#include "platform/screen.h"

#include "platform/classes.h"
#include "platform/windowsystem.h"

namespace gv {

TScreen::TScreen() = default;
TScreen::~TScreen() = default;

int TScreen::Width() const { return display_ ? display_->ScreenWidth() : 0; }
int TScreen::Height() const { return display_ ? display_->ScreenHeight() : 0; }

ws::Display& TScreen::Display() const {
  if (!display_) throw EInvalidOperation("No display is open");
  return *display_;
}

void TScreen::SetDisplay(std::unique_ptr<ws::Display> display) {
  display_ = std::move(display);
  if (!display_) return;
  bits_per_pixel_ = display_->Depth();
  pixels_per_inch_ = display_->PixelsPerInch();
}

void TScreen::CloseDisplay() { display_.reset(); }

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

}  // namespace gv
