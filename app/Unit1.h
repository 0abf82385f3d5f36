// The main window.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/forms.h"

class TForm1 : public gv::TForm {
 public:  // published: bound by name from the stored description
  gv::TImage* Image1;
  gv::TButton* Button1;
  void Button1Click(gv::TObject* Sender);

  using TForm::TForm;
};

extern TForm1* Form1;
