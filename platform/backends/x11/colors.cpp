// The pixel values of colours on the screen: computed from the visual's masks on a TrueColor
// screen, allocated read-only (or mapped to the nearest cell of a full colormap) elsewhere.
#include <X11/Xft/Xft.h>

#include "platform/backends/x11/xlib.h"

namespace gv::x11 {

namespace {

std::uint32_t RgbKey(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

}  // namespace

unsigned long ConnectionImpl::Pixel(Rgb color) {
  if (trueColor) return TrueColorPixel(layout, color.r, color.g, color.b);
  const std::uint32_t key = RgbKey(color);
  if (const auto it = cells_.find(key); it != cells_.end()) return it->second;
  XColor want{};
  want.red = static_cast<unsigned short>(color.r * 257);
  want.green = static_cast<unsigned short>(color.g * 257);
  want.blue = static_cast<unsigned short>(color.b * 257);
  want.flags = DoRed | DoGreen | DoBlue;
  XColor got = want;
  unsigned long pixel = 0;
  if (XAllocColor(dpy, colormap, &got)) {
    pixel = got.pixel;
    allocated_.push_back(pixel);
  } else {
    pixel = NearestCell(want);
  }
  cells_.emplace(key, pixel);
  return pixel;
}

// The colormap is full: the cell whose colour is closest to want.
unsigned long ConnectionImpl::NearestCell(const XColor& want) {
  if (snapshot_.empty()) {
    snapshot_.resize(static_cast<std::size_t>(visual->map_entries));
    for (std::size_t i = 0; i < snapshot_.size(); ++i) snapshot_[i].pixel = i;
    XQueryColors(dpy, colormap, snapshot_.data(), static_cast<int>(snapshot_.size()));
  }
  unsigned long best = 0;
  double bestDistance = -1;
  for (const XColor& c : snapshot_) {
    const double dr = (c.red - want.red) / 257.0, dg = (c.green - want.green) / 257.0,
                 db = (c.blue - want.blue) / 257.0;
    const double distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = c.pixel;
    }
  }
  return best;
}

std::span<const std::uint32_t> ConnectionImpl::CubeTable() {
  if (cube_.empty()) {
    cube_.resize(kCubeSize);
    for (int i = 0; i < kCubeSize; ++i) {
      const PALETTEENTRY e = CubeColor(i);
      cube_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(Pixel({e.peRed, e.peGreen, e.peBlue}));
    }
  }
  return cube_;
}

const XftColor& ConnectionImpl::TextColor(Rgb color) {
  const std::uint32_t key = RgbKey(color);
  if (const auto it = textColors_.find(key); it != textColors_.end()) return it->second;
  const XRenderColor value{static_cast<unsigned short>(color.r * 257),
                           static_cast<unsigned short>(color.g * 257),
                           static_cast<unsigned short>(color.b * 257), 0xFFFF};
  XftColor xft{};
  if (!XftColorAllocValue(dpy, visual, colormap, &value, &xft)) {
    // No cell to be had: draw with the nearest one instead.
    xft.pixel = Pixel(color);
    xft.color = value;
  }
  return textColors_.emplace(key, xft).first->second;
}

}  // namespace gv::x11
