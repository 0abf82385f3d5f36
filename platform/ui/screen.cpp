// The screen, its display, the display's system colours while one is open, and its depth for
// the graphics that decode for it.
#include "platform/ui/screen.h"

#include "platform/classes/classes.h"
#include "platform/windowsystem/windowsystem.h"

namespace gv {

namespace {

// System colours as the screen's display answers them now.
std::uint32_t DisplaySystemColor(int index) {
  const ws::Rgb rgb = Screen().Display().SystemColor(index);
  return RGBValue(rgb.r, rgb.g, rgb.b);
}

int ScreenDepth() { return Screen().DisplayBitsPerPixel(); }

}  // namespace

TScreen::TScreen() { SetDisplayDepthSource(ScreenDepth); }
TScreen::~TScreen() {
  SetSystemColorSource(nullptr);
  SetDisplayDepthSource(nullptr);
}

int TScreen::Width() const { return display_ ? display_->ScreenWidth() : 0; }
int TScreen::Height() const { return display_ ? display_->ScreenHeight() : 0; }

ws::Display& TScreen::Display() const {
  if (!display_) throw EInvalidOperation("No display is open");
  return *display_;
}

void TScreen::SetDisplay(std::unique_ptr<ws::Display> display) {
  display_ = std::move(display);
  SetSystemColorSource(display_ ? DisplaySystemColor : nullptr);
  if (!display_) return;
  bits_per_pixel_ = display_->Depth();
  pixels_per_inch_ = display_->PixelsPerInch();
}

void TScreen::CloseDisplay() {
  SetSystemColorSource(nullptr);
  display_.reset();
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

}  // namespace gv
