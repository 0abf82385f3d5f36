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
  // window: the child window to draw on, which the button owns; its events go to the button's
  // control, which hands them on.
  DrawnButton(std::unique_ptr<ws::Window> window, const ws::ButtonLook& look, std::function<void()> onClick);

  void SetBounds(const TRect& bounds) override;
  void SetLook(const ws::ButtonLook& look) override;
  void SetFocused(bool focused) override;
  void HandleEvent(const ws::Event& event) override;

  // The window the button is drawn on, as its backend made it.
  ws::Window& Surface() const { return *window_; }

 private:
  void SetPressed(bool pressed);
  // Draws the whole button, each pixel once; or, after a change of the focus alone, only what
  // the focus changes: the rings round the face and the dots, where the caption is clear of
  // them (else the whole).
  enum class Part { Whole, Focus };
  void Draw(Part part = Part::Whole);

  std::unique_ptr<ws::Window> window_;
  ws::ButtonLook look_;
  std::function<void()> on_click_;
  bool painted_ = false;  // asked to paint once: before that, nothing of it is on screen
  bool focused_ = false;
  bool pressed_ = false;     // drawn sunken
  bool mouse_held_ = false;  // the left button went down on the button
  bool space_held_ = false;
};

}  // namespace gv
