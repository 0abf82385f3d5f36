// The main window.
#pragma once

#include "platform/controls.h"
#include "platform/forms.h"

class TForm1 : public gv::TForm {
 public:  // published: bound by name from the stored description
  gv::TImage* Image1;
  gv::TButton* Button1;
  void Button1Click(gv::TObject* Sender);

  using TForm::TForm;
};

extern TForm1* Form1;
