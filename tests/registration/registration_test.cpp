// What the program finds registered when it starts, though nothing here names the classes'
// units: no header of picture/ or of the controls is included, and nothing of their code is
// called except through the registries. A plain program rather than a GoogleTest one, so that
// no other library on the link line can draw those units in by chance.
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/classes/classes.h"
#include "platform/classes/resources.h"
#include "platform/graphics/graphics.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what);
  ++failures;
}

}  // namespace

int main() {
  using namespace gv;

  // The JPEG graphic class, by both extensions (in any case) and by class name.
  for (const char* ext : {"jpg", "jpeg", "JPG"}) {
    const TGraphicClass* cls = TPicture::FindExtension(ext);
    Check(cls != nullptr && cls->name == "TJPEGImage", ext);
    Check(TPicture::FileFormatDescription(ext) == "JPEG Image File", ext);
  }
  const TGraphicClass* jpeg = TPicture::FindClass("TJPEGImage");
  Check(jpeg != nullptr, "TJPEGImage by class name");
  if (jpeg != nullptr) {
    const std::unique_ptr<TGraphic> graphic = jpeg->create();
    Check(graphic->ClassName() == "TJPEGImage" && graphic->Empty(), "an empty TJPEGImage");
  }

  // The program's photo: a record that names its class only as text.
  try {
    TBytesStream stream(FindResourceBytes("PHOTO"));
    TPicture picture;
    picture.ReadData(stream);
    Check(picture.Graphic()->ClassName() == "TJPEGImage" && picture.Width() > 0, "the photo's record");
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    Check(false, "the photo's record");
  }

  // The controls, by class name.
  for (const std::string_view name : {"TImage", "TButton"}) {
    const TComponentFactory factory = FindComponentClass(name);
    Check(factory != nullptr, name.data());
    if (factory != nullptr) {
      const std::unique_ptr<TComponent> component(factory(nullptr));
      Check(component->ClassName() == name, name.data());
    }
  }
  return failures == 0 ? 0 : 1;
}
