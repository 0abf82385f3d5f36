// The drawn push button: its bevels, focus dots and caption, and what presses and keys do to it.
#include "platform/windowsystem/drawnbutton.h"

#include <algorithm>
#include <utility>

namespace gv {

namespace {

// Draws a push button on a child window and turns mouse and Space input into clicks. The mouse and
// Space are tracked as separate holds, and pressed_ records only whether the face is drawn sunken,
// so letting go of one can leave the button down for the other. Changes of bounds, look, focus or
// pressed state each end in Draw, which repaints the whole face from the stored state.
TRect Inset(const TRect& r, int by) { return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by}; }

// The bottom and right edges take the two corners where the colours meet, and no pixel is filled
// twice.
void DrawBevel(ws::Window& w, const TRect& r, TColor topLeft, TColor bottomRight) {
  w.FillRect({r.Left, r.Top, r.Right - 1, r.Top + 1}, ws::ToRgb(topLeft));
  w.FillRect({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, ws::ToRgb(topLeft));
  w.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, ws::ToRgb(bottomRight));
  w.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom - 1}, ws::ToRgb(bottomRight));
}

}  // namespace

// The look is copied, but its font is only pointed to: the font must stay alive until SetLook
// replaces it.
DrawnButton::DrawnButton(std::unique_ptr<ws::Window> window, const ws::ButtonLook& look,
                         std::function<void()> onClick)
    : window_(std::move(window)), look_(look), on_click_(std::move(onClick)) {}

void DrawnButton::SetBounds(const TRect& bounds) {
  window_->SetBounds(bounds);
  Draw();
}

void DrawnButton::SetLook(const ws::ButtonLook& look) {
  look_ = look;
  Draw();
}

void DrawnButton::SetFocused(bool focused) {
  const bool was = focused_, wasPressed = pressed_;
  focused_ = focused;
  if (!focused_) {
    // Losing the focus lets go of Space without a click.
    space_held_ = false;
    if (!mouse_held_) pressed_ = false;
  }
  if (focused_ == was && pressed_ == wasPressed) return;
  Draw(pressed_ == wasPressed ? Part::Focus : Part::Whole);
}

void DrawnButton::SetPressed(bool pressed) {
  if (pressed == pressed_) return;
  pressed_ = pressed;
  Draw();
}

void DrawnButton::HandleEvent(const ws::Event& event) {
  using ws::EventType;
  const bool inside =
      event.x >= 0 && event.y >= 0 && event.x < window_->ClientWidth() && event.y < window_->ClientHeight();
  switch (event.type) {
    case EventType::Paint:
      painted_ = true;
      Draw();  // the face is small: draw all of it
      break;
    case EventType::ButtonDown:
      if (event.button != 1) break;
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
      if (inside && on_click_) on_click_();
      break;
    case EventType::KeyDown:
      if (event.key != ws::Key::Space || space_held_) break;
      space_held_ = true;
      SetPressed(true);
      break;
    case EventType::KeyUp:
      if (event.key != ws::Key::Space || !space_held_) break;
      space_held_ = false;
      SetPressed(mouse_held_);
      if (on_click_) on_click_();
      break;
    default:
      break;
  }
}

void DrawnButton::Draw(Part part) {
  if (!painted_) return;  // its first paint draws it as it is then
  ws::Window& w = *window_;
  const int width = w.ClientWidth(), height = w.ClientHeight();
  const TRect r{0, 0, width, height};
  // Lines are one pixel at the layout's text height and grow with the text in whole pixels,
  // so the raised look keeps its proportions at every dpi.
  const int px = std::max(1, (look_.textHeight + 6) / 13);
  const auto ring = [&](TRect rect, const auto& draw) {
    for (int i = 0; i < px; ++i) draw(Inset(rect, i));
    return Inset(rect, px);
  };
  const auto faceRing = [&](const TRect& e) { w.FrameRect(e, ws::ToRgb(clBtnFace)); };
  // Rings of lines round the face: a dark one while focused or pressed, then the sunken
  // shadow or the two raised bevels. The deepest look has three.
  const int rings = (focused_ || pressed_ ? 1 : 0) + (pressed_ ? 1 : 2);
  const TRect focus = Inset(r, 4 * px);

  int textX = 0, textY = 0;
  if (look_.font != nullptr) {
    const int shift = pressed_ ? px : 0;
    const int textWidth = look_.font->TextWidth(look_.caption);
    textX = (width - textWidth) / 2 + shift;
    textY = (height - look_.font->Height()) / 2 + shift;
    const TRect text{textX, textY, textX + textWidth, textY + look_.font->Height()};
    // A caption that reaches the rings or the dots is drawn over them: all of it is drawn again.
    const TRect clear = Inset(focus, px);
    if (part == Part::Focus && (text.Left < clear.Left || text.Top < clear.Top || text.Right > clear.Right ||
                                text.Bottom > clear.Bottom))
      part = Part::Whole;
  }

  // The face inside the rings, once; after a focus change only the ring the face gains back.
  TRect face = Inset(r, rings * px);
  if (part == Part::Whole)
    w.FillRect(face, ws::ToRgb(clBtnFace));
  else if (rings < 3)
    ring(face, faceRing);
  face = r;
  if (focused_ || pressed_)
    face = ring(face, [&](const TRect& e) { w.FrameRect(e, ws::ToRgb(cl3DDkShadow)); });
  if (pressed_) {
    ring(face, [&](const TRect& e) { w.FrameRect(e, ws::ToRgb(clBtnShadow)); });
  } else {
    face = ring(face, [&](const TRect& e) { DrawBevel(w, e, clBtnHighlight, cl3DDkShadow); });
    ring(face, [&](const TRect& e) { DrawBevel(w, e, cl3DLight, clBtnShadow); });
  }
  if (look_.font != nullptr && part == Part::Whole)
    w.PutText(*look_.font, textX, textY, look_.caption, ws::ToRgb(clBtnText));
  if (focused_) {
    for (int i = 0; i < px; ++i) w.FocusRect(Inset(focus, i), ws::ToRgb(clBtnText));
  } else if (part == Part::Focus) {
    ring(focus, faceRing);  // the dots go
  }
}

}  // namespace gv
