// The gray palette and the press.
#include "gray/rendition.h"

#include <memory>
#include <utility>

#include "gray/kernel.h"

namespace gv::gray {

void FillGrayPalette(LOGPALETTE& lp) {
  lp.palVersion = 0x300;
  lp.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    lp.palPalEntry[i] = {v, v, v, 0};
  }
}

void PaintGrayRendition(TGraphic* graphic, TCanvas& canvas) {
  // 1. A working copy of the picture at 24 bits per pixel.
  auto A = std::make_unique<TBitmap>();
  if (graphic != nullptr) A->Assign(*graphic);
  A->SetPixelFormat(pf24bit);

  // 2. An 8-bit copy to hold the gray indices.
  auto B = std::make_unique<TBitmap>();
  B->Assign(*A);
  B->SetPixelFormat(pf8bit);

  // 3. The 256-step gray palette, owned by B from here on.
  LOGPALETTE lp;
  FillGrayPalette(lp);
  B->SetPalette(CreatePalette(&lp));

  // 4. One gray index per pixel, row by row from the top. A is only read, so it keeps
  //    sharing its pixels with the picture.
  const TBitmap& source = *A;
  const int H = source.Height();
  for (int r = 0; r < H; ++r) {
    const std::uint8_t* s = source.ScanLine(r).data();
    std::uint8_t* d = B->ScanLine(r).data();
    const int W = source.Width();
    GrayRow(s, d, static_cast<std::size_t>(W));
  }

  // 5. Onto the canvas, right of the button.
  canvas.Draw(kLeft, kTop, B.get());

  // 6. Release A, then B and with it the palette.
  A.reset();
  B.reset();
}

}  // namespace gv::gray
