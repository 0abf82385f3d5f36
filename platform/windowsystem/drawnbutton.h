// The push button of window systems that have none of their own (X11, headless): a raised face
// with its caption, sunken while held, a dotted frame while it has the focus, drawn on a child
// window the backend makes. A click is a release of the left mouse button over it, or of Space
// while it has the focus.
#pragma once

#include <functional>
#include <memory>

#include "platform/windowsystem/windowsystem.h"

namespace gv {

class DrawnButton final : public ws::Button {
 public:
  DrawnButton(std::unique_ptr<ws::Window> window, int width, int height, const ws::ButtonLook& look,
              std::function<void()> onClick);

  void SetLook(const ws::ButtonLook& look) override;
  void SetFocused(bool focused) override;
  void HandleEvent(const ws::Event& event) override;
  void KeyDown(const ws::Event& event) override;
  void KeyUp(const ws::Event& event) override;

  // The window the button draws on, as its backend made it.
  ws::Window& Surface() const { return *window_; }

  // The window's part: the button is its window.
  int ClientWidth() const override { return window_->ClientWidth(); }
  int ClientHeight() const override { return window_->ClientHeight(); }
  void Show() override { window_->Show(); }
  void SetTitle(std::string_view utf8) override { window_->SetTitle(utf8); }
  void TakeFocus() override { window_->TakeFocus(); }
  void SetBounds(const TRect& bounds) override;
  void Place(const TRect& outer, int scaleM, int scaleD) override { window_->Place(outer, scaleM, scaleD); }
  void SetClip(const TRect& rect) override { window_->SetClip(rect); }
  void ClearClip() override { window_->ClearClip(); }
  void FillRect(const TRect& rect, ws::Rgb color) override { window_->FillRect(rect, color); }
  void FrameRect(const TRect& rect, ws::Rgb color) override { window_->FrameRect(rect, color); }
  void FocusRect(const TRect& rect, ws::Rgb color) override { window_->FocusRect(rect, color); }
  void DrawPixels(int x, int y, const TPixelView& pixels) override { window_->DrawPixels(x, y, pixels); }
  void PutText(const ws::Font& font, int x, int y, std::string_view utf8, ws::Rgb color) override {
    window_->PutText(font, x, y, utf8, color);
  }

 private:
  void SetPressed(bool pressed);
  void Draw();

  std::unique_ptr<ws::Window> window_;
  int width_;
  int height_;
  ws::ButtonLook look_;
  std::function<void()> on_click_;
  bool focused_ = false;
  bool pressed_ = false;     // drawn sunken
  bool mouse_held_ = false;  // the left button went down on the button
  bool space_held_ = false;
};

}  // namespace gv
