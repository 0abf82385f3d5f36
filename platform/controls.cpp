/*
 * Places, scales and paints controls, and makes windows on demand for those that need one. Stored
 * properties set bounds, fonts, pictures and captions; once a windowed control has its window,
 * built under its parent's, it refuses new bounds. By default a paint event runs from HandleEvent
 * through WndProc and PaintWindow to PaintControls, which draws the windowless children on their
 * parent's window, while a button passes its events to the window system's button. Questions about
 * form, font, display, focus and input climb the parent chain.
 */
#include "platform/controls.h"

#include <algorithm>

#include "platform/screen.h"

namespace gv {

// Rounds to nearest, halves away from zero: 5 * 3 / 2 gives (15 + 1) / 2 = 8, and -5 gives -8. The
// product is formed in 64 bits so that it cannot overflow; d must be positive and the result must
// fit an int.
int MulDiv(int value, int m, int d) {
  const long long p = static_cast<long long>(value) * m;
  const long long half = d / 2;
  return static_cast<int>(p >= 0 ? (p + half) / d : (p - half) / d);
}

void TWindowSurface::DrawPixels(int x, int y, const TPixelView& pixels) { window_.DrawPixels(x, y, pixels); }

void TWindowSurface::FillRect(const TRect& rect, TColor color) { window_.FillRect(rect, ws::ToRgb(color)); }

TColor ColorFromValue(const TPropertyValue& value, std::string_view property) {
  if (value.kind == TPropertyValue::Kind::Integer) {
    const std::int64_t v = value.AsInteger(property);
    // Both ends are allowed: 16777215 passes and 16777216 is refused. System colours are therefore
    // written by name.
    if (v < 0 || v > 0xFFFFFF) throw EReadError("Invalid property value for " + std::string(property));
    return static_cast<TColor>(v);
  }
  static const std::pair<std::string_view, TColor> names[] = {
      {"clBlack", clBlack},           {"clWhite", clWhite},     {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow},   {"clBtnText", clBtnText}, {"clBtnHighlight", clBtnHighlight},
      {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clWindowText", clWindowText},
      {"clWindow", clWindow}};
  const std::string& id = value.AsIdentifier(property);
  for (const auto& [name, color] : names)
    if (name == id) return color;
  throw EReadError("Invalid property value for " + std::string(property));
}

// ---- TFont

TFont::TFont() = default;
TFont::~TFont() = default;

void TFont::Assign(const TPersistent& Source) {
  if (const auto* font = dynamic_cast<const TFont*>(&Source)) {
    charset_ = font->charset_;
    color_ = font->color_;
    height_ = font->height_;
    name_ = font->name_;
    style_ = font->style_;
    // The opened font is not copied but dropped, so the next Handle call opens one that matches
    // the new values. The setters below reset it for the same reason; without that, measuring
    // would go on with the old font.
    handle_.reset();
    return;
  }
  TPersistent::Assign(Source);
}

void TFont::SetHeight(int height) {
  height_ = height;
  handle_.reset();
}

void TFont::SetName(std::string name) {
  name_ = std::move(name);
  handle_.reset();
}

void TFont::SetStyle(unsigned style) {
  style_ = style;
  handle_.reset();
}

// The name comes without its "Font." prefix, which appears only in messages. False means that the
// font has no such property and leaves the report to the caller; a known property with a bad value
// throws.
bool TFont::SetProperty(std::string_view name, const TPropertyValue& value) {
  if (name == "Charset") {
    static const std::pair<std::string_view, int> charsets[] = {{"ANSI_CHARSET", AnsiCharset},
                                                                {"DEFAULT_CHARSET", DefaultCharset},
                                                                {"SYMBOL_CHARSET", SymbolCharset}};
    if (value.kind == TPropertyValue::Kind::Integer) {
      SetCharset(value.AsInt("Font.Charset"));
      return true;
    }
    const std::string& id = value.AsIdentifier("Font.Charset");
    for (const auto& [n, v] : charsets)
      if (n == id) {
        SetCharset(v);
        return true;
      }
    throw EReadError("Invalid property value for Font.Charset");
  }
  if (name == "Color")
    SetColor(ColorFromValue(value, "Font.Color"));
  else if (name == "Height")
    SetHeight(value.AsInt("Font.Height"));
  else if (name == "Name")
    SetName(value.AsString("Font.Name"));
  else if (name == "Style") {
    if (value.kind != TPropertyValue::Kind::Set) throw EReadError("Invalid property value for Font.Style");
    // Collected in a local so that an unknown element throws before style_ changes. An empty set
    // clears the style, and a repeated element has no further effect.
    unsigned style = 0;
    for (const std::string& item : value.items) {
      if (item == "fsBold")
        style |= fsBold;
      else if (item == "fsItalic")
        style |= fsItalic;
      else if (item == "fsUnderline")
        style |= fsUnderline;
      else if (item == "fsStrikeOut")
        style |= fsStrikeOut;
      else
        throw EReadError("Invalid property value for Font.Style");
    }
    SetStyle(style);
  } else {
    return false;
  }
  return true;
}

const ws::Font& TFont::Handle() const {
  if (!handle_) {
    // A negative height is the em height; a positive one the whole cell, roughly 8/7 of it.
    const int pixels = height_ < 0 ? -height_ : MulDiv(height_, 7, 8);
    handle_ = Screen().Display().OpenFont(name_, pixels, (style_ & fsBold) != 0, (style_ & fsItalic) != 0);
  }
  return *handle_;
}

int TFont::TextHeight(std::string_view text) const {
  (void)text;  // one line of text is as high as the font
  return Handle().Height();
}

int TFont::TextWidth(std::string_view text) const { return Handle().TextWidth(text); }

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// Leaves the parent's list, so that the parent does not paint or visit a destroyed control.
TControl::~TControl() { SetParent(nullptr); }

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
}

void TControl::SetParent(TWinControl* parent) {
  // Setting the same parent again keeps the control's place in the list. A new parent gets it at
  // the end, which makes it the last to be painted. Parents do not own: detaching with null
  // destroys nothing.
  if (parent == parent_) return;
  if (parent_) std::erase(parent_->controls_, this);
  parent_ = parent;
  if (parent_) parent_->controls_.push_back(this);
}

TForm* TControl::Form() const { return parent_ ? parent_->Form() : nullptr; }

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
  else
    UnknownProperty(name);
}

