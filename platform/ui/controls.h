// Controls: controls drawn on their parent, controls with a window of their own, the picture
// control and the push button; and the surface canvases draw on a window through.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/classes.h"
#include "platform/graphics/graphics.h"
#include "platform/ui/font.h"
#include "platform/windowsystem/windowsystem.h"

namespace gv {

class TWinControl;

// Tells the display what changed of a node of the accessible tree, when a display is open.
void NotifyAccessible(ws::Accessible& node, ws::AccessibleChange change);

// A surface over a window: drawing goes straight to the screen and is not kept.
class TWindowSurface final : public TSurface {
 public:
  explicit TWindowSurface(ws::Window& window) : window_(window) {}
  void DrawPixels(int x, int y, const TPixelView& pixels) override;
  void FillRect(const TRect& rect, TColor color) override;

 private:
  ws::Window& window_;
};

// Limits a window's drawing to a rectangle while it lives.
class TClipScope {
 public:
  TClipScope(ws::Window& window, const TRect& rect) : window_(window) { window_.SetClip(rect); }
  ~TClipScope() { window_.ClearClip(); }
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

 private:
  ws::Window& window_;
};

// A control: a place in its parent's client area. Each control is also a node of the accessible
// tree; what it says of itself there follows what it shows.
class TControl : public TComponent, public ws::Accessible {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  virtual void SetBounds(int left, int top, int width, int height);

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  // The font the control writes in: its parent's (a form has its own). Null without a parent.
  virtual const TFont* ControlFont() const;

  // The help text the stored description gives it, if any: what assistive technology reads as
  // its description.
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint) { hint_ = std::move(hint); }

  void SetProperty(std::string_view name, const TPropertyValue& value) override;
  void SetParentComponent(TComponent* parent) override;

  // Sets position and size to the stored ones (those it had when first scaled) times m / d:
  // the stored layout met a screen whose text is larger than the one it was made on. Scaling
  // again starts from the stored layout, not from the last scaled one.
  virtual void ChangeScale(int m, int d);
  // The font the control writes in has changed (the screen's pixels per inch did).
  virtual void FontChanged() {}

  // A control without a window draws itself on its parent's canvas, in the parent's
  // coordinates; the canvas is clipped to the control.
  virtual void Paint(TCanvas& canvas) { (void)canvas; }
  // The part of the control's bounds that Paint covers whole, in the parent's coordinates:
  // the parent need not draw its background there. Empty when Paint may leave any of it.
  virtual TRect OpaqueRect() const { return {}; }
  // Draws the control again now.
  virtual void Repaint();

  // The accessible node: the control's place in its top-level's client area; visible and
  // showing while its form is shown, enabled unless a modal form keeps input from it.
  TRect AccessibleBounds() const override;
  ws::Accessible* AccessibleParent() const override;
  unsigned AccessibleStates() const override;
  std::string AccessibleDescription() const override { return hint_; }

 private:
  std::string hint_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::optional<TRect> stored_;  // the bounds before the first scaling
  TWinControl* parent_ = nullptr;
};

