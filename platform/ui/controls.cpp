// The surface over a window, controls, windowed controls, the picture control and the push
// button.
#include "platform/ui/controls.h"

#include <algorithm>

#include "platform/ui/forms.h"
#include "platform/ui/screen.h"

namespace gv {

// Pixels go to the window unchanged, while FillRect has to turn its TColor into the window's own
// colour value first.
void TWindowSurface::DrawPixels(int x, int y, const TPixelView& pixels) { window_.DrawPixels(x, y, pixels); }

void TWindowSurface::FillRect(const TRect& rect, TColor color) { window_.FillRect(rect, ws::ToRgb(color)); }

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  // Sent before the control leaves its parent, because AccessibleParent and AccessibleBounds read
  // parent_ and would find no place for the node afterwards.
  NotifyAccessible(*this, ws::AccessibleChange::Destroyed);
  SetParent(nullptr);
}

// Negative sizes are stored as 0, so a width of -5 becomes 0. The notice compares the stored
// rectangles, after that clamping, and so goes out only when the bounds really differ.
void TControl::SetBounds(int left, int top, int width, int height) {
  const TRect before = BoundsRect();
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  const TRect after = BoundsRect();
  if (after.Left != before.Left || after.Top != before.Top || after.Right != before.Right ||
      after.Bottom != before.Bottom)
    NotifyAccessible(*this, ws::AccessibleChange::BoundsChanged);
}

// Keeps parent_ and the parent's controls_ in step: a control is in the list of the parent it
// points to and in no other. It joins at the end, so it is painted after its earlier siblings;
// setting the same parent again leaves its place alone.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) std::erase(parent_->controls_, this);
  parent_ = parent;
  if (parent_) parent_->controls_.push_back(this);
}

const TFont* TControl::ControlFont() const { return parent_ ? parent_->ControlFont() : nullptr; }

void TControl::SetProperty(std::string_view name, const TPropertyValue& value) {
  if (name == "Left")
    SetBounds(value.AsInt(name), top_, width_, height_);
  else if (name == "Top")
    SetBounds(left_, value.AsInt(name), width_, height_);
  else if (name == "Width")
    SetBounds(left_, top_, value.AsInt(name), height_);
  else if (name == "Height")
    SetBounds(left_, top_, width_, value.AsInt(name));
  else if (name == "Hint")
    SetHint(value.AsString(name));
  else
    UnknownProperty(name);
}

// A parent that is not a windowed control casts to null, which leaves this control with no parent.
void TControl::SetParentComponent(TComponent* parent) { SetParent(dynamic_cast<TWinControl*>(parent)); }

// The first call keeps the unscaled bounds and later calls start from them, so rounding does not
// pile up. A stored width of 80 becomes 100 at 120/96, and a later 144/96 gives 120, not 150.
void TControl::ChangeScale(int m, int d) {
  if (!stored_) stored_ = BoundsRect();
  const TRect& s = *stored_;
  SetBounds(MulDiv(s.Left, m, d), MulDiv(s.Top, m, d), MulDiv(s.Width(), m, d), MulDiv(s.Height(), m, d));
}

void TControl::Repaint() {
  // The parent paints the area at once, without waiting for a paint event, so its background and
  // the siblings there are drawn again too. Nothing happens before the parent's window exists.
  if (parent_ && parent_->HandleAllocated()) parent_->PaintWindow(BoundsRect());
}

TRect TControl::AccessibleBounds() const {
  TRect r = BoundsRect();
  // The walk stops before the control that has no parent, because the result is relative to that
  // one's client area. A control at Left 5 in a panel at Left 20 on a form at Left 300 gives 25,
  // not 325.
  for (const TWinControl* p = parent_; p && p->Parent(); p = p->Parent()) {
    r.Left += p->Left();
    r.Right += p->Left();
    r.Top += p->Top();
    r.Bottom += p->Top();
  }
  return r;
}

ws::Accessible* TControl::AccessibleParent() const { return parent_; }

unsigned TControl::AccessibleStates() const {
  // The mask keeps the parent's focus bits from passing down to its children. Without a parent no
  // state is set at all.
  constexpr unsigned inherited = ws::StateVisible | ws::StateShowing | ws::StateEnabled;
  return parent_ ? parent_->AccessibleStates() & inherited : 0;
}

void NotifyAccessible(ws::Accessible& node, ws::AccessibleChange change) {
  if (Screen().HasDisplay()) Screen().Display().AccessibleChanged(node, change);
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // What this control owns goes before its window, so no child window outlives it.
  while (!Components().empty()) delete Components().back();
  // Goes through a copy, since SetParent erases each child from controls_ during the loop. These
  // children belong to other owners and live on without a parent.
  for (TControl* child : std::vector<TControl*>(controls_)) child->SetParent(nullptr);
}

