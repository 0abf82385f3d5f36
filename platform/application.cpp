/*
 * Carries the program from opening its display to closing it. Forms are added first, the earliest
 * becoming the main form; Run then shows that one and takes events one at a time, passing each to
 * the control registered for its window. An exception from a control becomes a message and the
 * loop goes on. Normal exit, failed start-up and destruction all go through Shutdown.
 */
#include "platform/application.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/x11/xpm.h"

namespace gv {

namespace {

TApplication the_application;

// A close request counts as input, so a modal form also keeps the other forms from being closed.
bool IsInput(const x11::Event& event) {
  using x11::EventType;
  switch (event.type) {
    case EventType::ButtonDown:
    case EventType::ButtonUp:
    case EventType::MouseMove:
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::CloseRequest:
      return true;
    default:
      return false;
  }
}

}  // namespace

TApplication* Application = &the_application;

TApplication::TApplication() : TComponent(nullptr), title_(program_invocation_short_name) {}

TApplication::~TApplication() { Shutdown(); }

void TApplication::Initialize() { Display(); }

x11::Display& TApplication::Display() {
  // The screen's depth and resolution are set as the display opens; AddForm asks for the display
  // first, so they are known before a form loads.
  if (!display_) {
    display_ = std::make_unique<x11::Display>();
    Screen().SetDisplayBitsPerPixel(display_->Depth());
    Screen().SetPixelsPerInch(display_->PixelsPerInch());
  }
  return *display_;
}

const x11::Icon* TApplication::Icon() {
  if (!icon_loaded_) {
    // Set before the search, so a missing icon is looked for only once.
    icon_loaded_ = true;
    for (const TResourceEntry& entry : EmbeddedResources())
      if (entry.name == "MAINICON")
        icon_ = x11::ReadXpm({reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size()});
  }
  return icon_ ? &*icon_ : nullptr;
}

void TApplication::AddForm(TForm& form, std::type_index type) {
  Display();
  if (!main_form_) main_form_ = &form;
  form.LoadFromResource(PublishedMembersOf(type));
}

void TApplication::CreateFormFailed() {
  // Rethrows the exception being handled, so this must be called from a catch block.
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
  const x11::Event event = Display().NextEvent();
  const auto it = windows_.find(event.window);
  // Events for a window no longer registered are dropped.
  if (it == windows_.end()) return;
  TWinControl* control = it->second;
  if (modal_form_ && IsInput(event) && control->Form() != modal_form_) return;
  try {
    control->WndProc(event);
  } catch (...) {
    HandleException(control);
  }
}

void TApplication::HandleException(TObject* Sender) {
  (void)Sender;
  std::string message;
  try {
    // Rethrowing sorts the current exception by type; bad_alloc comes first because it is itself a
    // std::exception.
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
  // Letters and digits sort above the full stop and get one added; a text ending in "." or "!"
  // stays as it is.
  if (!text.empty() && text.back() > '.') text += '.';
  std::fprintf(stderr, "%s: %s\n", title_.c_str(), text.c_str());
  std::fflush(stderr);
  try {
    ErrorMessageBox(title_, text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: cannot show the message: %s\n", title_.c_str(), e.what());
  }
}

// The loop ends only because deleting a component takes it off the list. A repeated call finds
// nothing left to release.
void TApplication::Shutdown() {
  // The forms and their windows go before the display they are on.
  main_form_ = nullptr;
  modal_form_ = nullptr;
  while (!Components().empty()) delete Components().back();
  windows_.clear();
  display_.reset();
}

}  // namespace gv
