// TJPEGImage: the header read with the record, the pixels decoded by libjpeg when first needed,
// and the class registered with the picture loader.
#include "picture/jpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <new>
#include <string>

#include <jpeglib.h>

#include "platform/classes/phaseclock.h"
#include "platform/gdi/gdi.h"

namespace gv {

EJPEG::EJPEG(int code) : Exception("JPEG error #" + std::to_string(code)), code_(code) {}

namespace {

// ---------------------------------------------------------------------------------------------
// The libjpeg side. libjpeg reports a fatal error by calling error_exit, which must not return;
// ours jumps back to RunDecoder. Everything between the setjmp and the jump is C code or frames
// without destructors, and RunDecoder's own locals are plain data, so the jump skips nothing.

struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer to it points to the whole
  std::jmp_buf jump;
};

struct Decompressor {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
};

void ErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
// Warnings and trace messages are of no use to the user; corrupt data the decoder can get past
// just leaves the picture decoded as far as it goes.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

// What to do: read the header only, or decode the pixels into rows the caller prepared.
struct DecodeJob {
  const unsigned char* data = nullptr;
  unsigned long size = 0;
  bool pixels = false;
  bool quantize = false;     // one index a pixel through the decoder's colour quantisation
  JSAMPROW* rows = nullptr;  // one pointer a row, each room for width pixels
  JDIMENSION width = 0;
  JDIMENSION height = 0;
};

constexpr int kOutputMismatch = -1;  // the decoder's output differs from the prepared rows

constexpr long kMaxDecoderMemory = 512L << 20;  // for the decoder's own working memory

struct DecodeResult {
  int error = 0;  // 0, the decoder's message code, or kOutputMismatch
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  bool grayscale = false;
  bool multiple_scans = false;
  LOGPALETTE* palette = nullptr;  // filled from the decoder's colormap when quantising
};

void CopyColormap(const jpeg_decompress_struct& cinfo, LOGPALETTE* palette) {
  // With blue, green, red output the colormap's components come in that order too.
  const int count = cinfo.actual_number_of_colors;
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<std::uint16_t>(count);
  for (int i = 0; i < count; ++i) {
    palette->palPalEntry[i] =
        PALETTEENTRY{cinfo.colormap[2][i], cinfo.colormap[1][i], cinfo.colormap[0][i], 0};
  }
}

void RunDecoder(const DecodeJob& job, DecodeResult* result) {
  Decompressor d{};
  d.cinfo.err = jpeg_std_error(&d.err.pub);
  d.err.pub.error_exit = ErrorExit;
  d.err.pub.emit_message = EmitMessage;
  d.err.pub.output_message = OutputMessage;
  if (setjmp(d.err.jump)) {
    jpeg_destroy_decompress(&d.cinfo);
    result->error = d.err.pub.msg_code;
    return;
  }

  jpeg_create_decompress(&d.cinfo);
  // The decoder's own working memory (whole-image buffers for progressive streams and for
  // two-pass colour quantisation) is bounded too; past it the decoder fails with a clear error.
  d.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&d.cinfo, job.data, job.size);
  jpeg_read_header(&d.cinfo, TRUE);
  result->width = d.cinfo.image_width;
  result->height = d.cinfo.image_height;
  result->grayscale = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  result->multiple_scans = jpeg_has_multiple_scans(&d.cinfo) != FALSE;

  if (job.pixels) {
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = 1;
    d.cinfo.dct_method = JDCT_ISLOW;
    d.cinfo.do_fancy_upsampling = TRUE;
    d.cinfo.out_color_space = JCS_EXT_BGR;
    d.cinfo.buffered_image = FALSE;
    if (job.quantize) {
      d.cinfo.quantize_colors = TRUE;
      d.cinfo.desired_number_of_colors = 256;
    }
    jpeg_start_decompress(&d.cinfo);
    GV_PHASE("photo.start");
    const int components = job.quantize ? 1 : 3;
    if (d.cinfo.output_width != job.width || d.cinfo.output_height != job.height ||
        d.cinfo.output_components != components) {
      result->error = kOutputMismatch;
    } else {
      while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const JDIMENSION row = d.cinfo.output_scanline;
        if (jpeg_read_scanlines(&d.cinfo, job.rows + row, d.cinfo.output_height - row) == 0) {
          result->error = kOutputMismatch;
          break;
        }
      }
      GV_PHASE("photo.rows");
      if (job.quantize && result->error == 0) CopyColormap(d.cinfo, result->palette);
      if (result->error == 0) jpeg_finish_decompress(&d.cinfo);
    }
  }
  jpeg_destroy_decompress(&d.cinfo);
}

// ---------------------------------------------------------------------------------------------
// The C++ side: prepares memory, runs the decoder, turns its message code into EJPEG.

DecodeResult Run(const DecodeJob& job, LOGPALETTE* palette = nullptr) {
  DecodeResult result;
  result.palette = palette;
  RunDecoder(job, &result);
  if (result.error == kOutputMismatch)
    throw EInvalidGraphic("JPEG decoder output does not match the picture's header");
  if (result.error != 0) throw EJPEG(result.error);
  return result;
}

// The largest pixel store a decode may ask for: far above any picture a window shows, and
// small enough that no size or offset computed from it overflows.
constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 30;