ws::Window& TWinControl::Handle() {
  if (!HandleAllocated()) CreateHandle();
  // Reached by a control whose CreateHandle makes something other than window_, as TButton's does.
  if (!window_) throw EInvalidOperation("Control '" + Name() + "' has no window of its own");
  return *window_;
}

// Each control asks its parent, so an override in a top-level decides for the controls below it.
ws::Display& TWinControl::Display() const { return Parent() ? Parent()->Display() : Screen().Display(); }

TWinControl* TWinControl::FocusedControl() const { return Parent() ? Parent()->FocusedControl() : nullptr; }

void TWinControl::FocusControl(TWinControl* control) {
  if (Parent()) Parent()->FocusControl(control);
}

bool TWinControl::AcceptsInput() const { return Parent() ? Parent()->AcceptsInput() : true; }

void TWinControl::CreateHandle() {
  // The window has to be stored before the loop: each child's creation asks for
  // Parent()->Handle(), which would start creating this window again while window_ is null.
  window_ = MakeWindow();
  for (TControl* child : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(child); w && !w->HandleAllocated()) w->CreateHandle();
}

std::unique_ptr<ws::Window> TWinControl::MakeWindow() {
  if (!Parent()) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  return Display().MakeChild(Parent()->Handle(), BoundsRect(), clBtnFace, *this);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Worked out before the base call, which overwrites the old bounds. The window is then given
  // BoundsRect, with the clamped sizes.
  const bool moved = left != Left() || top != Top() || width != Width() || height != Height();
  TControl::SetBounds(left, top, width, height);
  if (window_ && moved) window_->SetBounds(BoundsRect());
}

void TWinControl::SetProperty(std::string_view name, const TPropertyValue& value) {
  if (name == "TabOrder")
    SetTabOrder(value.AsInt(name));
  else
    TControl::SetProperty(name, value);
}

void TWinControl::Repaint() {
  if (window_) PaintWindow({0, 0, window_->ClientWidth(), window_->ClientHeight()});
}

// Being final, this is the one way in for window events, so a WndProc override cannot get round
// the modal check or the report of a failed paint.
void TWinControl::HandleEvent(const ws::Event& event) {
  if (ws::IsInput(event) && !AcceptsInput()) return;
  if (event.type != ws::EventType::Paint) {
    WndProc(event);
    return;
  }
  // What a failed paint reports must not come back at every repaint: the host is told.
  try {
    WndProc(event);
  } catch (...) {
    if (TFormHost* host = FormHost()) host->PaintFailed();
    // The host only notes that a paint failed; the exception itself goes on to whoever reports it.
    throw;
  }
}

ws::Accessible* TWinControl::AccessibleChild(int index) const {
  if (index < 0 || index >= static_cast<int>(controls_.size())) return nullptr;
  return controls_[static_cast<std::size_t>(index)];
}

// The base supplies visibility and input from the parent; the focus bits come from this control
// alone.
unsigned TWinControl::AccessibleStates() const {
  unsigned states = TControl::AccessibleStates();
  if (CanFocus()) states |= ws::StateFocusable;
  if (Focused()) states |= ws::StateFocused;
  return states;
}

void TWinControl::WndProc(const ws::Event& event) {
  if (event.type == ws::EventType::Paint) PaintWindow(event.area);
}

void TWinControl::PaintWindow(const TRect& area) { PaintControls(area); }

void TWinControl::PaintControls(const TRect& area) {
  ws::Window& window = Handle();
  TWindowSurface surface(window);
  TCanvas canvas(surface);
  for (TControl* child : controls_) {
    // Windowed children are skipped, as they paint in windows of their own.
    if (dynamic_cast<TWinControl*>(child)) continue;
    // Each child draws only where it meets the damaged area: for an area of 0,0 to 50,50 and a
    // child at 40,40 to 90,90 the clip is 40,40 to 50,50.
    const TRect clip = area.Intersect(child->BoundsRect());
    if (clip.Empty()) continue;
    // Ends with each pass of the loop, so the clip is cleared before the next child and also when
    // Paint throws.
    TClipScope limit(window, clip);
    child->Paint(canvas);
  }
}

// ---- TImage

TImage::TImage(TComponent* AOwner) : TControl(AOwner), picture_(std::make_unique<TPicture>()) {}
TImage::~TImage() = default;

void TImage::SetAutoSize(bool value) {
  auto_size_ = value;
  AdjustSize();
}

// An absent or empty picture leaves the bounds as they are, so a control waiting for its picture
// keeps its stored size.
void TImage::AdjustSize() {
  const TGraphic* graphic = picture_->Graphic();
  if (auto_size_ && graphic && !graphic->Empty())
    SetBounds(Left(), Top(), graphic->Width(), graphic->Height());
}

