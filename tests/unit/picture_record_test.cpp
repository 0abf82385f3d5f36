// Reading the picture record: class name, byte count, JPEG stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "picture/jpeg.h"
#include "platform/classes/resources.h"
#include "platform/graphics/graphics.h"
#include "tests/unit/jpeg_layout.h"

namespace gv {
namespace {

using Bytes = std::vector<std::byte>;

// The bytes are copied into a vector that belongs to the test, so a test can append to them or cut
// them while the resource stays as it is.
Bytes Resource(const char* name) {
  const auto bytes = FindResourceBytes(name);
  return Bytes(bytes.begin(), bytes.end());
}

// A record: length byte, name, little-endian count, stream.
Bytes MakeRecord(const std::string& name, std::uint32_t count, const Bytes& stream) {
  Bytes out;
  // One byte holds the length, so a name must stay within 255 characters; the cast would drop the
  // higher bits of a longer one.
  out.push_back(static_cast<std::byte>(name.size()));
  for (char c : name) out.push_back(static_cast<std::byte>(c));
  // Each cast keeps the low eight bits after the shift, so a count of 0x00012345 is written as 45
  // 23 01 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::byte>(count >> shift));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

TEST(PictureRecord, PhotoRecordIsReadExactlyAndKeepsTheStream) {
  const Bytes photo = Resource("PHOTOJPG");
  ASSERT_EQ(photo.size(), std::filesystem::file_size(GV_PHOTO_JPG));
  const test::JpegLayout layout = test::LayoutOf(photo);
  Bytes record = Resource("PHOTO");
  const std::size_t size = record.size();
  // Fifteen bytes come before the stream: the length byte, the ten letters of TJPEGImage and the
  // four-byte count.
  ASSERT_EQ(size, 1 + 10 + 4 + photo.size());
  EXPECT_EQ(record, MakeRecord("TJPEGImage", static_cast<std::uint32_t>(photo.size()), photo));

  // Bytes after the record belong to whatever follows it in the stored description.
  record.insert(record.end(), {std::byte{0xFF}, std::byte{0xD8}, std::byte{0x01}});
  TBytesStream stream(record);
  TPicture picture;
  picture.ReadData(stream);
  // size was taken before the three extra bytes were added, so a reader that runs to the end of
  // its input stops at size + 3 and fails here.
  EXPECT_EQ(stream.Position(), size);

  auto* jpeg = dynamic_cast<TJPEGImage*>(picture.Graphic());
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->Width(), layout.width);
  EXPECT_EQ(jpeg->Height(), layout.height);
  EXPECT_EQ(picture.Width(), layout.width);
  EXPECT_EQ(picture.Height(), layout.height);
  EXPECT_FALSE(jpeg->Empty());
  EXPECT_TRUE(Bytes(jpeg->Data().begin(), jpeg->Data().end()) == photo);
  // Checked after the calls to Width, Height, Empty and Data, so it also proves that none of those
  // needs the pixels decoded.
  EXPECT_EQ(jpeg->DecodeCount(), 0);
}

TEST(PictureRecord, ZeroCountGivesAnEmptyGraphic) {
  const Bytes record = MakeRecord("TJPEGImage", 0, {});
  TBytesStream stream(record);
  TPicture picture;
  picture.ReadData(stream);
  EXPECT_EQ(stream.Position(), record.size());
  // An empty picture still has a graphic object, unlike a failed read, which leaves Graphic()
  // null.
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_TRUE(picture.Graphic()->Empty());
  EXPECT_EQ(picture.Width(), 0);
}

TEST(PictureRecord, RecordCutShortIsAReadError) {
  const Bytes record = Resource("PHOTO");
  // Cut: before the name's length, inside the name, before and inside the count, right after
  // the count, inside the stream, one byte short of the end.
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{1}, std::size_t{6}, std::size_t{11}, std::size_t{13}, std::size_t{15},
        15 + (record.size() - 15) / 2, record.size() - 1}) {
    SCOPED_TRACE("record cut after " + std::to_string(cut) + " bytes");
    const Bytes cutRecord(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
    TBytesStream stream(cutRecord);
    TPicture picture;
    EXPECT_THROW(picture.ReadData(stream), EReadError);
    EXPECT_EQ(picture.Graphic(), nullptr);
  }
}

TEST(PictureRecord, HugeCountInAShortRecordIsAReadError) {
  // In 32 bits, 15 + 0xFFFFFFFF wraps round to 14, so a length check built on such a sum would let
  // this count through.
  const Bytes record = MakeRecord("TJPEGImage", 0xFFFFFFFFu, Resource("PHOTOJPG"));
  TBytesStream stream(record);
  TPicture picture;
  EXPECT_THROW(picture.ReadData(stream), EReadError);
}

TEST(PictureRecord, UnknownClassNameIsAnInvalidGraphic) {
  const Bytes photo = Resource("PHOTOJPG");
  // Another class, a name one letter short, the right letters in the wrong case, and no name: the
  // match has to be exact.
  for (const std::string name : {"TGIFImage", "TJPEGImag", "tjpegimage", ""}) {
    SCOPED_TRACE("class name '" + name + "'");
    const Bytes record = MakeRecord(name, static_cast<std::uint32_t>(photo.size()), photo);
    TBytesStream stream(record);
    TPicture picture;
    try {
      picture.ReadData(stream);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(e.Message().find("'" + name + "'"), std::string::npos) << e.Message();
    }
  }
}

TEST(PictureRecord, RejectedHeaderFailsTheRecord) {
  // The count agrees with the 64 bytes present, so reading them succeeds and the error can only
  // come from the JPEG header, which would have to begin with FF D8.
  const Bytes junk(64, std::byte{0x42});
  const Bytes record = MakeRecord("TJPEGImage", 64, junk);
  TBytesStream stream(record);
  TPicture picture;
  EXPECT_THROW(picture.ReadData(stream), EJPEG);
  EXPECT_EQ(picture.Graphic(), nullptr);
}

}  // namespace
}  // namespace gv
