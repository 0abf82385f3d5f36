#include "platform/controls.h"

#include <algorithm>

#include "platform/application.h"
#include "platform/forms.h"

namespace gv {

namespace {

void DrawBevel(x11::Window& w, const TRect& r, TColor topLeft, TColor bottomRight) {
  w.FillRect({r.Left, r.Top, r.Right - 1, r.Top + 1}, ScreenColor(topLeft));
  w.FillRect({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, ScreenColor(topLeft));
  w.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, ScreenColor(bottomRight));
  w.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom - 1}, ScreenColor(bottomRight));
}

TRect Inset(const TRect& r, int by) { return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by}; }

}  // namespace

int MulDiv(int value, int m, int d) {
  const long long p = static_cast<long long>(value) * m;
  const long long half = d / 2;
  return static_cast<int>(p >= 0 ? (p + half) / d : (p - half) / d);
}

void TWindowSurface::DrawPixels(int x, int y, const TPixelView& pixels) { window_.DrawPixels(x, y, pixels); }

void TWindowSurface::FillRect(const TRect& rect, TColor color) { window_.FillRect(rect, ScreenColor(color)); }

x11::Rgb ScreenColor(TColor color) {
  const std::uint32_t rgb = ColorToRGB(color);
  return {RedOf(rgb), GreenOf(rgb), BlueOf(rgb)};
}

TColor ColorFromValue(const TPropertyValue& value, std::string_view property) {
  if (value.kind == TPropertyValue::Kind::Integer) {
    const std::int64_t v = value.AsInteger(property);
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

const x11::Font& TFont::Handle() const {
  if (!handle_) {
    // A negative height is the em height; a positive one the whole cell, roughly 8/7 of it.
    const int pixels = height_ < 0 ? -height_ : MulDiv(height_, 7, 8);
    handle_ = std::make_unique<x11::Font>(Application->Display(), name_, pixels, (style_ & fsBold) != 0,
                                          (style_ & fsItalic) != 0);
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

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) std::erase(parent_->controls_, this);
  parent_ = parent;
  if (parent_) parent_->controls_.push_back(this);
}

TForm* TControl::Form() const { return parent_ ? parent_->Form() : nullptr; }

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

void TControl::SetParentComponent(TComponent* parent) { SetParent(dynamic_cast<TWinControl*>(parent)); }

void TControl::ChangeScale(int m, int d) {
  SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d), MulDiv(width_, m, d), MulDiv(height_, m, d));
}

void TControl::Repaint() {
  if (parent_ && parent_->HandleAllocated()) parent_->PaintWindow(BoundsRect());
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // What this control owns goes before its window, so no child window outlives it.
  while (!Components().empty()) delete Components().back();
  for (TControl* child : std::vector<TControl*>(controls_)) child->SetParent(nullptr);
  if (window_) Application->UnregisterWindow(window_->Id());
}

x11::Window& TWinControl::Handle() {
  if (!window_) CreateHandle();
  return *window_;
}

void TWinControl::CreateHandle() {
  window_ = CreateWindow();
  Application->RegisterWindow(window_->Id(), this);
  for (TControl* child : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(child); w && !w->HandleAllocated()) w->CreateHandle();
}

