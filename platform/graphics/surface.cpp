// Canvases, and the surface that draws into memory.
#include <algorithm>
#include <array>
#include <bit>

#include "platform/graphics/graphics.h"
#include "platform/pixels/pixelrows.h"

namespace gv {

namespace {

// Puts red in the high channel, the reverse of the 0x00BBGGRR that ColorToRGB returns: pure red is
// 0x0000FF there and 0xFF0000 here.
constexpr std::uint32_t ToXRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

}  // namespace

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty()) return;
  graphic->Draw(*this, {x, y, x + graphic->Width(), y + graphic->Height()});
}

// Negative sizes become 0 before the product is taken; width_ and height_ are declared ahead of
// pixels_, so they are already set when it is allocated.
TMemorySurface::TMemorySurface(int width, int height, TColor background)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(width_) *
                                                static_cast<std::size_t>(height_))) {
  FillRect({0, 0, width_, height_}, background);
}

// A point outside the surface reads as 0, which is also what a black pixel gives.
std::uint32_t TMemorySurface::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

void TMemorySurface::FillRect(const TRect& rect, TColor color) {
  // A system colour is resolved once, at the time of the fill; pixels already written keep their
  // value if the scheme changes later.
  const std::uint32_t rgb = ColorToRGB(color);
  const std::uint32_t value = ToXRGB(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
  const TRect area = rect.Intersect({0, 0, width_, height_});
  if (area.Empty()) return;
  for (int y = area.Top; y < area.Bottom; ++y)
    FillWordRow(&pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(area.Left)],
                value, static_cast<std::size_t>(area.Width()));
}

void TMemorySurface::DrawPixels(int x, int y, const TPixelView& pixels) {
  // Clips to the surface. With x = -3 and 10 columns on a wide surface, x0 is 0 and x1 is 7, so
  // count is 7 and skip passes over the first 3 source pixels.
  const int x0 = std::max(x, 0), x1 = std::min(x + pixels.width, width_);
  const int y0 = std::max(y, 0), y1 = std::min(y + pixels.height, height_);
  // Only the columns need this test: a negative width would wrap to a huge count, while an empty
  // range of rows just ends the loops below at once.
  if (x0 >= x1) return;
  const auto count = static_cast<std::size_t>(x1 - x0);
  const auto skip = static_cast<std::size_t>(x0 - x);
  // Takes a row of the surface; the matching source row is row - y, which is not negative because
  // y0 is at least y.
  const auto target = [&](int row) {
    return &pixels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                    static_cast<std::size_t>(x0)];
  };

  // The words' bytes are blue, green, red, 0 where the machine is little-endian.
  constexpr bool kBgrxWords = std::endian::native == std::endian::little;
  const auto bytes = [&](int row) { return reinterpret_cast<std::uint8_t*>(target(row)); };
  if (pixels.format == pf24bit && kBgrxWords) {
    for (int row = y0; row < y1; ++row) ExpandBgrRow(pixels.Row(row - y) + 3 * skip, bytes(row), count);
  } else if (pixels.format == pf24bit) {
    for (int row = y0; row < y1; ++row) BgrToWordRow(pixels.Row(row - y) + 3 * skip, target(row), count);
  } else if (kBgrxWords && IsGrayRamp(pixels.colors)) {
    // In a gray ramp the index is the gray value itself, so the colour table need not be built.
    // One byte a pixel, hence skip without the factor 3.
    for (int row = y0; row < y1; ++row) ExpandGrayRow(pixels.Row(row - y) + skip, bytes(row), count);
  } else {
    // Always 256 entries, so every possible index stays inside the table; indices beyond the
    // view's colours draw black.
    std::array<std::uint32_t, 256> table{};
    for (std::size_t i = 0; i < pixels.colors.size() && i < table.size(); ++i)
      table[i] = ToXRGB(pixels.colors[i].peRed, pixels.colors[i].peGreen, pixels.colors[i].peBlue);
    for (int row = y0; row < y1; ++row)
      IndexToWordRow(pixels.Row(row - y) + skip, table.data(), target(row), count);
  }
}

}  // namespace gv