// A parent that is not a windowed control becomes null in the cast, which leaves this control
// without a parent.
void TControl::SetParentComponent(TComponent* parent) { SetParent(dynamic_cast<TWinControl*>(parent)); }

void TControl::ChangeScale(int m, int d) {
  // Position and size are rounded separately, so the right edge is a sum of two rounded numbers:
  // at 5/4, left 5 and width 5 become 6 and 6, an edge at 12, while 10 alone would give 13.
  SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d), MulDiv(width_, m, d), MulDiv(height_, m, d));
}

void TControl::Repaint() {
  // A windowless control has nothing of its own to draw on, so its rectangle of the parent's
  // window is painted at once. Before that window exists there is nothing to do.
  if (parent_ && parent_->HandleAllocated()) parent_->PaintWindow(BoundsRect());
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // What this control owns goes before its window, so no child window outlives it.
  while (!Components().empty()) delete Components().back();
  // Works on a copy because SetParent erases from controls_ during the loop. Children owned by
  // another component, such as the root of a stored description, live on without a parent.
  for (TControl* child : std::vector<TControl*>(controls_)) child->SetParent(nullptr);
}

ws::Window& TWinControl::Handle() {
  if (!window_) CreateHandle();
  return *window_;
}

ws::Display& TWinControl::Display() const { return Parent() ? Parent()->Display() : Screen().Display(); }

TWinControl* TWinControl::FocusedControl() const { return Parent() ? Parent()->FocusedControl() : nullptr; }

void TWinControl::FocusControl(TWinControl* control) {
  if (Parent()) Parent()->FocusControl(control);
}

bool TWinControl::AcceptsInput() const { return Parent() ? Parent()->AcceptsInput() : true; }

void TWinControl::CreateHandle() {
  // window_ must be set before the children are visited: each child's MakeWindow asks this control
  // for Handle, which would otherwise start creating it again.
  window_ = MakeWindow();
  for (TControl* child : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(child); w && !w->HandleAllocated()) w->CreateHandle();
}

std::unique_ptr<ws::Window> TWinControl::MakeWindow() {
  if (!Parent()) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  return Display().MakeChild(Parent()->Handle(), BoundsRect(), ws::ToRgb(clBtnFace), *this);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Repeating the current bounds is allowed. The comparison sees the arguments before negative
  // sizes are clamped, so a width of -5 counts as a change even when the stored width is 0.
  // Scaling has to happen before the window is made.
  if (HandleAllocated() && (left != Left() || top != Top() || width != Width() || height != Height()))
    throw EInvalidOperation("Control '" + Name() + "' cannot move once shown");
  TControl::SetBounds(left, top, width, height);
}

