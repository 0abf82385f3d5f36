// The application object: the display it opens, its forms, the loop, and errors reported on the
// standard error and in a box.
#include "platform/ui/application.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/classes/phaseclock.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/screen.h"
#include "platform/windowsystem/windowsystem.h"

namespace gv {

namespace {

TApplication the_application;

}  // namespace

TApplication* Application = &the_application;

TApplication::TApplication() : TComponent(nullptr), title_(ws::ProgramName()) {}

TApplication::~TApplication() { Shutdown(); }

void TApplication::Initialize() {
  if (!Screen().HasDisplay()) {
    GV_PHASE("loaded");
    Screen().SetDisplay(ws::OpenDisplay());
    Screen().Display().SetApplication(title_);
    opened_display_ = true;
    GV_PHASE("display");
  }
  SetFormHost(this);
}

void TApplication::AddForm(TForm& form, std::type_index type) {
  Initialize();
  if (!main_form_) main_form_ = &form;
  form.LoadFromResource(PublishedMembersOf(type));
}

void TApplication::CreateFormFailed() {
  if (running_) throw;
  // Start-up cannot go on: say why, then leave.
  HandleException(this);
  Shutdown();
  std::exit(1);
}

void TApplication::Run() {
  running_ = true;
  if (main_form_) {
    try {
      main_form_->Show();
      GV_PHASE("window");
    } catch (...) {
      HandleException(this);
    }
  } else {
    terminated_ = true;
  }
  while (!terminated_) HandleMessage();
  Shutdown();
}

void TApplication::HandleMessage() {
  try {
    Screen().Display().HandleNextEvent();
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::HandleException(TObject* Sender) {
  (void)Sender;
  std::string message;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    message = "Out of memory";
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown error";
  }
  ShowException(message);
}

void TApplication::ShowException(std::string_view message) {
  std::string text(message);
  // A full stop ends the text unless its last byte sorts at or before one; compared unsigned,
  // so that a message ending in a letter beyond ASCII gets one too.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  std::fprintf(stderr, "%s: %s\n", title_.c_str(), text.c_str());
  std::fflush(stderr);
  try {
    ErrorMessageBox(title_, text, main_form_);
    // With no window manager to hand the focus back, the main window takes it again.
    if (main_form_ && main_form_->Showing() && !Screen().Display().HasWindowManager())
      main_form_->Handle().TakeFocus();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: cannot show the message: %s\n", title_.c_str(), e.what());
  }
}

void TApplication::Shutdown() {
  // The forms and their windows go before the display they are on.
  main_form_ = nullptr;
  while (!Components().empty()) delete Components().back();
  if (FormHost() == this) SetFormHost(nullptr);
  if (std::exchange(opened_display_, false)) Screen().CloseDisplay();
}

}  // namespace gv
