// Takes a screenshot of the program's window for headless runs.
//
//   gv_shoot OUT.png [--press] [--client X,Y]
//
// Connects to $DISPLAY, waits for the X window titled "Form1" to show its photo, optionally
// clicks the button through XTest and waits for the gray rendition to appear, then writes the
// window to OUT.png and prints the path. The window is the client area itself, unless --client
// says where the client area begins inside it: a window whose frame is drawn inside it, as
// under Wine's virtual desktop. Every wait is bounded; on failure it says why on stderr and
// exits with 1.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 10s;
// Client-area places of the window's layout at 96 dpi.
constexpr int kButtonX = 248 + 37, kButtonY = 136 + 12;
constexpr int kRenditionX = 340;
// A place that is always background: between the button and the rendition, at the top.
constexpr int kBackgroundX = kRenditionX - 4, kBackgroundY = 0;

struct Offset {
  int x = 0, y = 0;
};

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

bool WaitUntil(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + kTimeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The client area as 0xRRGGBB words, read from the screen.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t At(int x, int y) const {
    return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

class ScreenReader {
 public:
  explicit ScreenReader(Display* dpy) : dpy_(dpy), root_(DefaultRootWindow(dpy)) {}

  // The viewable window named title anywhere in the tree (under a window manager it sits
  // inside a frame).
  std::optional<Window> Find(const char* title) const {
    std::optional<Window> found;
    Walk(root_, title, found);
    return found;
  }

  std::optional<Shot> Grab(Window w) const {
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy_, w, &a) == 0 || a.map_state != IsViewable) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
    // Clip to the screen: what is off it cannot be read.
    const int sw = DisplayWidth(dpy_, DefaultScreen(dpy_)), sh = DisplayHeight(dpy_, DefaultScreen(dpy_));
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + a.width, sw), y1 = std::min(y + a.height, sh);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    XImage* image = XGetImage(dpy_, root_, x0, y0, static_cast<unsigned>(x1 - x0),
                              static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Shot shot{x1 - x0, y1 - y0, {}};
    shot.px.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
    const std::vector<XColor> colors = Colors();
    Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
    for (int j = 0; j < shot.height; ++j) {
      for (int i = 0; i < shot.width; ++i) {
        const unsigned long p = XGetPixel(image, i, j);
        std::uint32_t rgb = 0;
        if (colors.empty()) {
          rgb = Channel(p, visual->red_mask) << 16 | Channel(p, visual->green_mask) << 8 |
                Channel(p, visual->blue_mask);
        } else {
          const XColor& c = colors[p % colors.size()];
          rgb =
              std::uint32_t{c.red} >> 8 << 16 | std::uint32_t{c.green} >> 8 << 8 | std::uint32_t{c.blue} >> 8;
        }
        shot.px[static_cast<std::size_t>(j) * static_cast<std::size_t>(shot.width) +
                static_cast<std::size_t>(i)] = rgb;
      }
    }
    XDestroyImage(image);
    return shot;
  }

  void Click(Window w, int x, int y) const {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(dpy_, w, root_, x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XSync(dpy_, False);
  }

 private:
  void Walk(Window w, const char* title, std::optional<Window>& found) const {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy_, w, &root_return, &parent, &children, &n) == 0) return;
    for (unsigned int i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes a{};
      if (XFetchName(dpy_, children[i], &name) != 0 && name != nullptr) {
        if (std::strcmp(name, title) == 0 && XGetWindowAttributes(dpy_, children[i], &a) != 0 &&
            a.map_state == IsViewable) {
          found = children[i];
        }
        XFree(name);
      }
      if (!found) Walk(children[i], title, found);
    }
    if (children != nullptr) XFree(children);
  }

  // A TrueColor channel scaled to 0..255.
  static std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<std::uint32_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
  }

  // The installed colormap's colours on a palette screen; empty on a TrueColor one.
  std::vector<XColor> Colors() const {
    Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) return {};
    int n = 0;
    Colormap* maps = XListInstalledColormaps(dpy_, root_, &n);
    const Colormap cmap = n > 0 ? maps[0] : DefaultColormap(dpy_, DefaultScreen(dpy_));
    if (maps != nullptr) XFree(maps);
    std::vector<XColor> colors(static_cast<std::size_t>(visual->map_entries));
    for (std::size_t i = 0; i < colors.size(); ++i) colors[i].pixel = i;
    XQueryColors(dpy_, cmap, colors.data(), static_cast<int>(colors.size()));
    return colors;
  }

  Display* dpy_;
  Window root_;
};

