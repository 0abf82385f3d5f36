/*
 * Registers the form's members by name during static initialisation; a click then paints the gray
 * rendition of the image's graphic on the form's own canvas.
 */
#include "app/Unit1.h"

#include "gray/rendition.h"

TForm1* Form1;

namespace {
const bool published =
    gv::RegisterForm<TForm1>(gv::TPublishedMembers("TForm1")
                                 .Field("Image1", gv::FieldOf(&TForm1::Image1))
                                 .Field("Button1", gv::FieldOf(&TForm1::Button1))
                                 .Method("Button1Click", gv::MethodOf(&TForm1::Button1Click)));
}

void TForm1::Button1Click(gv::TObject* /*Sender*/) {
  gv::gray::PaintGrayRendition(Image1->Picture()->Graphic(), Canvas());
}
