// The application object: the display it opens, its forms, the loop, and errors reported on the
// standard error and in a box.
#include "platform/ui/application.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

#include "platform/classes/phaseclock.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/screen.h"
#include "platform/windowsystem/windowsystem.h"

namespace gv {

namespace {

TApplication the_application;

// Memory that runs out where nothing can catch it: in the registrations of classes, forms and
// picture formats that run before main, or in a destructor. Said as any failure of start-up is,
// and the process ends with 1; anything else that ends the program so goes on to abort.
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void Terminate() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      std::string name;
      try {
        name = ws::ProgramName();
      } catch (...) {
      }
      std::fprintf(stderr, "%s%sOut of memory.\n", name.c_str(), name.empty() ? "" : ": ");
      std::fflush(stderr);
      std::_Exit(1);
    } catch (...) {
    }
  }
  previous_terminate();
  std::abort();
}

// Before every other initialiser of the program, which it is there for.
struct TerminateSetter {
  TerminateSetter() { previous_terminate = std::set_terminate(Terminate); }
};
__attribute__((init_priority(101))) const TerminateSetter terminate_setter;

}  // namespace

TApplication* Application = &the_application;

// Made before main: memory that runs out here leaves the title to Initialize, which can report it.
TApplication::TApplication() : TComponent(nullptr) {
  try {
    title_ = ws::ProgramName();
  } catch (const std::bad_alloc&) {
  }
}

TApplication::~TApplication() { Shutdown(); }

void TApplication::Initialize() {
  SetFormHost(this);  // first, so that a failure to open the display can be shown in a box
  if (!Screen().HasDisplay()) {
    try {
      GV_PHASE("loaded");
      if (title_.empty()) title_ = ws::ProgramName();
      Screen().SetDisplay(ws::OpenDisplay());
      opened_display_ = true;
      Screen().Display().SetApplication(title_);
      GV_PHASE("display");
    } catch (...) {
      StartUpFailed();
    }
  }
}

void TApplication::AddForm(TForm& form, std::type_index type) {
  Initialize();
  if (!main_form_) main_form_ = &form;
  form.LoadFromResource(PublishedMembersOf(type));
}

void TApplication::StartUpFailed() {
  if (running_) throw;
  // Start-up cannot go on: say why, then leave.
  HandleException(this);
  Shutdown();
  std::exit(1);
}

void TApplication::Run() {
  if (main_form_) {
    try {
      main_form_->Show();
      GV_PHASE("window");
    } catch (...) {
      StartUpFailed();  // a program without its window has nothing to go on with
    }
  } else {
    terminated_ = true;
  }
  running_ = true;
  while (!terminated_) HandleMessage();
  Shutdown();
}

void TApplication::HandleMessage() {
  paint_failed_ = false;
  try {
    Screen().Display().HandleNextEvent();
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::HandleException(TObject* Sender) {
  (void)Sender;
  const bool paint = std::exchange(paint_failed_, false);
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
  if (paint) {
    try {
      if (!reported_paints_.insert(message).second) return;  // reported when it first failed
    } catch (const std::bad_alloc&) {
      // No room to remember it, nor to show a box: said where it costs nothing.
      std::fprintf(stderr, "%s: %s.\n", title_.c_str(), message.c_str());
      return;
    }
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