// A control with a window of its own, which may hold other controls. It hears its window's
// events; while a modal form is up, the user's input to any other form's windows is dropped.
class TWinControl : public TControl, public ws::EventHandler {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  std::span<TControl* const> Controls() const { return controls_; }
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int order) { tab_order_ = order; }
  virtual bool CanFocus() const { return false; }

  // Whether what shows the control on the screen has been made.
  virtual bool HandleAllocated() const { return window_ != nullptr; }
  // The control's window, made first if need be: what it draws on and what holds the controls
  // on it. EInvalidOperation for a control that has none (a button is the window system's).
  ws::Window& Handle();
  ws::Window* HandleIfAllocated() const { return window_.get(); }
  // The display the control's window is on: its parent's, a top-level's the screen's.
  virtual ws::Display& Display() const;

  // Focus within the top-level: the control with the focus while its form is active, or null;
  // asking for it makes control the one its form gives the keys to.
  virtual TWinControl* FocusedControl() const;
  virtual void FocusControl(TWinControl* control);
  bool Focused() const { return FocusedControl() == this; }

  void SetBounds(int left, int top, int width, int height) override;
  void SetProperty(std::string_view name, const TPropertyValue& value) override;
  void Repaint() override;

  // One event of this control's window: dropped if it is input that a modal form keeps from
  // it, else handled by WndProc.
  void HandleEvent(const ws::Event& event) final;
  virtual void WndProc(const ws::Event& event);

  int AccessibleChildCount() const override { return static_cast<int>(controls_.size()); }
  ws::Accessible* AccessibleChild(int index) const override;
  unsigned AccessibleStates() const override;
  // Focus comes or goes (the control becomes the focused one, or its form is activated).
  virtual void FocusChanged() {}
  virtual void KeyDown(const ws::Event& event) { (void)event; }
  virtual void KeyUp(const ws::Event& event) { (void)event; }

 protected:
  friend class TControl;
  // Whether the user's input may reach this control now: not while another form is modal.
  virtual bool AcceptsInput() const;
  virtual std::unique_ptr<ws::Window> MakeWindow();
  // Paints area of the window: what it draws itself, then the windowless controls on it.
  virtual void PaintWindow(const TRect& area);
  void PaintControls(const TRect& area);
  // Makes what shows the control (by default its window, MakeWindow's), then what shows each
  // control on it.
  virtual void CreateHandle();

 private:
  std::vector<TControl*> controls_;  // children, in the order they were put on
  std::unique_ptr<ws::Window> window_;
  int tab_order_ = -1;
};

// The picture control: shows its picture at natural size from its top-left corner.
class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  std::string_view ClassName() const override { return "TImage"; }

  TPicture* Picture() const { return picture_.get(); }
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);

  void SetProperty(std::string_view name, const TPropertyValue& value) override;
  void ChangeScale(int m, int d) override;
  void Loaded() override;
  void Paint(TCanvas& canvas) override;
  TRect OpaqueRect() const override;

  ws::Role AccessibleRole() const override { return ws::Role::Image; }
  std::string AccessibleName() const override { return {}; }

 private:
  void AdjustSize();
  std::unique_ptr<TPicture> picture_;
  bool auto_size_ = false;
};

// The push button: its caption, OnClick and place in the tab order. How it looks and how it is
// pressed are the window system's button's (platform/windowsystem/drawnbutton.h where it has
// none of its own); the control hands it what it lets through of the button's input. Enter
// clicks the focused button through its form.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::string_view ClassName() const override { return "TButton"; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  TNotifyEvent OnClick;

  bool CanFocus() const override { return true; }
  virtual void Click();
  bool HandleAllocated() const override { return button_ != nullptr; }
  // The window system's button, made first if need be.
  ws::Button& ButtonHandle();

  void SetProperty(std::string_view name, const TPropertyValue& value) override;
  void SetEvent(std::string_view name, TNotifyEvent handler) override;
  void SetBounds(int left, int top, int width, int height) override;
  void WndProc(const ws::Event& event) override;
  void FocusChanged() override;
  void KeyDown(const ws::Event& event) override;
  void KeyUp(const ws::Event& event) override;
  void FontChanged() override;

  // One action, "click", which clicks the button as the mouse does.
  ws::Role AccessibleRole() const override { return ws::Role::PushButton; }
  std::string AccessibleName() const override { return caption_; }
  int ActionCount() const override { return 1; }
  std::string ActionName(int index) const override { return index == 0 ? "click" : ""; }
  std::string ActionDescription(int index) const override { return index == 0 ? "Clicks the button" : ""; }
  void DoAction(int index) override;

 protected:
  void CreateHandle() override;

 private:
  ws::ButtonLook Look() const;
  std::string caption_;
  std::unique_ptr<ws::Button> button_;
};

}  // namespace gv
