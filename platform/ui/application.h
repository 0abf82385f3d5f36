// The application object: the forms, the message loop and the error report.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "platform/classes/classes.h"
#include "platform/ui/forms.h"

namespace gv {

class TApplication : public TComponent, public TFormHost {
 public:
  TApplication();
  ~TApplication() override;
  std::string_view ClassName() const override { return "TApplication"; }

  // Opens the display, measures the screen and tells the window system the program's name. A
  // failure is reported and ends the process with exit code 1.
  void Initialize();
  // Creates a form of class T owned by the application, stores it in reference and builds it
  // from its stored description; the first form made is the main form. While the program
  // starts, a failure is reported and ends the process with exit code 1.
  template <class T>
  void CreateForm(T*& reference);
  // Shows the main form and handles messages until Terminate.
  void Run();
  void Terminate() override { terminated_ = true; }
  bool Terminated() const override { return terminated_; }
  void PaintFailed() override { paint_failed_ = true; }

  TForm* MainForm() const override { return main_form_; }
  // The executable's name: the caption of message boxes.
  const std::string& Title() const { return title_; }

  // Waits for one message and hands it to its window's control. An exception that escapes
  // the control is reported and the loop goes on.
  void HandleMessage() override;
  // Reports the exception being handled; call it inside a catch block. A paint's failure is
  // reported only the first time a paint fails so: a box over the window, or one dismissed,
  // has the window painted again, and a box for each repaint would never end.
  void HandleException(TObject* Sender);
  // A message box with the error icon and one OK button, the message also on standard error.
  void ShowException(std::string_view message);

 private:
  void AddForm(TForm& form, std::type_index type);
  void StartUpFailed();
  void Shutdown();

  std::string title_;
  TForm* main_form_ = nullptr;
  bool opened_display_ = false;  // the display is ours to close
  bool running_ = false;
  bool terminated_ = false;
  bool paint_failed_ = false;              // the exception being handled left a paint
  std::set<std::string> reported_paints_;  // the messages of paints' failures reported so far
};

extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T*& reference) {
  static_assert(std::is_base_of_v<TForm, T>, "CreateForm creates forms");
  try {
    T* form = new T(this);  // the application owns its forms and destroys them
    reference = form;
    AddForm(*form, typeid(T));
  } catch (...) {
    StartUpFailed();
  }
}

}  // namespace gv