void TWinControl::SetProperty(std::string_view name, const TPropertyValue& value) {
  if (name == "TabOrder")
    SetTabOrder(value.AsInt(name));
  else
    TControl::SetProperty(name, value);
}

void TWinControl::Repaint() {
  if (HandleAllocated()) PaintWindow({0, 0, Handle().ClientWidth(), Handle().ClientHeight()});
}

void TWinControl::HandleEvent(const ws::Event& event) {
  // Only input is held back; other events still reach WndProc while a parent refuses input.
  if (ws::IsInput(event) && !AcceptsInput()) return;
  WndProc(event);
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
    // Windowed children paint in their own windows. The others are drawn in list order, so a later
    // one covers an earlier one where they overlap.
    if (dynamic_cast<TWinControl*>(child)) continue;
    // Limits drawing to the part of the child that needs it: an area ending at x = 50 and a child
    // from 40 to 80 leave 40 to 50.
    const TRect clip = area.Intersect(child->BoundsRect());
    if (clip.Empty()) continue;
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

void TImage::AdjustSize() {
  const TGraphic* graphic = picture_->Graphic();
  // A missing or empty picture leaves the size as it was, so the image does not collapse to
  // nothing.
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
    // Needed when AutoSize was set before the picture; SetAutoSize covers the opposite order.
    AdjustSize();
  } else {
    TControl::SetProperty(name, value);
  }
}

void TImage::ChangeScale(int m, int d) {
  // Scales all four numbers first. At 5/4 a 100 by 50 image becomes 125 by 63, and with AutoSize
  // the next call puts 100 by 50 back, so only the position stays scaled.
  TControl::ChangeScale(m, d);
  AdjustSize();  // the picture keeps its size
}

// Stored Width or Height may come after the picture and overwrite its size, so the adjustment is
// repeated once everything is set.
void TImage::Loaded() { AdjustSize(); }

void TImage::Paint(TCanvas& canvas) {
  if (TGraphic* graphic = picture_->Graphic(); graphic && !graphic->Empty())
    canvas.Draw(Left(), Top(), graphic);
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {}

void TButton::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (button_) button_->SetLook(Look());
}

void TButton::Click() {
  // Calling an empty std::function would throw, so a button without a handler ignores the click.
  if (OnClick) OnClick(this);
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
  // Without a font from the parent chain, the look carries a null font and a text height of 13.
  // Otherwise asking for the handle opens the font, which needs a display.
  if (font == nullptr) return {caption_, nullptr, 13};
  return {caption_, &font->Handle(), font->TextHeight("0")};
}

std::unique_ptr<ws::Window> TButton::MakeWindow() {
  if (!Parent()) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  auto button = Display().MakeButton(Parent()->Handle(), BoundsRect(), Look(), *this, [this] { Click(); });
  // button_ only observes; the returned pointer owns the button. It keeps the button's own type
  // within reach for SetLook and the key calls, which go through button_.
  button_ = button.get();
  // Focus may have been given before the window existed, when FocusChanged had no button to tell.
  button_->SetFocused(Focused());
  return button;
}

void TButton::WndProc(const ws::Event& event) {
  // Focus is requested before the press is forwarded, so the button handles it after the focus
  // change.
  if (event.type == ws::EventType::ButtonDown && event.button == 1) FocusControl(this);
  if (button_) button_->HandleEvent(event);
}

void TButton::FocusChanged() {
  if (button_) button_->SetFocused(Focused());
}

void TButton::KeyDown(const ws::Event& event) {
  if (button_) button_->KeyDown(event);
}

void TButton::KeyUp(const ws::Event& event) {
  if (button_) button_->KeyUp(event);
}

void TButton::PaintWindow(const TRect& area) {
  if (!button_) return;
  // Wraps the area in a paint event so that a direct repaint is drawn by the same button code as
  // one from the window system.
  ws::Event paint;
  paint.type = ws::EventType::Paint;
  paint.area = area;
  button_->HandleEvent(paint);
}

// The controls join the component class registry while the program starts, so that stored
// descriptions can name them. platform/ui.cmake links this unit into every program that links
// gv_platform, whether or not the program names anything of it.
namespace {
// Initialising this constant runs the registrations. The lambdas capture nothing, so they convert
// to plain factory pointers, and the constructor hands each new control to its owner.
const bool registered = [] {
  RegisterComponentClass("TImage", [](TComponent* owner) -> TComponent* { return new TImage(owner); });
  RegisterComponentClass("TButton", [](TComponent* owner) -> TComponent* { return new TButton(owner); });
  return true;
}();
}  // namespace

}  // namespace gv