bool WithinPixelLimit(int width, int height, bool quantize) {
  const std::uint64_t row_bytes =
      (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(quantize ? 1 : 3) + 3) & ~3ull;
  return row_bytes * static_cast<std::uint64_t>(height) <= kMaxPixelBytes;
}

std::unique_ptr<TBitmap> DecodeBitmap(std::span<const std::byte> data, int width, int height, bool quantize) {
  const int pixel_bytes = quantize ? 1 : 3;
  if (width <= 0 || height <= 0) throw EInvalidGraphic("JPEG picture has no pixels");
  if (!WithinPixelLimit(width, height, quantize)) throw EOutOfMemory();

  // Everything the decoder writes into is made here, before it runs.
  std::unique_ptr<TBitmap> bitmap;
  std::vector<JSAMPROW> rows;
  std::unique_ptr<LOGPALETTE> palette;
  try {
    bitmap = std::make_unique<TBitmap>();
    rows.resize(static_cast<std::size_t>(height));
    if (quantize) palette = std::make_unique<LOGPALETTE>();
    bitmap->SetPixelFormat(quantize ? pf8bit : pf24bit);
    bitmap->SetSize(width, height);
    for (int r = 0; r < height; ++r) {
      const std::span<std::uint8_t> row = bitmap->ScanLine(r);
      if (row.size() < static_cast<std::size_t>(width * pixel_bytes))
        throw EInvalidGraphic("Bitmap row too short for the JPEG picture");
      rows[static_cast<std::size_t>(r)] = row.data();
    }
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  GV_PHASE("photo.buffer");

  DecodeJob job;
  job.data = reinterpret_cast<const unsigned char*>(data.data());
  job.size = data.size();
  job.pixels = true;
  job.quantize = quantize;
  job.rows = rows.data();
  job.width = static_cast<JDIMENSION>(width);
  job.height = static_cast<JDIMENSION>(height);
  Run(job, palette.get());

  if (quantize) {
    const HPALETTE handle = CreatePalette(palette.get());
    if (handle == nullptr) throw EOutOfResources("Cannot create the JPEG picture's palette");
    bitmap->SetPalette(handle);
  }
  return bitmap;
}

std::unique_ptr<TGraphic> CreateJPEGImage() { return std::make_unique<TJPEGImage>(); }

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::ReadData(TStream& stream) {
  std::uint8_t count[4];
  stream.ReadBuffer(count, sizeof count);
  const std::uint32_t length = std::uint32_t{count[0]} | std::uint32_t{count[1]} << 8 |
                               std::uint32_t{count[2]} << 16 | std::uint32_t{count[3]} << 24;
  // A count beyond the record's end is a damaged record, not a reason to allocate.
  if (length > stream.Remaining()) throw EReadError("Stream read error");
  std::vector<std::byte> data(length);
  stream.ReadBuffer(data.data(), data.size());

  DecodeResult header;
  if (!data.empty()) {
    DecodeJob job;
    job.data = reinterpret_cast<const unsigned char*>(data.data());
    job.size = data.size();
    header = Run(job);
  }
  data_ = std::move(data);
  width_ = static_cast<int>(header.width);
  height_ = static_cast<int>(header.height);
  grayscale_ = header.grayscale;
  progressive_ = header.multiple_scans;
  bitmap_.reset();
  decode_error_ = nullptr;
}

void TJPEGImage::Decode() const {
  if (bitmap_ || decode_error_) return;
  if (data_.empty()) {
    bitmap_ = std::make_unique<TBitmap>();
    return;
  }
  ++decodes_;
  GV_PHASE("photo.exposed");
  const bool quantize = DisplayBitsPerPixel() <= 8;
  try {
    bitmap_ = DecodeBitmap(data_, width_, height_, quantize);
    GV_PHASE("photo");
  } catch (const EOutOfMemory&) {
    // Memory that ran out for a picture within the limit may be there at the next use, which
    // decodes it again; one beyond the limit is refused each time.
    if (WithinPixelLimit(width_, height_, quantize)) throw;
    decode_error_ = std::current_exception();
    throw;
  } catch (...) {
    // Remembered, so that the picture is not decoded again and every use reports the same.
    decode_error_ = std::current_exception();
    throw;
  }
}

const TBitmap& TJPEGImage::Bitmap() const {
  if (decode_error_) std::rethrow_exception(decode_error_);
  Decode();
  return *bitmap_;
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (Empty() || decode_error_) return;
  Decode();
  canvas.Draw(rect.Left, rect.Top, bitmap_.get());
}

void TJPEGImage::AssignTo(TPersistent& Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&Dest)) {
    bitmap->Assign(Bitmap());
    return;
  }
  TGraphic::AssignTo(Dest);
}

// TJPEGImage joins the picture loader under "jpeg" and "jpg" while the program starts, before
// any form reads its picture. picture/CMakeLists.txt links this unit into every program that
// links gv_picture, whether or not the program names anything of it.
namespace {
const bool registered = [] {
  const TGraphicClass jpeg{"TJPEGImage", CreateJPEGImage};
  TPicture::RegisterFileFormat("jpeg", "JPEG Image File", jpeg);
  TPicture::RegisterFileFormat("jpg", "JPEG Image File", jpeg);
  return true;
}();
}  // namespace

}  // namespace gv
