// The row expansions to 32-bit words, in the fastest form this processor runs, and the rows
// through tables.
#include "platform/pixels/pixelrows.h"

#include <algorithm>

#include "platform/pixels/halftone.h"
#include "platform/pixels/rowkernels.h"

namespace gv {

namespace {

// The plain form, which also finishes the pixels the vector form leaves over. Bytes 10, 20, 30
// make the word 0x1E140A.
void ExpandBgrRowScalar(const std::uint8_t* s, std::uint8_t* d, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x, s += 3, d += 4) {
    PutWord(d, std::uint32_t{s[0]} | std::uint32_t{s[1]} << 8 | std::uint32_t{s[2]} << 16, 4);
  }
}

void ExpandGrayRowScalar(const std::uint8_t* s, std::uint8_t* d, std::size_t pixels) {
  // The multiplication copies the gray level into the three low bytes and leaves the top one zero:
  // 0x80 becomes 0x808080.
  for (std::size_t x = 0; x < pixels; ++x, d += 4) PutWord(d, s[x] * 0x010101u, 4);
}

#if GV_WEIGH_ROWS

// Unaligned load and store, since a row, or a group 12 bytes into it, can start at any address.
inline __m128i Load128(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store128(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// 16 pixels a step: four groups of four pixels spread to four bytes each, the fourth zero.
// The last group is loaded from byte 32 of the 48, so that no load passes the block.
__attribute__((target("ssse3"))) void ExpandBgrRowSsse3(const std::uint8_t* s, std::uint8_t* d,
                                                        std::size_t pixels) {
  // An index of -1 makes the shuffle write a zero byte, which becomes the fourth byte of each
  // word.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i spreadHigh = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  std::size_t x = 0;
  for (; x + 16 <= pixels; x += 16, s += 48, d += 64) {
    Store128(d, _mm_shuffle_epi8(Load128(s), spread));
    Store128(d + 16, _mm_shuffle_epi8(Load128(s + 12), spread));
    Store128(d + 32, _mm_shuffle_epi8(Load128(s + 24), spread));
    // Loading at byte 36 would read up to byte 51. From byte 32 the last four pixels begin 4 bytes
    // into the vector, which is why spreadHigh starts at 4.
    Store128(d + 48, _mm_shuffle_epi8(Load128(s + 32), spreadHigh));
  }
  // s and d have moved past the full blocks, so they point at the remaining 0 to 15 pixels; a row
  // of 20 is one block and 4 pixels here.
  ExpandBgrRowScalar(s, d, pixels - x);
}

__attribute__((target("ssse3"))) void ExpandGrayRowSsse3(const std::uint8_t* s, std::uint8_t* d,
                                                         std::size_t pixels) {
  // Each mask takes four of the 16 loaded indices and repeats each three times, followed by a zero
  // byte.
  const __m128i p0 = _mm_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1);
  const __m128i p1 = _mm_setr_epi8(4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
  const __m128i p2 = _mm_setr_epi8(8, 8, 8, -1, 9, 9, 9, -1, 10, 10, 10, -1, 11, 11, 11, -1);
  const __m128i p3 = _mm_setr_epi8(12, 12, 12, -1, 13, 13, 13, -1, 14, 14, 14, -1, 15, 15, 15, -1);
  std::size_t x = 0;
  for (; x + 16 <= pixels; x += 16, d += 64) {
    const __m128i g = Load128(s + x);
    Store128(d, _mm_shuffle_epi8(g, p0));
    Store128(d + 16, _mm_shuffle_epi8(g, p1));
    Store128(d + 32, _mm_shuffle_epi8(g, p2));
    Store128(d + 48, _mm_shuffle_epi8(g, p3));
  }
  // Here s stays at the start of the row while d moves, so the rest begins at s + x but at plain
  // d.
  ExpandGrayRowScalar(s + x, d, pixels - x);
}

#endif

// The fastest form of each expansion, chosen at its first row, not before main: the choice
// asks the processor.
RowFunction BestExpandBgr() {
#if GV_WEIGH_ROWS
  // The order of the list matters: back() takes the last form, so the faster one must come after
  // the scalar one.
  return SupportedForms({ExpandBgrRowScalar, ExpandBgrRowSsse3}).back().function;
#else
  return ExpandBgrRowScalar;
#endif
}

// Writes one row of words of bitsPerPixel / 8 bytes, each word got from pixel x.
template <typename Word>
void WriteRow(std::uint8_t* d, int bitsPerPixel, std::size_t pixels, Word word) {
  // The width is tested once a row, outside the loops, so that no pixel pays for it.
  switch (bitsPerPixel) {
    case 32:
      for (std::size_t x = 0; x < pixels; ++x, d += 4) PutWord(d, word(x), 4);
      break;
    case 16:
      for (std::size_t x = 0; x < pixels; ++x, d += 2) PutWord(d, word(x), 2);
      break;
    case 8:
      // Keeps only the low byte of the word.
      for (std::size_t x = 0; x < pixels; ++x) d[x] = static_cast<std::uint8_t>(word(x));
      break;
    default:  // 24: the only other whole-byte width a screen's images have
      // Any width not named above also lands here and is written as 3 bytes a pixel, so callers
      // must pass only 8, 16, 24 or 32.
      for (std::size_t x = 0; x < pixels; ++x, d += 3) PutWord(d, word(x), 3);
  }
}

RowFunction BestExpandGray() {
#if GV_WEIGH_ROWS
  return SupportedForms({ExpandGrayRowScalar, ExpandGrayRowSsse3}).back().function;
#else
  return ExpandGrayRowScalar;
#endif
}

}  // namespace

// A colour table whose entry i is gray level i: each index byte is its own red, green and blue.
bool IsGrayRamp(std::span<const PALETTEENTRY> colors) {
  // A shorter table is refused even if its entries match, because callers then use every index
  // from 0 to 255 as a gray level without looking it up.
  if (colors.size() != 256) return false;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const PALETTEENTRY& e = colors[i];
    if (e.peRed != i || e.peGreen != i || e.peBlue != i) return false;
  }
  return true;
}

void ExpandBgrRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  // Initialised on the first call only; later rows go straight through the stored pointer.
  static const RowFunction expand = BestExpandBgr();
  expand(src, dst, pixels);
}

void ExpandGrayRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  static const RowFunction expand = BestExpandGray();
  expand(src, dst, pixels);
}

// The index is not checked, so colors must have an entry for every value that occurs in src. The
// result is in the blue, green, red order of 24-bit rows.
void IndexToBgrRow(const std::uint8_t* src, const PALETTEENTRY* colors, std::uint8_t* dst,
                   std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x, dst += 3) {
    const PALETTEENTRY& e = colors[src[x]];
    dst[0] = e.peBlue;
    dst[1] = e.peGreen;
    dst[2] = e.peRed;
  }
}

// The length counts words, not bytes.
void FillWordRow(std::uint32_t* dst, std::uint32_t value, std::size_t pixels) {
  std::fill_n(dst, pixels, value);
}

// Builds the value with shifts, so the words come out as 0x00RRGGBB in either byte order; the
// memory surface uses it where the words' bytes do not run blue, green, red, 0.
void BgrToWordRow(const std::uint8_t* src, std::uint32_t* dst, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, src += 3)
    dst[i] = std::uint32_t{src[2]} << 16 | std::uint32_t{src[1]} << 8 | src[0];
}

// Unchecked for speed of the loop: words must cover every index in src, as the memory surface's
// 256 entries do.
void IndexToWordRow(const std::uint8_t* src, const std::uint32_t* words, std::uint32_t* dst,
                    std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) dst[i] = words[src[i]];
}

void IndexToWordBytesRow(const std::uint8_t* src, std::span<const std::uint32_t> table, int bitsPerPixel,
                         std::uint8_t* dst, std::size_t pixels) {
  WriteRow(dst, bitsPerPixel, pixels, [&](std::size_t x) {
    const std::uint8_t i = src[x];
    // The table may be shorter than 256; an index past its end gives the word 0 instead of a read
    // beyond it.
    return i < table.size() ? table[i] : 0u;
  });
}

void ChannelsToWordBytesRow(const std::uint8_t* src, const std::uint32_t* red, const std::uint32_t* green,
                            const std::uint32_t* blue, int bitsPerPixel, std::uint8_t* dst,
                            std::size_t pixels) {
  WriteRow(dst, bitsPerPixel, pixels, [&](std::size_t x) {
    const std::uint8_t* p = src + 3 * x;
    // Each table holds its channel's bits already shifted into place, so OR joins them into the
    // whole word. Any byte value can be an index, so each table needs 256 entries.
    return blue[p[0]] | green[p[1]] | red[p[2]];
  });
}

void CubeToWordBytesRow(const std::uint8_t* src, std::span<const std::uint32_t> table, int bitsPerPixel,
                        std::uint8_t* dst, std::size_t pixels) {
  WriteRow(dst, bitsPerPixel, pixels, [&](std::size_t x) {
    const std::uint8_t* p = src + 3 * x;
    // The pixel stores blue first but CubeIndex takes red first. Blue 0, green 128, red 255 have
    // levels 0, 3 and 5, which gives (5 * 6 + 3) * 6 + 0 = 198.
    const auto i = static_cast<std::size_t>(CubeIndex(p[2], p[1], p[0]));
    // The index is at most 215, so a table of 216 words answers every colour; with a shorter one,
    // the colours past its end become 0.
    return i < table.size() ? table[i] : 0u;
  });
}

}  // namespace gv
