// What the window tests stand on: a private X server (Xvfb) with an optional window manager,
// the program as a child process, its windows found by title, pixels read back from the screen
// and input sent through XTest. Every wait is a bounded poll, so a broken program fails fast.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/xvfb.h"

struct _XDisplay;

namespace gvtest {

// X ids as Xlib has them, without pulling Xlib's macros into the tests.
using XWindow = unsigned long;
using XKeySym = unsigned long;

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// How long any one thing may take before the test gives up on it.
inline constexpr Millis kTimeout = 5000ms;

// Polls pred every few milliseconds until it holds or timeout has passed.
bool WaitUntil(const std::function<bool()>& pred, Millis timeout = kTimeout);

// A scratch directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A child process. Its stdout and stderr go to files so that nothing it writes can block it.
// A child still running when this object goes is killed and reaped.
class Child {
 public:
  struct Options {
    std::vector<std::string> argv;
    // NAME=VALUE, added to this process's environment or replacing; NAME alone removes it.
    std::vector<std::string> env;
    std::filesystem::path log_dir;  // where <name>.out and <name>.err go
    std::string name = "child";
    // Whether ending it ends its whole process group: for a program whose own children (a
    // compositor's Xwayland, a session bus) would outlive it.
    bool end_group = false;
  };

  explicit Child(const Options& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit code once it has ended (128 + signal number for a signal), or nothing if it is
  // still running after timeout.
  std::optional<int> Wait(Millis timeout = kTimeout);
  bool Running();
  void Kill();
  std::string Stderr() const;
  std::string Stdout() const;

 private:
  pid_t pid_ = -1;
  bool end_group_ = false;
  std::optional<int> status_;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

inline constexpr Rgb kBtnFace{192, 192, 192};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& r);

// An RGB picture: pixels read from the screen, or what they should be.
class Picture {
 public:
  Picture() = default;
  Picture(int width, int height, Rgb fill = {});
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb& At(int x, int y) { return px_[Index(x, y)]; }
  const Rgb& At(int x, int y) const { return px_[Index(x, y)]; }

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> px_;
};

// How far read-back pixels may stray from the expected ones, per channel.
struct Tolerance {
  int max_abs = 0;        // no channel of any pixel further off than this
  double mean_abs = 0.0;  // nor the channels on average
};

// Whether actual matches expected within tol; pixels where skip(x, y) holds are not compared.
// The failure message gives the first bad pixel, how many there are and the mean error.
testing::AssertionResult SamePixels(const Picture& actual, const Picture& expected, Tolerance tol,
                                    const std::function<bool(int, int)>& skip = nullptr);

// Whether each pixel of actual, read from a colormap screen, is in a colour of cells nearest to
// expected's colour there, by the squared distance of the 8-bit channels: what such a screen
// can show of a colour it has no cell of. A pixel that is not the nearest cell's colour passes
// only when it is exactly as near (a tie). The failure message gives the first bad pixel with
// both distances, and how many there are.
testing::AssertionResult NearestCells(const Picture& actual, const Picture& expected,
                                      const std::vector<Rgb>& cells,
                                      const std::function<bool(int, int)>& skip = nullptr);

// The window managers the tests run under, each packaged by Debian. They differ in how they
// tell a client its frame: openbox, icewm and jwm answer _NET_REQUEST_FRAME_EXTENTS before the
// window is shown; fluxbox lists the request but does not answer it; fvwm and Window Maker only
// set _NET_FRAME_EXTENTS once the window is framed; metacity's frame has invisible borders
// beyond the extents it gives; twm speaks no EWMH at all.
enum class Manager { Openbox, Fluxbox, Fvwm, Icewm, Jwm, WindowMaker, Metacity, Twm };
const char* ManagerName(Manager m);
inline void PrintTo(Manager m, std::ostream* os) { *os << ManagerName(m); }

// Cases of a table carry a name: the test's name and what a failure prints.
template <class Case>
concept NamedCase = std::same_as<decltype(Case::name), const char*>;

template <NamedCase Case>
std::string CaseName(const testing::TestParamInfo<Case>& p) {
  return p.param.name;
}

template <NamedCase Case>
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.name;
}

// A private X server on a display of its own, with an optional window manager on it.
class XServer {
 public:
  struct Options {
    int depth = 24;
    bool window_manager = false;
    int dpi = 0;                         // if set, the Xft.dpi resource on the root window
    Manager manager = Manager::Openbox;  // which one, with window_manager
  };

  explicit XServer(const Options& options);
  // An X server another program runs, such as a Wayland compositor's Xwayland: its display,
  // and what a client needs in its environment besides to connect (XAUTHORITY).
  XServer(const std::string& display, std::vector<std::string> client_env);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& DisplayName() const { return name_; }
  XWindow Root() const;
  int Depth() const { return options_.depth; }
  bool HasWindowManager() const { return options_.window_manager; }

  // Starts a program with DISPLAY set to this server.
  std::unique_ptr<Child> Launch(const std::string& path, const std::string& name,
                                std::vector<std::string> extra_env = {}) const;

  // The top-level client window (the program's own, not a frame) with this WM_NAME, if any.
  std::optional<XWindow> FindTopLevel(const std::string& title) const;
  // Waits for that window to exist and be viewable.
  XWindow WaitForTopLevel(const std::string& title, Millis timeout = kTimeout) const;