std::unique_ptr<x11::Window> TWinControl::CreateWindow() {
  if (!Parent()) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  return std::make_unique<x11::Window>(Application->Display(), Parent()->Handle(), BoundsRect(),
                                       ScreenColor(clBtnFace));
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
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

void TWinControl::WndProc(const x11::Event& event) {
  if (event.type == x11::EventType::Paint) PaintWindow(event.area);
}

void TWinControl::PaintWindow(const TRect& area) { PaintControls(area); }

void TWinControl::PaintControls(const TRect& area) {
  x11::Window& window = Handle();
  TWindowSurface surface(window);
  TCanvas canvas(surface);
  for (TControl* child : controls_) {
    if (dynamic_cast<TWinControl*>(child)) continue;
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

void TImage::Loaded() { AdjustSize(); }

void TImage::Paint(TCanvas& canvas) {
  if (TGraphic* graphic = picture_->Graphic(); graphic && !graphic->Empty())
    canvas.Draw(Left(), Top(), graphic);
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {}

void TButton::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Repaint();
}

bool TButton::Focused() const {
  const TForm* form = Form();
  return form && form->Active() && form->ActiveControl() == this;
}

void TButton::Click() {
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

void TButton::SetPressed(bool pressed) {
  if (pressed == pressed_) return;
  pressed_ = pressed;
  Repaint();
}

void TButton::WndProc(const x11::Event& event) {
  using x11::EventType;
  const bool inside = event.x >= 0 && event.y >= 0 && event.x < Width() && event.y < Height();
  switch (event.type) {
    case EventType::ButtonDown:
      if (event.button != 1) break;
      if (TForm* form = Form()) form->SetActiveControl(this);
      mouse_held_ = true;
      SetPressed(true);
      break;
    case EventType::MouseMove:
      if (mouse_held_) SetPressed(inside);
      break;
    case EventType::ButtonUp:
      if (event.button != 1 || !mouse_held_) break;
      mouse_held_ = false;
      SetPressed(space_held_);
      if (inside) Click();
      break;
    default:
      TWinControl::WndProc(event);
  }
}

void TButton::FocusChanged() {
  if (!Focused()) {
    // Losing the focus lets go of Space without a click.
    space_held_ = false;
    if (!mouse_held_) pressed_ = false;
  }
  Repaint();
}

void TButton::KeyDown(const x11::Event& event) {
  if (event.key == x11::Key::Space && !space_held_) {
    space_held_ = true;
    SetPressed(true);
  }
}

void TButton::KeyUp(const x11::Event& event) {
  if (event.key == x11::Key::Space && space_held_) {
    space_held_ = false;
    SetPressed(mouse_held_);
    Click();
  }
}

void TButton::PaintWindow(const TRect& area) {
  (void)area;  // the face is small: draw all of it
  x11::Window& w = Handle();
  const TRect r{0, 0, Width(), Height()};
  const bool focused = Focused();
  const TForm* form = Form();
  // Lines are one pixel at the layout's text height and grow with the text in whole pixels,
  // so the raised look keeps its proportions at every dpi.
  const int px = form ? std::max(1, MulDiv(form->Font().TextHeight("0"), 1, 13)) : 1;
  const auto ring = [&](TRect rect, const auto& draw) {
    for (int i = 0; i < px; ++i) draw(Inset(rect, i));
    return Inset(rect, px);
  };
  w.FillRect(r, ScreenColor(clBtnFace));
  TRect face = r;
  if (focused || pressed_)
    face = ring(face, [&](const TRect& e) { w.FrameRect(e, ScreenColor(cl3DDkShadow)); });
  if (pressed_) {
    ring(face, [&](const TRect& e) { w.FrameRect(e, ScreenColor(clBtnShadow)); });
  } else {
    face = ring(face, [&](const TRect& e) { DrawBevel(w, e, clBtnHighlight, cl3DDkShadow); });
    ring(face, [&](const TRect& e) { DrawBevel(w, e, cl3DLight, clBtnShadow); });
  }
  if (form) {
    const TFont& font = form->Font();
    const int shift = pressed_ ? px : 0;
    const int x = (Width() - font.TextWidth(caption_)) / 2 + shift;
    const int y = (Height() - font.TextHeight(caption_)) / 2 + shift;
    w.DrawText(font.Handle(), x, y, caption_, ScreenColor(clBtnText));
  }
  if (focused) {
    const TRect focus = Inset(r, 4 * px);
    for (int i = 0; i < px; ++i) w.FocusRect(Inset(focus, i), ScreenColor(clBtnText));
  }
}

// The controls join the component class registry while the program starts, so that stored
// descriptions can name them. platform/ui.cmake links this unit into every program that links
// gv_platform, whether or not the program names anything of it.
namespace {
const bool registered = [] {
  RegisterComponentClass("TImage", [](TComponent* owner) -> TComponent* { return new TImage(owner); });
  RegisterComponentClass("TButton", [](TComponent* owner) -> TComponent* { return new TButton(owner); });
  return true;
}();
}  // namespace

}  // namespace gv
