// The layout of a JPEG stream as its markers give it, read without the decoder: where the frame
// header and the first scan are, and what the frame header says. The tests take the shipped
// photo's figures from it, so that another photo in resources/ keeps them true.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace gv::test {

struct JpegLayout {
  std::size_t frame = 0;      // offset of the frame header's marker (SOFn)
  std::size_t frame_end = 0;  // just past the frame header
  std::size_t scan_data = 0;  // just past the first scan's header, where its coded data starts
  int width = 0;
  int height = 0;
  int components = 0;
  bool progressive = false;
};

// Walks the markers from the start of the stream to its first scan; segments are skipped by
// their lengths, so a thumbnail inside an APPn segment is never taken for the picture.
inline std::optional<JpegLayout> ReadJpegLayout(std::span<const std::byte> stream) {
  const auto at = [&](std::size_t i) { return std::to_integer<unsigned>(stream[i]); };
  const auto be16 = [&](std::size_t i) { return at(i) << 8 | at(i + 1); };
  if (stream.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return std::nullopt;
  JpegLayout layout;
  bool framed = false;
  for (std::size_t i = 2; i + 4 <= stream.size();) {
    if (at(i) != 0xFF) return std::nullopt;
    const unsigned marker = at(i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    const std::size_t end = i + 2 + be16(i + 2);
    if (end > stream.size()) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !framed && end >= i + 10) {
      framed = true;
      layout.frame = i;
      layout.frame_end = end;
      layout.height = static_cast<int>(be16(i + 5));
      layout.width = static_cast<int>(be16(i + 7));
      layout.components = static_cast<int>(at(i + 9));
      layout.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    }
    if (marker == 0xDA) {  // the first scan
      if (!framed) return std::nullopt;
      layout.scan_data = end;
      return layout;
    }
    i = end;
  }
  return std::nullopt;
}

// The layout of a stream the test relies on being a JPEG; fails the test if it is not.
inline JpegLayout LayoutOf(std::span<const std::byte> stream) {
  const std::optional<JpegLayout> layout = ReadJpegLayout(stream);
  EXPECT_TRUE(layout.has_value()) << "not a JPEG stream with a frame and a scan";
  return layout.value_or(JpegLayout{});
}

}  // namespace gv::test
