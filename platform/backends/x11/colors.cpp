// The pixel values of colours on the screen: computed from the visual's masks on a TrueColor
// screen; elsewhere cells the program holds read-only: allocated, or shared with the nearest
// cell of a full colormap, or, where that cell is another client's to change, allocated in a
// colormap of the program's own.
#include <X11/Xft/Xft.h>

#include <numeric>

#include "platform/backends/x11/backend.h"

namespace gv::x11 {

namespace {

std::uint32_t RgbKey(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

double Distance(const XColor& a, const XColor& b) {
  const double dr = (a.red - b.red) / 257.0, dg = (a.green - b.green) / 257.0, db = (a.blue - b.blue) / 257.0;
  return dr * dr + dg * dg + db * db;
}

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
  std::optional<unsigned long> pixel = Allocate(want);
  if (!pixel) pixel = ShareNearest(want);
  if (!pixel && !ownColormap_) {
    // Only another client's cell is near: our own colormap, where every colour is ours.
    UseOwnColormap();
    pixel = Allocate(want);
    if (!pixel) pixel = ShareNearest(want);
  }
  // Nothing at all to be had, with every cell of our own colormap taken by others: its first.
  const unsigned long value = pixel.value_or(0);
  cells_.emplace(key, value);
  return value;
}

// A read-only cell of exactly this colour (as the screen rounds it), ours from now on.
std::optional<unsigned long> ConnectionImpl::Allocate(XColor color) {
  if (!XAllocColor(dpy, colormap, &color)) return std::nullopt;
  if (!ownColormap_) {
    if (!defaultCells_) defaultCells_.emplace(dpy, colormap);
    defaultCells_->Add(color.pixel);
  }
  if (held_.size() <= color.pixel) held_.resize(color.pixel + 1);
  held_[color.pixel] = true;
  return color.pixel;
}

// The colormap is full: the cell whose colour is nearest to want, shared read-only. One we hold
// already serves as it is; asked for another's exact colour, the server gives a read-only cell of
// that colour where there is one, and refuses a cell another client may change. In the default colormap only
// the nearest cell will do (a farther one would show the picture worse than a colormap of our own); in our
// own colormap, where another client could still take cells, the nearest that can be shared.
std::optional<unsigned long> ConnectionImpl::ShareNearest(const XColor& want) {
  if (snapshot_.empty()) {
    snapshot_.resize(static_cast<std::size_t>(visual->map_entries));
    for (std::size_t i = 0; i < snapshot_.size(); ++i) snapshot_[i].pixel = i;
    XQueryColors(dpy, colormap, snapshot_.data(), static_cast<int>(snapshot_.size()));
    unshared_.assign(snapshot_.size(), false);
  }
  std::vector<std::size_t> order(snapshot_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return Distance(snapshot_[a], want) < Distance(snapshot_[b], want);
  });
  for (const std::size_t i : order) {
    if (unshared_[i]) {
      if (!ownColormap_) return std::nullopt;
      continue;
    }
    if (i < held_.size() && held_[i]) return snapshot_[i].pixel;
    if (const std::optional<unsigned long> pixel = Allocate(snapshot_[i])) return pixel;
    unshared_[i] = true;
    if (!ownColormap_) return std::nullopt;
  }
  return std::nullopt;
}

// Every window of ours moves to a colormap of its own, and what was drawn in the default one's
// cells is drawn again. Those cells stay held, so that what was drawn with them elsewhere (the
// icon's pixmap, which a manager shows through the default colormap) keeps its colours.
void ConnectionImpl::UseOwnColormap() {
  ownColormap_ = ColormapOwner(dpy, XCreateColormap(dpy, root, visual, AllocNone));
  textColors_.clear();  // Xft's colours go back to the default colormap
  colormap = ownColormap_.get();
  cells_.clear();
  held_.clear();
  snapshot_.clear();
  unshared_.clear();
  cube_.clear();
  ++colormapChanges;
  for (const auto& [id, w] : windows) {
    XSetWindowColormap(dpy, id, colormap);
    XSetWindowBackground(dpy, id, Pixel(w->background));
    w->cleared.clear();  // it shows the old background's cell
    XClearArea(dpy, id, 0, 0, 0, 0, True);
  }
  // With no manager to install the colormap of the window with the focus, the program does.
  if (manager.Find() == WindowManager::Absent) XInstallColormap(dpy, colormap);
}

std::span<const std::uint32_t> ConnectionImpl::CubeTable() {
  // Made again should the colormap change while it is being made.
  while (cube_.empty()) {
    const int changes = colormapChanges;
    std::vector<std::uint32_t> cube(kCubeSize);
    for (int i = 0; i < kCubeSize; ++i) {
      const PALETTEENTRY e = CubeColor(i);
      cube[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(Pixel({e.peRed, e.peGreen, e.peBlue}));
    }
    if (changes == colormapChanges) cube_ = std::move(cube);
  }
  return cube_;
}

std::vector<std::uint32_t> ConnectionImpl::PaletteTable(std::span<const PALETTEENTRY> colors) {
  std::vector<std::uint32_t> table(colors.size());
  for (int changes = -1; changes != colormapChanges;) {
    changes = colormapChanges;
    for (std::size_t i = 0; i < table.size(); ++i)
      table[i] = static_cast<std::uint32_t>(Pixel({colors[i].peRed, colors[i].peGreen, colors[i].peBlue}));
  }
  return table;
}

const XftColor& ConnectionImpl::TextColor(Rgb color) {
  const std::uint32_t key = RgbKey(color);
  if (const auto it = textColors_.find(key); it != textColors_.end()) return it->second.get();
  const XRenderColor value{static_cast<unsigned short>(color.r * 257),
                           static_cast<unsigned short>(color.g * 257),
                           static_cast<unsigned short>(color.b * 257), 0xFFFF};
  XftColor xft{};
  if (XftColorAllocValue(dpy, visual, colormap, &value, &xft))
    return textColors_.try_emplace(key, dpy, visual, colormap, xft).first->second.get();
  // No cell of its exact colour to be had: draw with the one Pixel finds instead.
  xft.pixel = Pixel(color);
  xft.color = value;
  return textColors_.try_emplace(key, xft).first->second.get();
}

}  // namespace gv::x11
