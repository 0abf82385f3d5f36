// Forms: the registry of published members, the form host, and TForm.
#include "platform/ui/forms.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "platform/classes/resources.h"
#include "platform/ui/colors.h"
#include "platform/ui/screen.h"

namespace gv {

namespace {

TFormHost* form_host = nullptr;
TForm* modal_form = nullptr;
std::vector<TForm*> all_forms;  // every form that exists, in the order they were made

std::map<std::type_index, TPublishedMembers>& PublishedRegistry() {
  // Function-local so that registrations from other units' static initialisers find it built.
  static std::map<std::type_index, TPublishedMembers> registry;
  return registry;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Tells assistive technology that whether node and those below it take input has changed.
void TellStates(ws::Accessible& node) {
  NotifyAccessible(node, ws::AccessibleChange::StatesChanged);
  for (int i = 0; i < node.AccessibleChildCount(); ++i)
    if (ws::Accessible* child = node.AccessibleChild(i)) TellStates(*child);
}

// A modal form has come or gone: every other form shown now takes input or no longer does.
void TellInputChanged(const TForm* modal) {
  for (TForm* form : all_forms)
    if (form != modal && form->Showing()) TellStates(*form);
}

void SetFormHost(TFormHost* host) { form_host = host; }
TFormHost* FormHost() { return form_host; }

void RegisterPublishedMembers(std::type_index type, const TPublishedMembers& members) {
  PublishedRegistry().insert_or_assign(type, members);
}

const TPublishedMembers& PublishedMembersOf(std::type_index type) {
  const auto& registry = PublishedRegistry();
  const auto it = registry.find(type);
  if (it == registry.end()) throw EClassNotFound("Form class has no published members");
  return it->second;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) { all_forms.push_back(this); }

TForm::~TForm() {
  std::erase(all_forms, this);
  // The controls and their windows go before the form's own window, and the pictures drawn on
  // it after the controls, as they come after them among its children.
  active_control_ = nullptr;
  while (!Components().empty()) delete Components().back();
  pictures_.Clear();
  canvas_.reset();
  surface_.reset();
}

void TForm::SetCaption(std::string caption) {
  const bool changed = caption != caption_;
  caption_ = std::move(caption);
  if (HandleAllocated()) Handle().SetTitle(caption_);
  if (changed) NotifyAccessible(*this, ws::AccessibleChange::NameChanged);
}

TCanvas& TForm::Canvas() {
  if (!canvas_) {
    surface_ = std::make_unique<TRecordingSurface>(Handle(), pictures_);
    canvas_ = std::make_unique<TCanvas>(*surface_);
  }
  return *canvas_;
}

void TForm::SetActiveControl(TWinControl* control) {
  if (control == active_control_) return;
  TWinControl* previous = active_control_;
  active_control_ = control;
  if (previous) previous->FocusChanged();
  if (control) control->FocusChanged();
  if (active_) {
    if (previous) NotifyAccessible(*previous, ws::AccessibleChange::FocusChanged);
    if (control) NotifyAccessible(*control, ws::AccessibleChange::FocusChanged);
  }
}

void TForm::SetActive(bool active) {
  // The system says the window has the focus: the control that had it gets it again, even where
  // the form counts itself active already (a window restored from minimised is activated while
  // still minimised, and gets the focus itself only as the restore completes). Assistive
  // technology hears only of a real change.
  const bool changed = active != active_;
  active_ = active;
  if (active_control_) active_control_->FocusChanged();
  if (!changed) return;
  // The window first, then the control in it that has the focus now or had it until now.
  NotifyAccessible(*this, active ? ws::AccessibleChange::Activated : ws::AccessibleChange::Deactivated);
  if (active_control_) NotifyAccessible(*active_control_, ws::AccessibleChange::FocusChanged);
}

void TForm::Show() {
  Handle().Show();
  const bool first = !shown_;
  shown_ = true;
  if (first) NotifyAccessible(*this, ws::AccessibleChange::Shown);
}

const ws::Window* TForm::AccessibleWindow() const { return HandleIfAllocated(); }

TRect TForm::AccessibleBounds() const {
  const ws::Window* window = HandleIfAllocated();
  if (!window) return {0, 0, Width(), Height()};
  return {0, 0, window->ClientWidth(), window->ClientHeight()};
}

unsigned TForm::AccessibleStates() const {
  unsigned states = 0;
  if (shown_) states |= ws::StateVisible | ws::StateShowing;
  if (AcceptsInput()) states |= ws::StateEnabled;
  if (active_) states |= ws::StateActive;
  if (!dialog_frame_) states |= ws::StateResizable;
  return states;
}

int TForm::AccessibleChildCount() const { return TWinControl::AccessibleChildCount() + pictures_.Count(); }

ws::Accessible* TForm::AccessibleChild(int index) const {
  const int controls = TWinControl::AccessibleChildCount();
  return index < controls ? TWinControl::AccessibleChild(index) : pictures_.At(index - controls);
}

void TForm::Close() {
  if (modal_)
    SetModalResult(mrCancel);
  else if (form_host && form_host->MainForm() == this)
    form_host->Terminate();
}

int TForm::ShowModal() {
  if (!form_host) throw EInvalidOperation("Form '" + Name() + "' cannot be modal without an application");
  // Input goes to this form alone until its loop ends, however it ends; then to the form that
  // was modal before, if any.
  struct ModalScope {
    TForm& form;
    TForm* previous;
    ~ModalScope() {
      modal_form = previous;
      form.modal_ = false;
      // Telling assistive technology must not end the program from a destructor: without the
      // memory to tell it, it is not told.
      try {
        TellInputChanged(&form);
      } catch (const std::bad_alloc&) {
      }
    }
  } scope{*this, std::exchange(modal_form, this)};
  modal_ = true;
  TellInputChanged(this);
  modal_result_ = mrNone;
  Show();
  while (modal_result_ == mrNone && !form_host->Terminated()) form_host->HandleMessage();
  return modal_result_;
}

bool TForm::AcceptsInput() const { return modal_form == nullptr || modal_form == this; }

ws::Display& TForm::Display() const { return Screen().Display(); }

void TForm::SetProperty(std::string_view name, const TPropertyValue& value) {
  if (name == "Caption")
    SetCaption(value.AsString(name));
  else if (name == "Color")
    SetColor(ColorFromValue(value, name));
  else if (name == "OldCreateOrder")
    (void)value.AsBoolean(name);  // how an older version ordered its events: nothing here
  else if (name == "PixelsPerInch")
    pixels_per_inch_ = std::max(1, value.AsInt(name));
  else if (name == "TextHeight")
    text_height_ = value.AsInt(name);
  else if (name.starts_with("Font.") && font_.SetProperty(name.substr(5), value))
    return;
  else
    TWinControl::SetProperty(name, value);
}

void TForm::Loaded() {
  ScaleToScreen(Screen().PixelsPerInch());
  // The control that takes the focus first: the lowest tab order among those that can.
  TWinControl* first = nullptr;
  for (TComponent* c : Components())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->CanFocus() && w->Parent())
      if (!first || w->TabOrder() < first->TabOrder()) first = w;
  SetActiveControl(first);
}

// The stored layout was made where the form's font measured TextHeight pixels at
// PixelsPerInch. The font follows the screen's pixels per inch; where it then measures more, the
// controls grow with the text, and the client area with them, so that every control stays
// inside it. Where it measures less the stored layout holds: shrunk, the button would lie over
// the photo, which keeps its size, and the rendition's fixed place would fall outside the window.
// The window keeps its place. Each scaling starts from the stored layout.
void TForm::ScaleToScreen(int ppi) {
  if (!stored_font_height_) stored_font_height_ = font_.Height();
  const int height = MulDiv(*stored_font_height_, ppi, pixels_per_inch_);
  if (height != font_.Height()) font_.SetHeight(height);
  const int measured = font_.TextHeight("0");
  const bool grow = text_height_ > 0 && measured > text_height_;
  scale_m_ = grow ? measured : 1;
  scale_d_ = grow ? text_height_ : 1;
  for (TComponent* c : Components())
    if (auto* control = dynamic_cast<TControl*>(c)) {
      control->FontChanged();
      control->ChangeScale(scale_m_, scale_d_);
    }
}

// Moved to a monitor of another pixels per inch, the form lays itself out again as it would have
// started there, with its frame at the corner the system suggests. The size the system suggests
// follows the ratio of the two pixels per inch; the layout follows the text's measured height.
void TForm::DpiChanged(const ws::Event& event) {
  if (event.dpi <= 0) return;
  ScaleToScreen(event.dpi);
  SetBounds(event.area.Left, event.area.Top, Width(), Height());
}

void TForm::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  if (HandleAllocated()) Handle().Place(BoundsRect(), scale_m_, scale_d_);
}

void TForm::LoadFromResource(const TPublishedMembers& published) {
  SetClassName(published.ClassName());
  const std::span<const std::byte> text = FindResourceBytes(Upper(published.ClassName()));
  ReadComponent(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), *this, published);
}

