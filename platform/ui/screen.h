// The screen the program shows its windows on: what the platform measured of it, and the
// window system's display it belongs to. While the screen has a display, system colours resolve
// as that display answers them (ColorToRGB of platform/graphics/graphics.h); while the screen
// is, graphics decode for its depth (DisplayBitsPerPixel there).
#pragma once

#include <memory>

namespace gv {

namespace ws {
class Display;
}

class TScreen {
 public:
  TScreen();
  ~TScreen();
  TScreen(const TScreen&) = delete;
  TScreen& operator=(const TScreen&) = delete;

  // Bits per pixel times colour planes of the display; 24 until a display is set.
  int DisplayBitsPerPixel() const { return bits_per_pixel_; }
  int PixelsPerInch() const { return pixels_per_inch_; }
  // The screen's size in pixels; 0 while no display is open.
  int Width() const;
  int Height() const;

  // The display, opened by the application; EInvalidOperation while there is none.
  ws::Display& Display() const;
  bool HasDisplay() const { return display_ != nullptr; }
  // Takes the display and measures its screen.
  void SetDisplay(std::unique_ptr<ws::Display> display);
  // Closes the display; every window on it must have gone first.
  void CloseDisplay();

 private:
  int bits_per_pixel_ = 24;
  int pixels_per_inch_ = 96;
  std::unique_ptr<ws::Display> display_;
};

TScreen& Screen();

}  // namespace gv
