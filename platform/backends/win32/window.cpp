// Windows: making them, what their messages mean to their handlers, and drawing on them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/backends/win32/win32.h"
#include "platform/classes/classes.h"
#include "platform/gdi/paletteobject.h"

namespace gv::win32 {

namespace {

ws::Key KeyOf(WPARAM vk) {
  switch (vk) {
    case VK_SPACE:
      return ws::Key::Space;
    case VK_RETURN:  // the main keyboard's and the keypad's
      return ws::Key::Return;
    case VK_ESCAPE:
      return ws::Key::Escape;
    case VK_TAB:
      return ws::Key::Tab;
    case VK_F4:
      return ws::Key::F4;
    default:
      return ws::Key::Other;
  }
}

unsigned Modifiers() {
  unsigned m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= ws::ShiftDown;
  if (GetKeyState(VK_CONTROL) < 0) m |= ws::ControlDown;
  if (GetKeyState(VK_MENU) < 0) m |= ws::AltDown;
  return m;
}

ws::Event KeyEvent(UINT message, WPARAM wp) {
  ws::Event e;
  e.type = message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? ws::EventType::KeyDown : ws::EventType::KeyUp;
  e.key = KeyOf(wp);
  e.modifiers = Modifiers();
  return e;
}

ws::Event MouseEvent(ws::EventType type, int button, LPARAM lp) {
  ws::Event e;
  e.type = type;
  e.button = button;
  e.x = static_cast<short>(LOWORD(lp));  // signed: a captured mouse may be left of the window
  e.y = static_cast<short>(HIWORD(lp));
  e.modifiers = Modifiers();
  return e;
}

RECT RectOf(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

DWORD StyleOf(bool dialog) {
  // Controls keep their place above what the window draws on itself.
  return (dialog ? WS_POPUP | WS_CAPTION | WS_SYSMENU : WS_OVERLAPPEDWINDOW) | WS_CLIPCHILDREN;
}
DWORD ExtendedStyleOf(bool dialog) { return dialog ? WS_EX_DLGMODALFRAME : 0; }

// The frame around a client area of a window of this style: at the window's own pixels per inch
// where the system keeps one for each window (from Windows 10 1607 on), else the system's.
ws::FrameExtents FrameOf(HWND hwnd, bool dialog) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  static const auto dpiForWindow =
      reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
  static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
  RECT frame{0, 0, 0, 0};
  const UINT dpi = hwnd && dpiForWindow ? dpiForWindow(hwnd) : 0;
  if (dpi != 0 && adjustForDpi)
    adjustForDpi(&frame, StyleOf(dialog), FALSE, ExtendedStyleOf(dialog), dpi);
  else
    AdjustWindowRectEx(&frame, StyleOf(dialog), FALSE, ExtendedStyleOf(dialog));
  return {-frame.left, frame.right, -frame.top, frame.bottom};
}

// The outer size of a window whose stored outer size is outer (a dialog's: its client area's),
// its client area grown by scaleM / scaleD.
SIZE OuterSize(const ws::FrameExtents& frame, const TRect& outer, int scaleM, int scaleD, bool dialog) {
  const ws::ClientSize client = ws::ClientSizeFor(outer, dialog ? ws::FrameExtents{} : frame, scaleM, scaleD);
  return {client.width + frame.left + frame.right, client.height + frame.top + frame.bottom};
}

// The GDI's own palette of one of ours, made from its entries the first time it is realised and
// freed with it. (Bare, the GDI's names here are the platform's stand-ins for them: the GDI's
// own are spelled from the global namespace.)
class GdiPalette final : public TSystemPalette {
 public:
  explicit GdiPalette(std::span<const PALETTEENTRY> entries) {
    gv::LOGPALETTE lp{0x300, static_cast<std::uint16_t>(entries.size()), {}};
    std::copy(entries.begin(), entries.end(), lp.palPalEntry);
    handle_ = ::CreatePalette(reinterpret_cast<const ::LOGPALETTE*>(&lp));
  }
  ~GdiPalette() override { ::DeleteObject(handle_); }
  GdiPalette(const GdiPalette&) = delete;
  GdiPalette& operator=(const GdiPalette&) = delete;
  ::HPALETTE Handle() const { return handle_; }

