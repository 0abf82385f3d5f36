/*
 * Keeps, for assistive technology, the rectangles where pictures were drawn on a form's canvas,
 * each as a child node of the form. The recording surface draws on the window first and then tells
 * the record: pixels may add a node, and both pixels and fills remove the nodes they cover.
 * Removals send their notice before the node is erased. The record and its nodes refer to the form
 * throughout, so the form has to outlive them.
 */
#include "platform/ui/drawnpictures.h"

#include <algorithm>

namespace gv {

// One picture's node: an image with no name of its own, where the picture lies, taking its
// form's visibility and input.
class TDrawnPictures::Picture final : public ws::Accessible {
 public:
  Picture(TWinControl& form, const TRect& bounds) : form_(form), bounds_(bounds) {}
  const TRect& Bounds() const { return bounds_; }

  ws::Role AccessibleRole() const override { return ws::Role::Image; }
  std::string AccessibleName() const override { return {}; }
  TRect AccessibleBounds() const override { return bounds_; }
  ws::Accessible* AccessibleParent() const override { return &form_; }
  unsigned AccessibleStates() const override {
    return form_.AccessibleStates() & (ws::StateVisible | ws::StateShowing | ws::StateEnabled);
  }

 private:
  TWinControl& form_;
  TRect bounds_;
};

namespace {

bool Meet(const TRect& a, const TRect& b) { return !a.Intersect(b).Empty(); }
bool Same(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

}  // namespace

TDrawnPictures::TDrawnPictures(TWinControl& form) : form_(form) {}
TDrawnPictures::~TDrawnPictures() { Clear(); }

void TDrawnPictures::Drawn(const TRect& rect) {
  const ws::Window& window = form_.Handle();
  // Only the part inside the client area counts, so a picture drawn wholly outside it gets no node
  // and removes none.
  const TRect shown = rect.Intersect({0, 0, window.ClientWidth(), window.ClientHeight()});
  if (shown.Empty()) return;
  bool again = false;
  // Runs backwards so that Remove does not shift entries still to be visited. Since everything
  // that meets the new rectangle goes, kept rectangles never overlap: one at 0,0 to 50,50 is
  // dropped whole when a picture lands at 40,40 to 90,90.
  for (std::size_t i = pictures_.size(); i-- > 0;) {
    if (Same(pictures_[i]->Bounds(), shown))
      again = true;
    else if (Meet(pictures_[i]->Bounds(), shown))
      Remove(i);
  }
  if (again) return;
  for (const TControl* control : form_.Controls())
    if (Same(control->BoundsRect().Intersect(shown), shown)) return;
  pictures_.push_back(std::make_unique<Picture>(form_, shown));
  NotifyAccessible(*pictures_.back(), ws::AccessibleChange::ChildAdded);
}

void TDrawnPictures::PaintedOver(const TRect& area) {
  for (std::size_t i = pictures_.size(); i-- > 0;)
    if (Meet(pictures_[i]->Bounds(), area)) Remove(i);
}

void TDrawnPictures::Clear() {
  for (std::size_t i = pictures_.size(); i-- > 0;) Remove(i);
}

ws::Accessible* TDrawnPictures::At(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return pictures_[static_cast<std::size_t>(index)].get();
}

void TDrawnPictures::Remove(std::size_t index) {
  // Told while it is still among the form's children, so that its place there is known.
  NotifyAccessible(*pictures_[index], ws::AccessibleChange::Destroyed);
  pictures_.erase(pictures_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TRecordingSurface::DrawPixels(int x, int y, const TPixelView& pixels) {
  window_.DrawPixels(x, y, pixels);
  pictures_.Drawn({x, y, x + pixels.width, y + pixels.height});
}

void TRecordingSurface::FillRect(const TRect& rect, TColor color) {
  window_.FillRect(rect, color);
  pictures_.PaintedOver(rect);
}

}  // namespace gv
