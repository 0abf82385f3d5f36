// The error box: the window system's own where it has one, else a modal form of ours with the
// error icon, the message in lines and an OK button.
#include "platform/ui/msgbox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/forms.h"
#include "platform/ui/screen.h"

namespace gv {

namespace {

// Reports an error and waits until it is dismissed. ErrorMessageBox first offers the text to the
// display, and builds a TMessageForm only when the display answers that it has no box of its own.
// The form's constructor splits the text, measures it in the form's font and lays everything out;
// Paint later draws the icon and the lines from those stored positions, while the button is a
// child control that ends the modal run. The same text is also a node of the accessible tree that
// lives inside the form.
constexpr int kIconSize = 32;
constexpr int kMargin = 12;

// The error icon: a red disc with a white cross, on the button face.
class TErrorIcon {
 public:
  // Each pixel is judged by its centre, which keeps the icon symmetric: x = 0 gives dx = -15.5 and
  // x = 31 gives 15.5. Later tests overwrite earlier ones, so the order must stay rim, disc,
  // cross.
  TErrorIcon() {
    const std::uint32_t face = ColorToRGB(clBtnFace);
    for (int y = 0; y < kIconSize; ++y)
      for (int x = 0; x < kIconSize; ++x) {
        const double dx = x + 0.5 - kIconSize / 2.0, dy = y + 0.5 - kIconSize / 2.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        std::uint32_t rgb = face;
        if (r <= 15.0) rgb = RGBValue(128, 0, 0);
        if (r <= 13.8) rgb = RGBValue(224, 32, 32);
        // Two diagonal strokes, cut off by a square 14 pixels wide: x = 9 gives dx = -6.5 and x =
        // 22 gives 6.5.
        if (std::abs(dx) <= 6.5 && std::abs(dy) <= 6.5 &&
            (std::abs(dx - dy) <= 2.0 || std::abs(dx + dy) <= 2.0))
          rgb = RGBValue(255, 255, 255);
        std::uint8_t* p = &bgr_[static_cast<std::size_t>(y * kStride + x * 3)];
        p[0] = BlueOf(rgb);
        p[1] = GreenOf(rgb);
        p[2] = RedOf(rgb);
      }
  }
  // The view points into this icon's own bytes, so the icon must outlive its use.
  TPixelView View() const { return {kIconSize, kIconSize, pf24bit, bgr_.data(), kStride, {}}; }

 private:
  static constexpr int kStride = kIconSize * 3;
  std::array<std::uint8_t, kStride * kIconSize> bgr_{};
};

// Keeps empty lines: "a\n\nb" gives "a", "" and "b", and a trailing newline gives a last empty
// line. Empty text still gives one line, so the result is never empty.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find('\n', at);
    lines.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return lines;
    at = end + 1;
  }
}

// A part of the box that is not a control, as the accessible tree has it: its error icon, an
// image named as the desktop's error icon is, and its text, a label over the lines.
class TBoxPart final : public ws::Accessible {
 public:
  TBoxPart(ws::Accessible& box, ws::Role role, std::string name)
      : box_(box), role_(role), name_(std::move(name)) {}
  void SetBounds(const TRect& bounds) { bounds_ = bounds; }

  ws::Role AccessibleRole() const override { return role_; }
  std::string AccessibleName() const override { return name_; }
  TRect AccessibleBounds() const override { return bounds_; }
  ws::Accessible* AccessibleParent() const override { return &box_; }
  unsigned AccessibleStates() const override {
    return box_.AccessibleStates() & (ws::StateVisible | ws::StateShowing | ws::StateEnabled);
  }

 private:
  ws::Accessible& box_;
  ws::Role role_;
  std::string name_;
  TRect bounds_;
};

class TMessageForm final : public TForm {
 public:
  TMessageForm(std::string_view caption, std::string_view text, const TForm* owner)
      : TForm(nullptr),
        lines_(Lines(text)),
        icon_node_(*this, ws::Role::Image, "Error"),
        text_(*this, ws::Role::Label, std::string(text)),
        ok_(new TButton(this)) {
    SetClassName("TMessageForm");
    SetCaption(std::string(caption));
    SetDialogFrame(true);
    const int ppi = Screen().PixelsPerInch();
    Font().SetHeight(MulDiv(-11, ppi, 96));
    // The owner's face where it is the same font: open already, it needs nothing of the font
    // system, which may be what has run out of memory.
    if (owner) Font().ShareHandle(owner->Font());
    const int line = Font().TextHeight("0");
    int text_width = 0;
    for (const std::string& l : lines_) text_width = std::max(text_width, Font().TextWidth(l));
    const int block = line * static_cast<int>(lines_.size());
    icon_node_.SetBounds({kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize});
    text_left_ = kMargin + kIconSize + kMargin;
    text_top_ = kMargin + std::max(0, (kIconSize - block) / 2);
    const int content_bottom = std::max(kMargin + kIconSize, text_top_ + block);
    text_.SetBounds({text_left_, text_top_, text_left_ + text_width, text_top_ + block});
    const int button_width = MulDiv(75, line, 13), button_height = MulDiv(25, line, 13);
    const int width = std::max({text_left_ + text_width + kMargin + 4, button_width + 2 * kMargin, 200});
    const int height = content_bottom + kMargin + button_height + kMargin;
    SetBounds((Screen().Width() - width) / 2, (Screen().Height() - height) / 2, width, height);

    ok_->SetParent(this);
    ok_->SetName("OKButton");
    ok_->SetCaption("OK");
    ok_->SetBounds((width - button_width) / 2, content_bottom + kMargin, button_width, button_height);
    ok_->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    SetActiveControl(ok_);
  }
  ~TMessageForm() override {
    // The last child first, so that each goes from the place it has then.
    NotifyAccessible(text_, ws::AccessibleChange::Destroyed);
    NotifyAccessible(icon_node_, ws::AccessibleChange::Destroyed);
  }

  // An alert: its icon, its text, then its button.
  ws::Role AccessibleRole() const override { return ws::Role::Alert; }
  int AccessibleChildCount() const override { return 2 + TForm::AccessibleChildCount(); }
  ws::Accessible* AccessibleChild(int index) const override {
    if (index == 0) return &icon_node_;
    if (index == 1) return &text_;
    return TForm::AccessibleChild(index - 2);
  }

 protected:
  void Paint() override {
    ws::Window& w = Handle();
    w.DrawPixels(kMargin, kMargin, icon_.View());
    int y = text_top_;
    for (const std::string& l : lines_) {
      w.PutText(Font().Handle(), text_left_, y, l, ws::ToRgb(clWindowText));
      y += Font().TextHeight(l);
    }
  }

 private:
  std::vector<std::string> lines_;
  mutable TBoxPart icon_node_;  // mutable: the tree hands out its nodes from const calls
  mutable TBoxPart text_;
  TButton* ok_;  // owned by the form
  TErrorIcon icon_;
  int text_left_ = 0;
  int text_top_ = 0;
};

}  // namespace

void ErrorMessageBox(std::string_view caption, std::string_view text, TForm* owner) {
  const ws::Window* owner_window = owner && owner->Showing() ? &owner->Handle() : nullptr;
  if (Screen().Display().ShowErrorBox(caption, text, owner_window)) return;
  TMessageForm box(caption, text, owner);
  box.ShowModal();
}

}  // namespace gv