 private:
  ::HPALETTE handle_;
};

static_assert(sizeof(::PALETTEENTRY) == sizeof(gv::PALETTEENTRY));
static_assert(offsetof(::LOGPALETTE, palPalEntry) == offsetof(gv::LOGPALETTE, palPalEntry));

// The GDI's palette of palette, nullptr when the GDI cannot make one now (the drawing then
// goes without).
::HPALETTE Realisable(TPaletteObject& palette) {
  if (!palette.system) {
    auto made = std::make_unique<GdiPalette>(palette.entries);
    if (!made->Handle()) return nullptr;
    palette.system = std::move(made);
  }
  return static_cast<const GdiPalette&>(*palette.system).Handle();
}

// A bitmap's header and colour table, as the GDI takes pixels.
struct DibInfo {
  BITMAPINFOHEADER header;
  std::array<RGBQUAD, 256> colors;
};

}  // namespace

Window::Window(Display& display, const ws::TopLevelOptions& o, ws::EventHandler& handler)
    : display_(display), handler_(handler), background_(o.background), top_level_(true), dialog_(o.dialog) {
  // The stored size is the outer size, frame included; a dialog's is its client area's. The
  // client area grows with a layout scaled for the screen's text.
  const SIZE size = OuterSize(FrameOf(nullptr, o.dialog), o.outer, o.scaleM, o.scaleD, o.dialog);
  const auto* owner = dynamic_cast<const Window*>(o.owner);
  hwnd_ = CreateWindowExW(ExtendedStyleOf(o.dialog), kWindowClass, Wide(o.title).c_str(), StyleOf(o.dialog),
                          o.outer.Left, o.outer.Top, size.cx, size.cy, owner ? owner->hwnd_ : nullptr,
                          nullptr, display.Instance(), this);
  if (!hwnd_) throw EOutOfResources("Cannot create a window");
}

Window::Window(Display& display, Window& parent, const TRect& bounds, TColor background,
               ws::EventHandler& handler)
    : display_(display), handler_(handler), background_(background), top_level_(false) {
  hwnd_ = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.Left,
                          bounds.Top, std::max(1, bounds.Width()), std::max(1, bounds.Height()), parent.hwnd_,
                          nullptr, display.Instance(), this);
  if (!hwnd_) throw EOutOfResources("Cannot create a window");
}

Window::~Window() {
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);  // no message reaches the handler from here on
  DestroyWindow(hwnd_);
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wp, lp);
  return window->Message(message, wp, lp);
}

void Window::Deliver(const ws::Event& event) {
  display_.Deliver([&] { handler_.HandleEvent(event); });
}

void Window::DeliverKey(UINT message, WPARAM wp) { Deliver(KeyEvent(message, wp)); }