std::unique_ptr<ws::Window> TForm::MakeWindow() {
  ws::TopLevelOptions o;
  o.title = caption_;
  o.outer = BoundsRect();
  o.scaleM = scale_m_;
  o.scaleD = scale_d_;
  o.background = color_;
  o.dialog = dialog_frame_;
  TForm* main = form_host ? form_host->MainForm() : nullptr;
  if (dialog_frame_ && main && main != this && main->shown_) o.owner = &main->Handle();
  return Display().MakeTopLevel(o, *this);
}

void TForm::PaintWindow(const TRect& area) {
  // The window system may have cleared the area to the background when it was exposed, but a
  // press handled since then may have drawn over it: a repaint shows the background wherever
  // no control is (a window system that knows the pixels are the background still sends
  // nothing). Where a control paints all of its rectangle the background is left out, so
  // that each pixel is drawn once; should the control fail to paint, it is drawn there after all.
  pictures_.PaintedOver(area);
  std::vector<TRect> covered;
  for (TControl* c : Controls())
    if (!dynamic_cast<TWinControl*>(c))
      if (const TRect r = c->OpaqueRect().Intersect(area); !r.Empty()) covered.push_back(r);
  for (const TRect& r : Subtract(area, covered)) Handle().FillRect(r, ws::ToRgb(color_));
  try {
    {
      TClipScope limit(Handle(), area);
      Paint();
    }
    PaintControls(area);
  } catch (...) {
    for (const TRect& r : covered) Handle().FillRect(r, ws::ToRgb(color_));
    throw;
  }
}