  // The window's client area in root coordinates.
  Rect ClientRect(XWindow w) const;
  // The outer rectangle of the top-level w as the user sees it: its client area with the
  // frame's extents that the manager sets on it (_NET_FRAME_EXTENTS) around it, else the
  // manager's frame window, else the window itself.
  Rect OuterRect(XWindow w) const;
  // The root's child that holds w: the manager's frame, or w itself when it has none.
  XWindow FrameOf(XWindow w) const;
  // The child windows of w with their rectangles relative to w.
  std::vector<std::pair<XWindow, Rect>> Children(XWindow w) const;
  bool Viewable(XWindow w) const;

  // A text property as its bytes; type nullptr takes any type.
  std::string TextProperty(XWindow w, const char* name, const char* type = nullptr) const;
  std::vector<long> CardinalProperty(XWindow w, const char* name) const;
  // The icon WM_HINTS give a manager that reads them, its pixmap read back as RGB (on a
  // TrueColor screen; black on a colormap) and its mask, true where the icon shows; nothing
  // unless they name both.
  struct HintedIcon {
    Picture pixels;
    std::vector<bool> shown;  // row by row
  };
  std::optional<HintedIcon> HintsIcon(XWindow w) const;
  unsigned long Intern(const char* name) const;  // an atom

  // Reads a rectangle of w's client area back from the screen as RGB. Under a compositor,
  // whose screen the X server does not hold, from the window's own pixels instead.
  Picture Grab(XWindow w, int x, int y, int width, int height) const;
  // What a picture looks like after the screen's TrueColor channels have cut its bits; on a
  // palette screen it is returned as it is.
  Picture OnScreenGrid(const Picture& p) const;
  Rgb OnScreenGrid(Rgb c) const;

  // Real input through XTest, at client coordinates of w.
  void MoveTo(XWindow w, int x, int y) const;
  void ButtonDown(int button = 1) const;
  void ButtonUp(int button = 1) const;
  void Click(XWindow w, int x, int y) const;
  // Presses the modifiers in order, taps key, releases the modifiers.
  void Tap(XKeySym key, const std::vector<XKeySym>& modifiers = {}) const;
  // Presses or releases one key, for input that holds a key down while something else happens.
  void KeyDown(XKeySym key) const;
  void KeyUp(XKeySym key) const;

  // What a window manager or another program does to a window.
  // Maps a window of another client over all of w, waits until it shows, and takes it away.
  void CoverAndUncover(XWindow w) const;
  // Maps a normal top-level window of another client, titled title, and waits until it shows;
  // a window manager gives it the focus as to any new window.
  XWindow MapOtherWindow(const std::string& title) const;
  // Puts the keyboard focus on w, as a window manager does.
  void SetFocus(XWindow w) const;
  // Asks for a new client size and waits until it is there.
  bool Resize(XWindow w, int width, int height) const;
  // Asks the window manager to minimise w, as the title bar's button does.
  void Iconify(XWindow w) const;
  // Asks the window manager to activate (and so restore) w, as a task bar does.
  void Activate(XWindow w) const;
  // The ICCCM state the window manager gives w: 1 normal, 3 iconic, -1 none.
  long WmState(XWindow w) const;

  // Asks the window to close as a window manager's close box does.
  void SendDelete(XWindow w) const;
  // Destroys a window of another client, as `xdotool windowclose` does.
  void Destroy(XWindow w) const;
  // Whether the keyboard focus is on w or inside it.
  bool HasFocus(XWindow w) const;
  // Clears a rectangle of w's client area and has the server send w the Expose events, as
  // when a window over it goes away.
  void ExposeArea(XWindow w, const Rect& r) const;

  // What the server holds for the client that created w: resources by type name ("WINDOW",
  // "PIXMAP", "GC", ...) and the bytes of its pixmaps, through the X-Resource extension
  // (harness_resources.cpp, which links libXRes).
  std::map<std::string, long> ClientResources(XWindow w) const;
  unsigned long ClientPixmapBytes(XWindow w) const;
  // The height (ascent + descent) of the font family at an em of pixel_size pixels, as Xft
  // opens it on this server (harness_fonts.cpp, which links Xft).
  int TextHeight(const std::string& family, int pixel_size) const;
  // How many cells of the default colormap are still free (0 on a TrueColor screen): found by
  // allocating them all and giving them back.
  int FreeColormapCells() const;
  // The colours of the cells of the colormap the screen shows (empty on a TrueColor screen): the
  // default colormap, unless a client installed one of its own.
  std::vector<Rgb> ColormapColors() const;
  pid_t ServerPid() const;
  // Sends the server a signal (it dies with the connections of all its clients). This object's
  // own connection is closed first, so nothing of the harness may talk to the server after.
  void KillServer(int signal);

 private:
  void StartWindowManager();

  Options options_;
  TempDir dir_;
  std::optional<Xvfb> xvfb_;  // none on a server another program runs
  std::string name_;
  std::vector<std::string> client_env_;
  std::optional<std::unique_ptr<Child>> wm_;
  _XDisplay* dpy_ = nullptr;
};

}  // namespace gvtest
