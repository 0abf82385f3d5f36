// The JPEG graphic: keeps a JPEG stream as read from a picture record, knows its header at once
// and decodes its pixels with libjpeg the first time they are needed.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/classes/classes.h"
#include "platform/graphics/graphics.h"

namespace gv {

// A fatal error of the JPEG decoder: "JPEG error #<the decoder's message code>".
class EJPEG : public Exception {
 public:
  explicit EJPEG(int code);
  int ErrorCode() const noexcept { return code_; }

 private:
  int code_;
};

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  std::string_view ClassName() const override { return "TJPEGImage"; }
  bool Empty() const override { return data_.empty(); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Grayscale() const { return grayscale_; }
  // Whether the stream has several scans (progressive, or sequential but not interleaved).
  bool ProgressiveEncoding() const { return progressive_; }

  // Reads a 4-byte little-endian byte count and that many bytes of JPEG stream, then the
  // stream's header. No pixels are decoded. A header the decoder rejects raises EJPEG.
  void ReadData(TStream& stream) override;
  // Draws the decoded picture unscaled at rect's top-left corner. After a failed decode it
  // draws nothing, so repaints do not repeat the error.
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // A JPEG picture has no transparent pixels; one that failed to decode draws none at all.
  bool Opaque() const override { return !Empty() && !decode_error_; }

  // The stream as read.
  std::span<const std::byte> Data() const { return data_; }
  // The decoded picture, decoding first if that has not happened yet: 24 bits per pixel on a
  // display of more than 8 bits, else 8 bits with the decoder's colour table of up to 256.
  const TBitmap& Bitmap() const;
  // How many times the stream has been decoded (0 or 1 once loaded).
  int DecodeCount() const { return decodes_; }

 protected:
  // A TBitmap gets the decoded picture, sharing its pixels until either side writes.
  void AssignTo(TPersistent& Dest) const override;

 private:
  void Decode() const;

  std::vector<std::byte> data_;
  int width_ = 0;
  int height_ = 0;
  bool grayscale_ = false;
  bool progressive_ = false;
  // The decode happens on first use, also through const access (AssignTo), so it is mutable.
  mutable std::unique_ptr<TBitmap> bitmap_;
  mutable std::exception_ptr decode_error_;  // a failed decode, raised again at each use
  mutable int decodes_ = 0;
};

}  // namespace gv
