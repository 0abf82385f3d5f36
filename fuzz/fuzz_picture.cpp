// Fuzz target: a picture record, all the way through. The record is read (class name, count,
// stream, JPEG header), the picture decoded and assigned to a bitmap, and a press rendered on
// an offscreen canvas. Every input must end in a result or a clear exception.
#include <cstddef>
#include <cstdint>

#include "gray/rendition.h"
#include "picture/jpeg.h"
#include "platform/graphics/graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gv;
  // Both displays: the 24-bit decode and the quantised 8-bit one.
  static int depth = 24;
  depth = size % 2 == 0 ? 24 : 8;
  SetDisplayDepthSource([] { return depth; });
  try {
    TPicture picture;
    TBytesStream stream({reinterpret_cast<const std::byte*>(data), size});
    picture.ReadData(stream);
    // Decoding pictures of hundreds of megapixels only spends the fuzzer's time; their limits
    // have tests of their own.
    if (std::int64_t{picture.Width()} * picture.Height() > (std::int64_t{1} << 22)) return 0;
    TBitmap copy;
    copy.Assign(*picture.Graphic());
    TMemorySurface surface(640, 360);
    TCanvas canvas(surface);
    canvas.Draw(0, 0, picture.Graphic());
    gray::PaintGrayRendition(picture.Graphic(), canvas);
  } catch (const Exception&) {
    // A clear error is a good outcome for a broken picture.
  }
  return 0;
}