void TImage::SetProperty(std::string_view name, const TPropertyValue& value) {
  if (name == "AutoSize") {
    SetAutoSize(value.AsBoolean(name));
  } else if (name == "Picture.Data") {
    if (value.kind != TPropertyValue::Kind::Binary)
      throw EReadError("Invalid property value for Picture.Data");
    TBytesStream stream(value.binary);
    picture_->ReadData(stream);
    AdjustSize();
  } else {
    TControl::SetProperty(name, value);
  }
}

void TImage::ChangeScale(int m, int d) {
  TControl::ChangeScale(m, d);
  AdjustSize();  // the picture keeps its size
}

// A stored Width or Height read after the picture would override the automatic size, so it is set
// once more when loading is done.
void TImage::Loaded() { AdjustSize(); }

// Draws at natural size whatever the control's bounds are; the clip set in PaintControls cuts off
// what lies beyond them.
void TImage::Paint(TCanvas& canvas) {
  if (TGraphic* graphic = picture_->Graphic(); graphic && !graphic->Empty())
    canvas.Draw(Left(), Top(), graphic);
}

TRect TImage::OpaqueRect() const {
  const TGraphic* graphic = picture_->Graphic();
  if (!graphic || graphic->Empty() || !graphic->Opaque()) return {};
  // Cut to both the control and the picture: an opaque 60 by 90 picture in a 100 by 80 control
  // covers only 60 by 80, and the parent still has to draw the rest.
  return BoundsRect().Intersect({Left(), Top(), Left() + graphic->Width(), Top() + graphic->Height()});
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {}

ws::Button& TButton::ButtonHandle() {
  if (!button_) CreateHandle();
  return *button_;
}

void TButton::SetCaption(std::string caption) {
  // Compared before the move below empties caption. An existing button gets its look each time,
  // but the name change is told only when the text differs.
  const bool changed = caption != caption_;
  caption_ = std::move(caption);
  if (button_) button_->SetLook(Look());
  if (changed) NotifyAccessible(*this, ws::AccessibleChange::NameChanged);
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

void TButton::DoAction(int index) {
  // As the mouse's click: only while the user's input may reach the button.
  if (index == 0 && AcceptsInput()) Click();
}

void TButton::SetProperty(std::string_view name, const TPropertyValue& value) {
  if (name == "Caption")
    SetCaption(value.AsString(name));
  else
    TWinControl::SetProperty(name, value);
}

void TButton::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnClick")
    OnClick = std::move(handler);
  else
    TWinControl::SetEvent(name, std::move(handler));
}

ws::ButtonLook TButton::Look() const {
  const TFont* font = ControlFont();
  // Without a parent there is no font to measure, so 13 stands in for the text height.
  if (font == nullptr) return {caption_, nullptr, 13};
  return {caption_, &font->Handle(), font->TextHeight("0")};
}

// Replaces the base method entirely: button_ is made and window_ stays null, so Handle() throws
// for a button and ButtonHandle is the one to use.
void TButton::CreateHandle() {
  if (!Parent()) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  button_ = Display().MakeButton(Parent()->Handle(), BoundsRect(), Look(), *this, [this] { Click(); });
  // FocusChanged does nothing while there is no button, so focus gained earlier is handed over
  // here.
  button_->SetFocused(Focused());
}

void TButton::SetBounds(int left, int top, int width, int height) {
  const bool moved = left != Left() || top != Top() || width != Width() || height != Height();
  TWinControl::SetBounds(left, top, width, height);
  // The base call records the bounds but has no window_ to move, so the button is moved here.
  if (button_ && moved) button_->SetBounds(BoundsRect());
}

void TButton::WndProc(const ws::Event& event) {
  // Focus moves before the button handles the press. Every event, paints included, then goes to
  // the button, and the base WndProc is not called.
  if (event.type == ws::EventType::ButtonDown && event.button == 1) FocusControl(this);
  if (button_) button_->HandleEvent(event);
}

void TButton::FocusChanged() {
  if (button_) button_->SetFocused(Focused());
}

void TButton::KeyDown(const ws::Event& event) {
  if (button_) button_->HandleEvent(event);
}

void TButton::KeyUp(const ws::Event& event) {
  if (button_) button_->HandleEvent(event);
}

// The look carries a pointer to the font's handle and a measured height, so a changed font needs a
// new look.
void TButton::FontChanged() {
  if (button_) button_->SetLook(Look());
}

// The controls join the component class registry while the program starts, so that stored
// descriptions can name them. platform/ui/CMakeLists.txt links this unit into every program that
// links gv_platform, whether or not the program names anything of it.
namespace {
const bool registered = [] {
  RegisterComponentClass("TImage", [](TComponent* owner) -> TComponent* { return new TImage(owner); });
  RegisterComponentClass("TButton", [](TComponent* owner) -> TComponent* { return new TButton(owner); });
  return true;
}();
}  // namespace

}  // namespace gv
