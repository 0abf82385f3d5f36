// Pictures drawn on a form's canvas outside any control, as assistive technology is told of
// them: each is an image for as long as it shows, that is from its drawing until any of its area
// is painted over (a repaint of the form there, or another drawing). Only each picture's
// rectangle is kept, never its pixels.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/controls.h"

namespace gv {

class TDrawnPictures {
 public:
  // The pictures drawn on form's client area; their nodes are form's children after its
  // controls.
  explicit TDrawnPictures(TWinControl& form);
  ~TDrawnPictures();
  TDrawnPictures(const TDrawnPictures&) = delete;
  TDrawnPictures& operator=(const TDrawnPictures&) = delete;

  // A picture has been drawn at rect, in the client area. What it covers of other pictures is
  // painted over, but one drawn again exactly where one shows stays the same node. A picture
  // that lies wholly inside a control is part of how the control looks, not a picture of its
  // own; one partly under a control (a layout grown at a higher dpi) is still one.
  void Drawn(const TRect& rect);
  // Area has been painted over: every picture that meets it is gone.
  void PaintedOver(const TRect& area);
  // Forgets them all, each told gone, the last first.
  void Clear();

  int Count() const { return static_cast<int>(pictures_.size()); }
  ws::Accessible* At(int index) const;

 private:
  class Picture;
  void Remove(std::size_t index);

  TWinControl& form_;
  std::vector<std::unique_ptr<Picture>> pictures_;
};

// A form's canvas surface: drawing goes straight to the window, and the pictures drawn and the
// areas filled are told to the form's record.
class TRecordingSurface final : public TSurface {
 public:
  TRecordingSurface(ws::Window& window, TDrawnPictures& pictures) : window_(window), pictures_(pictures) {}
  void DrawPixels(int x, int y, const TPixelView& pixels) override;
  void FillRect(const TRect& rect, TColor color) override;

 private:
  TWindowSurface window_;
  TDrawnPictures& pictures_;
};

}  // namespace gv
