// Forms: top-level windows built from their stored description, and the table of a form
// class's published members through which the description binds fields and events.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/classes/classes.h"
#include "platform/classes/reader.h"
#include "platform/graphics/graphics.h"
#include "platform/ui/controls.h"
#include "platform/ui/drawnpictures.h"

namespace gv {

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TForm;

// What runs the forms: the application. A modal form has it handle messages until the form
// closes; closing the main form ends it.
class TFormHost {
 public:
  virtual TForm* MainForm() const = 0;
  // Waits for one message and hands it on; reports what its handler throws.
  virtual void HandleMessage() = 0;
  virtual void Terminate() = 0;
  virtual bool Terminated() const = 0;
  // The exception being handled is leaving a window's paint, and goes on to be reported.
  virtual void PaintFailed() = 0;

 protected:
  ~TFormHost() = default;
};
// The host of every form; null until one is set.
void SetFormHost(TFormHost* host);
TFormHost* FormHost();

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // The form class's name as its stored description gives it ("TForm1").
  std::string_view ClassName() const override { return class_name_; }
  void SetClassName(std::string name) { class_name_ = std::move(name); }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }

  // Left, Top, Width and Height are the frame's: position on the screen, outer size.
  int ClientWidth() { return Handle().ClientWidth(); }
  int ClientHeight() { return Handle().ClientHeight(); }
  // The client area's canvas. It draws straight onto the window and keeps nothing, so a
  // later repaint shows the background again; what it draws outside the controls is described
  // as an image until then (drawnpictures.h).
  TCanvas& Canvas();

  const TFont* ControlFont() const override { return &font_; }
  ws::Display& Display() const override;
  void SetActiveControl(TWinControl* control);
  bool Active() const { return active_; }  // has the keyboard focus
  TWinControl* FocusedControl() const override { return active_ ? active_control_ : nullptr; }
  void FocusControl(TWinControl* control) override { SetActiveControl(control); }

  void Show();
  bool Showing() const { return shown_; }
  // Closes the form: a modal form's loop ends, the main form's close ends the application.
  void Close();
  int ShowModal();
  void SetModalResult(int result) { modal_result_ = result; }

  // Once the window is made it follows: its frame's corner at (left, top), its client area what
  // width and height leave inside the frame, grown with the layout; then it is painted again.
  void SetBounds(int left, int top, int width, int height) override;
  void SetProperty(std::string_view name, const TPropertyValue& value) override;
  void Loaded() override;
  void WndProc(const ws::Event& event) override;

  // Builds the form from the stored description named after its class in upper case
  // ("TFORM1"), binding through published.
  void LoadFromResource(const TPublishedMembers& published);

  // The accessible node: a frame named by its caption, over its whole client area; active
  // while it has the keyboard focus, resizable unless it is a dialog. Its children are its
  // controls, then the pictures drawn on its canvas that still show.
  ws::Role AccessibleRole() const override { return ws::Role::Frame; }
  std::string AccessibleName() const override { return caption_; }
  const ws::Window* AccessibleWindow() const override;
  TRect AccessibleBounds() const override;
  unsigned AccessibleStates() const override;
  int AccessibleChildCount() const override;
  ws::Accessible* AccessibleChild(int index) const override;

 protected:
  // For forms that draw on themselves (a message box); the canvas is clipped to the damage.
  virtual void Paint() {}
  bool AcceptsInput() const override;
  std::unique_ptr<ws::Window> MakeWindow() override;
  void PaintWindow(const TRect& area) override;
  // Code-built forms: Width and Height give the client area's size, and it cannot be resized.
  void SetDialogFrame(bool dialog) { dialog_frame_ = dialog; }

 private:
  void ScaleToScreen(int ppi);
  void DpiChanged(const ws::Event& event);
  bool DialogKey(const ws::Event& event);
  void SetActive(bool active);

  std::string class_name_ = "TForm";
  std::string caption_;
  TColor color_ = clBtnFace;
  TFont font_;
  int pixels_per_inch_ = 96;
  int text_height_ = 13;
  std::optional<int> stored_font_height_;  // the font's height in the stored description
  int scale_m_ = 1, scale_d_ = 1;          // how the layout was scaled to the screen's text height
  bool dialog_frame_ = false;
  TDrawnPictures pictures_{*this};
  std::unique_ptr<TRecordingSurface> surface_;
  std::unique_ptr<TCanvas> canvas_;
  TWinControl* active_control_ = nullptr;
  bool active_ = false;
  bool shown_ = false;
  bool modal_ = false;
  int modal_result_ = mrNone;
};

// The published members of form classes, kept by the class's type.
void RegisterPublishedMembers(std::type_index type, const TPublishedMembers& members);
// Those of type; EClassNotFound when the class published none.
const TPublishedMembers& PublishedMembersOf(std::type_index type);

template <class Form>
bool RegisterForm(const TPublishedMembers& members) {
  RegisterPublishedMembers(typeid(Form), members);
  return true;
}

// A published field: the reader sets it to the component of the same name.
template <class Form, class Control>
TPublishedMembers::FieldSetter FieldOf(Control* Form::*field) {
  return [field](TComponent& root, TComponent* component) {
    auto* control = dynamic_cast<Control*>(component);
    if (!control) throw EConvertError("Invalid class for a published field");
    dynamic_cast<Form&>(root).*field = control;
  };
}

// A published method: the reader binds events to it by name.
template <class Form>
TPublishedMembers::MethodBinder MethodOf(void (Form::*method)(TObject* Sender)) {
  return [method](TComponent& root) -> TNotifyEvent {
    Form& form = dynamic_cast<Form&>(root);
    return [&form, method](TObject* Sender) { (form.*method)(Sender); };
  };
}

}  // namespace gv
