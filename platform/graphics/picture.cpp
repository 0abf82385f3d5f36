// TPicture, and the registry of graphic classes it reads records with.
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"

namespace gv {

namespace {

// Keeps a process-wide list that maps file extensions to graphic classes, and uses it to build the
// right graphic while a picture is read. Registration fills the list, so a class must be
// registered before a record naming it is read. Extensions are folded to lower case on both
// storing and lookup, while class names must match exactly. Lookups hand out pointers into the
// list, which a later registration can invalidate.
struct TFileFormat {
  std::string extension;  // lower case
  std::string description;
  TGraphicClass graphicClass;
};

// Built on the first call, so static initialisers elsewhere can register formats whatever order
// they run in.
std::vector<TFileFormat>& FileFormats() {
  static std::vector<TFileFormat> formats;
  return formats;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

const TFileFormat* FindFormat(std::string_view extension) {
  const std::string ext = Lower(extension);
  for (const TFileFormat& f : FileFormats())
    if (f.extension == ext) return &f;
  return nullptr;
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }

void TPicture::RegisterFileFormat(std::string_view extension, std::string_view description,
                                  TGraphicClass graphicClass) {
  const std::string ext = Lower(extension);
  for (TFileFormat& f : FileFormats())
    if (f.extension == ext) {
      // A repeated extension overwrites its entry in place, so extensions stay unique.
      f = {ext, std::string(description), graphicClass};
      return;
    }
  FileFormats().push_back({ext, std::string(description), graphicClass});
}

// A class registered under several extensions is found at its earliest entry.
const TGraphicClass* TPicture::FindClass(std::string_view className) {
  for (const TFileFormat& f : FileFormats())
    if (f.graphicClass.name == className) return &f.graphicClass;
  return nullptr;
}

const TGraphicClass* TPicture::FindExtension(std::string_view extension) {
  const TFileFormat* f = FindFormat(extension);
  return f ? &f->graphicClass : nullptr;
}

std::string TPicture::FileFormatDescription(std::string_view extension) {
  const TFileFormat* f = FindFormat(extension);
  return f ? f->description : std::string();
}

void TPicture::ReadData(TStream& stream) {
  std::uint8_t length = 0;
  stream.ReadBuffer(&length, 1);
  std::string name(length, '\0');
  stream.ReadBuffer(name.data(), length);
  const TGraphicClass* graphicClass = FindClass(name);
  if (graphicClass == nullptr) throw EInvalidGraphic("Unknown picture class '" + name + "'");
  std::unique_ptr<TGraphic> graphic = graphicClass->create();
  graphic->ReadData(stream);
  // Replaces the old graphic only after the read has succeeded; an exception above leaves the
  // picture as it was.
  graphic_ = std::move(graphic);
}

}  // namespace gv