LRESULT Window::Message(UINT message, WPARAM wp, LPARAM lp) {
  using ws::EventType;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd_, &ps);
      ws::Event e;
      e.type = EventType::Paint;
      e.area = {ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
      if (!e.area.Empty()) Deliver(e);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      const RECT r = ClientRect(hwnd_);
      HDC dc = reinterpret_cast<HDC>(wp);
      SetDCBrushColor(dc, ColorOf(display_.ToRgb(background_)));
      ::FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      return 1;
    }
    case WM_SYSCOLORCHANGE:
      // The system's colours changed. The controls hear of it from their top-level, as the
      // system's controls expect, and the whole window is painted again in the new colours:
      // the system repaints what SetSysColors changed, but a change only announced by a
      // broadcast is repainted too. What a press drew goes with it, as with any repaint.
      if (top_level_) {
        for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
          SendMessageW(child, WM_SYSCOLORCHANGE, wp, lp);
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
      Deliver(MouseEvent(EventType::ButtonDown,
                         message == WM_LBUTTONDOWN   ? 1
                         : message == WM_MBUTTONDOWN ? 2
                                                     : 3,
                         lp));
      return 0;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
      Deliver(MouseEvent(EventType::ButtonUp,
                         message == WM_LBUTTONUP   ? 1
                         : message == WM_MBUTTONUP ? 2
                                                   : 3,
                         lp));
      return 0;
    case WM_MOUSEMOVE:
      Deliver(MouseEvent(EventType::MouseMove, 0, lp));
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      Deliver(KeyEvent(message, wp));
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Alt and its keys: the form hears them, and the system still opens its window menu.
      Deliver(KeyEvent(message, wp));
      if (wp == VK_F4) return 0;  // the form closes itself on Alt+F4
      break;
    case WM_ACTIVATE: {
      // The system first gives the focus to the window; the form then hands it to its control.
      const LRESULT result = DefWindowProcW(hwnd_, message, wp, lp);
      if (top_level_) {
        ws::Event e;
        e.type = LOWORD(wp) == WA_INACTIVE ? EventType::FocusLost : EventType::FocusGained;
        Deliver(e);
      }
      return result;
    }
    case WM_SETFOCUS:
      // The form's own window has the focus (a restore from minimised completes, the system
      // hands it back): as a dialog window does, it passes it on to the control that had it.
      if (top_level_) {
        ws::Event e;
        e.type = EventType::FocusGained;
        Deliver(e);
        return 0;
      }
      break;
    case WM_CLOSE: {
      ws::Event e;
      e.type = EventType::CloseRequest;
      Deliver(e);
      return 0;  // the form decides; the window goes with it
    }
    case WM_SIZE:
    case WM_MOVE: {
      RECT r;
      GetWindowRect(hwnd_, &r);
      ws::Event e;
      e.type = EventType::Configure;
      e.area = {r.left, r.top, r.right, r.bottom};
      Deliver(e);
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of other pixels per inch: the form lays itself out again for it.
      const auto* suggested = reinterpret_cast<const RECT*>(lp);
      ws::Event e;
      e.type = EventType::DpiChange;
      e.dpi = HIWORD(wp);
      e.area = {suggested->left, suggested->top, suggested->right, suggested->bottom};
      Deliver(e);
      return 0;
    }
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED)
        if (Button* button = Button::Of(reinterpret_cast<HWND>(lp))) {
          display_.Deliver([button] { button->Clicked(); });
          return 0;
        }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wp, lp);
}

int Window::ClientWidth() const { return ClientRect(hwnd_).right; }
int Window::ClientHeight() const { return ClientRect(hwnd_).bottom; }

void Window::Show() {
  // The program's first window takes the show state its launcher asked for (maximised,
  // minimised), as STARTUPINFO gives it.
  // (Read here rather than through SW_SHOWDEFAULT, which not every implementation honours.)
  int show = SW_SHOW;
  if (top_level_ && display_.TakeFirstShow()) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWNORMAL;
  }
  ShowWindow(hwnd_, show);
  UpdateWindow(hwnd_);
}

void Window::SetBounds(const TRect& bounds) {
  MoveWindow(hwnd_, bounds.Left, bounds.Top, std::max(1, bounds.Width()), std::max(1, bounds.Height()), TRUE);
}

