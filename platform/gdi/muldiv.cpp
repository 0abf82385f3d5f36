// The drawing interface's rounding scale, the same on every system.
#include "platform/gdi/gdi.h"

namespace gv {

int MulDiv(int value, int m, int d) {
  const long long p = static_cast<long long>(value) * m;
  const long long half = d / 2;
  return static_cast<int>(p >= 0 ? (p + half) / d : (p - half) / d);
}

}  // namespace gv
