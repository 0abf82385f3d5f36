/*
 * Decodes a JPEG file into packed BGR rows through libjpeg, whose fatal errors jump back into the
 * decoding function and come out as a code in the result, while a file that cannot be opened
 * throws.
 */
#include "tests/support/decode_jpeg.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <stdexcept>

#include <jpeglib.h>

namespace gvtest {
namespace {

struct ErrorManager {
  // Has to stay first: libjpeg knows only this member, and OnError casts its address back to the
  // whole struct.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Warnings are dropped, so damage libjpeg can recover from leaves error at 0.
void Quiet(j_common_ptr, int) {}

// Everything libjpeg touches lives in this one function with trivial locals, so the longjmp
// of an error crosses no destructor.
void Decode(std::FILE* file, bool header_only, DecodedJpeg& out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = Quiet;
  if (setjmp(err.jump) != 0) {
    // Size and rows stored before the error stay in out.
    out.error = err.pub.msg_code;
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if (!header_only) {
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    // Rows are unpadded: at width 5 the stride is 15, so row 2 starts at byte 30.
    const std::size_t stride = static_cast<std::size_t>(out.width) * 3;
    out.bgr.resize(stride * static_cast<std::size_t>(out.height));
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.bgr.data() + stride * cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace

DecodedJpeg DecodeJpegFile(const std::filesystem::path& path, bool header_only) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  DecodedJpeg d;
  Decode(file, header_only, d);
  std::fclose(file);
  return d;
}

}  // namespace gvtest