void Window::Place(const TRect& outer, int scaleM, int scaleD) {
  const SIZE size = OuterSize(FrameOf(hwnd_, dialog_), outer, scaleM, scaleD, dialog_);
  SetWindowPos(hwnd_, nullptr, outer.Left, outer.Top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Window::SetTitle(std::string_view utf8) { SetWindowTextW(hwnd_, Wide(utf8).c_str()); }

void Window::TakeFocus() {
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
}

void Window::SetClip(const TRect& rect) {
  HRGN region =
      CreateRectRgn(rect.Left, rect.Top, std::max(rect.Left, rect.Right), std::max(rect.Top, rect.Bottom));
  SelectClipRgn(Dc(), region);  // the DC takes a copy
  ::DeleteObject(region);
}

void Window::ClearClip() { SelectClipRgn(Dc(), nullptr); }

void Window::FillRect(const TRect& rect, ws::Rgb color) {
  if (rect.Empty()) return;
  HDC dc = Dc();
  const RECT r = RectOf(rect);
  SetDCBrushColor(dc, ColorOf(color));
  ::FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void Window::FrameRect(const TRect& rect, ws::Rgb color) {
  if (rect.Empty()) return;
  HDC dc = Dc();
  const RECT r = RectOf(rect);
  SetDCBrushColor(dc, ColorOf(color));
  ::FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void Window::FocusRect(const TRect& rect, ws::Rgb color) {
  if (rect.Empty()) return;
  HDC dc = Dc();
  const COLORREF c = ColorOf(color);
  ws::ForEachFocusDot(rect, [&](int x, int y) { SetPixelV(dc, x, y, c); });
}

void Window::DrawPixels(int x, int y, const TPixelView& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.bits == nullptr) return;
  HDC dc = Dc();
  // Only the part that can show goes to the GDI: a picture far larger than the window costs no
  // more to draw than the window's worth of it, and nothing the size of the picture is made.
  RECT visible;
  const int region = GetClipBox(dc, &visible);
  if (region == NULLREGION || region == ERROR) return;
  const TRect shown = TRect{x, y, x + pixels.width, y + pixels.height}.Intersect(
      {visible.left, visible.top, visible.right, visible.bottom});
  if (shown.Empty()) return;
  const int left = shown.Left - x, top = shown.Top - y, width = shown.Width(), rows = shown.Height();

  const int bits = pixels.format == pf8bit ? 8 : 24;
  const auto bytesPerPixel = static_cast<std::size_t>(bits / 8);
  DibInfo info{};
  info.header.biSize = sizeof info.header;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = BI_RGB;
  if (pixels.format == pf8bit) {
    const std::size_t n = std::min<std::size_t>(pixels.colors.size(), info.colors.size());
    for (std::size_t i = 0; i < n; ++i)
      info.colors[i] = {pixels.colors[i].peBlue, pixels.colors[i].peGreen, pixels.colors[i].peRed, 0};
    info.header.biClrUsed = 256;
  }
  // The GDI's rows are padded to four bytes. Rows that are so are handed over where they lie,
  // from the first row that shows; others are copied so, as far as they show.
  const auto gdiRow = [bits](int w) { return static_cast<std::size_t>((w * bits + 31) / 32 * 4); };
  const std::uint8_t* data = pixels.Row(top);
  int dibWidth = pixels.width, sourceLeft = left;
  std::vector<std::uint8_t> copy;
  if (pixels.stride != static_cast<std::ptrdiff_t>(gdiRow(pixels.width))) {
    const std::size_t rowBytes = gdiRow(width);
    copy.resize(rowBytes * static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
      std::copy_n(pixels.Row(top + row) + bytesPerPixel * static_cast<std::size_t>(left),
                  bytesPerPixel * static_cast<std::size_t>(width),
                  copy.data() + rowBytes * static_cast<std::size_t>(row));
    data = copy.data();
    dibWidth = width;
    sourceLeft = 0;
  }
  info.header.biWidth = dibWidth;
  info.header.biHeight = -rows;  // rows top-down; the bitmap is the rows that show, all of them
  // On a screen with a palette, the bitmap's palette is realised for the drawing, behind the
  // active window's, and the DC's own is put back after.
  ::HPALETTE previous = nullptr;
  ::HPALETTE palette = nullptr;
  if (pixels.palette != nullptr && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0)
    palette = Realisable(*pixels.palette);
  const bool realise = palette != nullptr;
  if (realise) {
    previous = SelectPalette(dc, palette, TRUE);
    RealizePalette(dc);
  }
  StretchDIBits(dc, shown.Left, shown.Top, width, rows, sourceLeft, 0, width, rows, data,
                reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
  if (realise) SelectPalette(dc, previous, TRUE);
}

void Window::PutText(const ws::Font& font, int x, int y, std::string_view utf8, ws::Rgb color) {
  HDC dc = Dc();
  const std::wstring text = Wide(utf8);
  HGDIOBJ previous = SelectObject(dc, dynamic_cast<const Font&>(font).Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorOf(color));
  SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  TextOutW(dc, x, y, text.data(), static_cast<int>(text.size()));
  SelectObject(dc, previous);
}

}  // namespace gv::win32
