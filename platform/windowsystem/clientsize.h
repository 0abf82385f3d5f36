// How big a top-level window's client area is: what its outer size leaves inside the window
// system's frame, grown by the layout's scale. Every backend sizes its top-levels by this.
#pragma once

#include <algorithm>

#include "platform/graphics/graphics.h"

namespace gv::ws {

// How far a window's frame reaches beyond its client area on each side.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

struct ClientSize {
  int width = 0, height = 0;
  friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

// The largest size a window can have: X keeps positions and sizes in 16 bits.
inline constexpr int kMaxWindowSize = 32767;

// A size as a window can have it: 1 to kMaxWindowSize pixels each way.
inline ClientSize ClampedClientSize(long long width, long long height) {
  return {static_cast<int>(std::clamp<long long>(width, 1, kMaxWindowSize)),
          static_cast<int>(std::clamp<long long>(height, 1, kMaxWindowSize))};
}

// The client size of a top-level window whose outer size, frame included, is outer's: what
// frame leaves inside it, times scaleM / scaleD (rounded down), at least one pixel each way and
// no more than a window can have. A dialog's outer size is its client area's: no frame is
// taken off it.
inline ClientSize ClientSizeFor(const TRect& outer, const FrameExtents& frame, int scaleM, int scaleD) {
  const auto scaled = [&](long long size) { return size * scaleM / scaleD; };
  return ClampedClientSize(scaled(static_cast<long long>(outer.Width()) - frame.left - frame.right),
                           scaled(static_cast<long long>(outer.Height()) - frame.top - frame.bottom));
}

}  // namespace gv::ws
