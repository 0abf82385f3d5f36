/*
 * Sets up the application, creates its form, then runs it.
 */
#include "app/Unit1.h"
#include "platform/ui/application.h"

using gv::Application;

int main() {
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