// Whether the client area's column at x shows anything but the background in its first rows.
// The background is the window's own: the system's colours choose it under Windows.
bool Painted(const Shot& shot, Offset client, int x) {
  if (shot.width <= client.x + std::max(x, kBackgroundX) || shot.height < client.y + 40) return false;
  const std::uint32_t background = shot.At(client.x + kBackgroundX, client.y + kBackgroundY);
  int differing = 0;
  for (int y = 0; y < 40; ++y) differing += shot.At(client.x + x, client.y + y) != background ? 1 : 0;
  return differing > 20;
}

// libpng reports errors by longjmp, so its calls sit in one function whose locals are trivial.
bool WritePngTo(std::FILE* file, const Shot& shot, png_byte* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(shot.width), static_cast<png_uint_32>(shot.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t c = shot.At(x, y);
      png_byte* p = row + static_cast<std::size_t>(x) * 3;
      p[0] = static_cast<png_byte>(c >> 16);
      p[1] = static_cast<png_byte>(c >> 8);
      p[2] = static_cast<png_byte>(c);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const char* path, const Shot& shot) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  std::vector<png_byte> row(static_cast<std::size_t>(shot.width) * 3);
  const bool ok = WritePngTo(file, shot, row.data());
  return std::fclose(file) == 0 && ok;
}

// Grabs until two grabs in a row agree, so that a paint caught half-way is not written.
std::optional<Shot> Settled(const ScreenReader& screen, Window w) {
  std::optional<Shot> last = screen.Grab(w), now;
  WaitUntil([&] {
    now = screen.Grab(w);
    const bool same = now && last && now->px == last->px;
    last = now;
    return same;
  });
  return last;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "gv_shoot: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool press = false, usage = argc < 2;
  Offset client;
  for (int i = 2; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--press") == 0) {
      press = true;
    } else if (std::strcmp(argv[i], "--client") == 0 && i + 1 < argc) {
      usage = std::sscanf(argv[++i], "%d,%d", &client.x, &client.y) != 2 || client.x < 0 || client.y < 0;
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "usage: gv_shoot OUT.png [--press] [--client X,Y]\n");
    return 2;
  }
  const char* out = argv[1];
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return Fail("cannot open display \"" + std::string(XDisplayName(nullptr)) + "\"");
  XSetErrorHandler(IgnoreXErrors);
  int event = 0, error = 0, major = 0, minor = 0;
  if (press && XTestQueryExtension(dpy, &event, &error, &major, &minor) == 0) {
    return Fail("the display has no XTest extension");
  }
  const ScreenReader screen(dpy);

  std::optional<Window> form;
  std::optional<Shot> shot;
  if (!WaitUntil([&] {
        return (form = screen.Find("Form1")) && (shot = screen.Grab(*form)) && Painted(*shot, client, 0);
      })) {
    return Fail(form ? "the window \"Form1\" never showed its picture" : "no window titled \"Form1\"");
  }
  if (press) {
    screen.Click(*form, client.x + kButtonX, client.y + kButtonY);
    if (!WaitUntil([&] { return (shot = screen.Grab(*form)) && Painted(*shot, client, kRenditionX); })) {
      return Fail("no gray rendition appeared after pressing the button");
    }
  }
  shot = Settled(screen, *form);
  if (!shot) return Fail("the window \"Form1\" went away");
  if (!WritePng(out, *shot)) return Fail(std::string("cannot write ") + out);
  XCloseDisplay(dpy);
  std::printf("%s\n", out);
  return 0;
}
