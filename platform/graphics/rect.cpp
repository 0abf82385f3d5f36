// Rectangles taken out of rectangles.
#include "platform/graphics/graphics.h"

namespace gv {

// Cuts the holes out one after another, each from the parts the earlier ones left, so holes may
// overlap or reach outside area. An empty area gives no parts.
std::vector<TRect> Subtract(const TRect& area, std::span<const TRect> holes) {
  std::vector<TRect> parts;
  if (!area.Empty()) parts.push_back(area);
  for (const TRect& hole : holes) {
    std::vector<TRect> left;
    for (const TRect& p : parts) {
      const TRect h = p.Intersect(hole);
      if (h.Empty()) {
        left.push_back(p);
        continue;
      }
      // Full-width bands above and below the cut, then the strips beside it, so no two pieces
      // overlap. Taking (2, 3, 5, 6) out of (0, 0, 10, 10) leaves (0, 0, 10, 3), (0, 6, 10, 10),
      // (0, 3, 2, 6) and (5, 3, 10, 6).
      for (const TRect& piece :
           {TRect{p.Left, p.Top, p.Right, h.Top}, TRect{p.Left, h.Bottom, p.Right, p.Bottom},
            TRect{p.Left, h.Top, h.Left, h.Bottom}, TRect{h.Right, h.Top, p.Right, h.Bottom}})
        if (!piece.Empty()) left.push_back(piece);
    }
    parts = std::move(left);
  }
  return parts;
}

}  // namespace gv