bool TForm::DialogKey(const ws::Event& event) {
  using ws::Key;
  const unsigned mods = event.modifiers;
  if (event.key == Key::F4 && (mods & ws::AltDown)) {
    Close();
    return true;
  }
  if (event.key == Key::Escape && modal_ && mods == 0) {
    Close();
    return true;
  }
  if (event.key == Key::Return && (mods & (ws::ShiftDown | ws::ControlDown | ws::AltDown)) == 0) {
    if (auto* button = dynamic_cast<TButton*>(active_control_)) {
      button->Click();
      return true;
    }
  }
  return false;
}

void TForm::WndProc(const ws::Event& event) {
  using ws::EventType;
  switch (event.type) {
    case EventType::KeyDown:
      if (!DialogKey(event) && active_control_) active_control_->KeyDown(event);
      break;
    case EventType::KeyUp:
      if (active_control_) active_control_->KeyUp(event);
      break;
    case EventType::FocusGained:
      SetActive(true);
      break;
    case EventType::FocusLost:
      SetActive(false);
      break;
    case EventType::CloseRequest:
    case EventType::Destroyed:  // the window gone is the window closed
      Close();
      break;
    case EventType::DpiChange:
      DpiChanged(event);
      break;
    case EventType::Hidden:
      // Off the screen nothing drawn on the form shows, and it comes back painted whole: a
      // picture drawn on it is no longer there for a reader, even before the repaint.
      pictures_.Clear();
      break;
    default:
      // A resize moves nothing: the controls keep their stored places.
      TWinControl::WndProc(event);
  }
}

}  // namespace gv
