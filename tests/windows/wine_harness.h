// What the tests of the Windows build stand on: a Wine prefix of their own for each test, with
// the registry settings the test asks for, on one of the window tests' private X servers; the
// Windows programs started in it; and gv_winprobe, a Win32 program of the tests' own that reports
// what Windows itself says of a window (GetWindowRect, GetClientRect, ClientToScreen, its
// children, its state).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/window/harness.h"

namespace gvtest {

// Starting a Windows program under Wine takes a while, and longer on a loaded machine.
inline constexpr Millis kWineTimeout = 60000ms;

// The X screen the tests run on, Xvfb's default size; Wine's virtual desktop fills it.
inline constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

struct WineSettings {
  // Wine's own desktop window, as large as the X screen, in which Wine draws the Windows frames;
  // without it each top-level window is an X window that a window manager frames.
  bool virtual_desktop = false;
  int dpi = 0;  // the screen's pixels per inch (LogPixels), if set
  // The face that "MS Sans Serif" stands for, if set (FontSubstitutes).
  std::string sans_serif;
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// A child window as gv_winprobe saw it: rect in the parent's client coordinates.
struct ChildWindow {
  std::string class_name;
  std::string text;
  Rect rect;
  unsigned long style = 0;
  bool visible = false;
};

// A window inside another, children of children too, as gv_winprobe saw it.
struct Control {
  std::string class_name;
  std::string text;  // without the '&' that marks an access key
  bool visible = false;
  bool checked = false;  // a check box's state
};

// A top-level window as gv_winprobe saw it, in Windows' screen coordinates.
struct WindowInfo {
  Rect window;           // GetWindowRect
  int client_width = 0;  // GetClientRect
  int client_height = 0;
  Point origin;  // the client area's top left corner, ClientToScreen
  std::string class_name;
  unsigned long style = 0;
  bool zoomed = false;
  bool iconic = false;
  bool foreground = false;
  std::optional<Rect> close_box;  // where the frame hit-tests HTCLOSE, if Windows draws the frame
  std::vector<ChildWindow> children;
  Rect work_area;
  int logpixelsy = 0;
  Rgb btn_face;           // GetSysColor(COLOR_BTNFACE)
  unsigned long pid = 0;  // the process the window belongs to
};
std::ostream& operator<<(std::ostream& os, const WindowInfo& w);

// An object of the system's accessibility as gv_winaccess saw it: what a Windows screen reader is
// told of a window. Whatever the object does not tell is empty.
struct AccessibleNode {
  int depth = 0;           // 0 for the top-level window's own object
  std::string kind;        // "window" (the window's own object), "client" (its client area) or "element"
  std::string class_name;  // the window class of the window the object stands for
  std::optional<long> role;
  std::string role_text;
  std::optional<std::string> name;
  std::optional<unsigned long> state;
  std::optional<std::string> default_action;
  std::optional<Rect> location;  // in Windows' screen coordinates
  std::optional<int> children;
};
std::ostream& operator<<(std::ostream& os, const AccessibleNode& n);

// The roles and states of the system's accessibility, spelt out: the tests are a Linux program.
constexpr long kRoleClient = 10, kRoleDialog = 18, kRoleStaticText = 41, kRolePushButton = 43;
constexpr unsigned long kStateUnavailable = 0x1, kStateFocused = 0x4, kStateInvisible = 0x8000,
                        kStateFocusable = 0x100000;

// What a font measures: gv_winprobe's CreateFont and GetTextMetrics.
struct FontMetrics {
  int height = 0;  // as asked for
  std::string face;
  int tm_height = 0, tm_ascent = 0, tm_descent = 0;
  int logpixelsy = 0;
};

// A process's memory as GetProcessMemoryInfo reports it, in bytes.
struct MemoryCounters {
  unsigned long long private_usage = 0;      // PrivateUsage, which Wine may leave at 0 for another process
  unsigned long long committed_private = 0;  // the committed memory of its own, region by region
  unsigned long long working_set = 0;
  unsigned long long peak_working_set = 0;
};

// A Wine prefix of the test's own, made from a base prefix that the first test makes (and that
// the later ones share, read-only) with the settings applied. Its Wine server and every program
// still running in it are ended when it goes.
class WinePrefix {
 public:
  explicit WinePrefix(const WineSettings& settings);
  ~WinePrefix();
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  // Starts a Windows program (a .exe of the build machine, and its arguments) on the display;
  // display "" runs it with no X server at all.
  std::unique_ptr<Child> Start(const std::vector<std::string>& argv, const std::string& display,
                               const std::string& name) const;

  struct Outcome {
    std::optional<int> code;
    std::string out;
  };
  // Runs a program to its end.
  Outcome Run(const std::vector<std::string>& argv, const std::string& display,
              Millis timeout = kWineTimeout) const;

  // gv_winprobe's reports.
  std::optional<WindowInfo> Window(const std::string& title, const std::string& display) const;
  // Polls until a visible top-level window with this title exists.
  WindowInfo WaitForWindow(const std::string& title, const std::string& display,
                           Millis timeout = kWineTimeout) const;
  FontMetrics Font(const std::string& face, const std::string& height, const std::string& display) const;
  void Show(const std::string& title, int command, const std::string& display) const;
  void Redraw(const std::string& title, const std::string& display) const;
  // The window that holds the keyboard focus in the thread of the window with this title, as
  // "class|text"; "-" if none does.
  std::string Focus(const std::string& title, const std::string& display) const;
  // Gives the keyboard focus to the window itself, from inside its process, as the system does
  // when it restores an active window; returns once the window has handled it.
  void FocusWindow(const std::string& title, const std::string& display) const;
  // The size of the dark pixels of text drawn black on white in a font of this face and height.
  std::pair<int, int> Ink(const std::string& face, int height, const std::string& text,
                          const std::string& display) const;
  // Sends the window WM_DPICHANGED for dpi with the suggested outer rectangle, as Windows does when
  // the window moves to a monitor of that dpi, and waits until the window has handled it.
  void DpiChange(const std::string& title, int dpi, const Rect& suggested, const std::string& display) const;
  // Changes the system's button face (SetSysColors), as a user picking another colour scheme
  // does, from inside the process of the window titled title: Wine keeps the colours a process
  // sees in the process.
  void SetButtonFace(const std::string& title, Rgb face, const std::string& display) const;
  // Fills the window's button with color from inside its process, past the button's own drawing.
  void SpoilButton(const std::string& title, Rgb color, const std::string& display) const;
  // Sends the window WM_SYSCOLORCHANGE, with no colour changed, and waits until it has handled it.
  void SysColorChange(const std::string& title, const std::string& display) const;
  // Whether the visual style draws the window's button: GetWindowTheme, asked in its process.
  bool ButtonThemed(const std::string& title, const std::string& display) const;
  // The version information of a Windows program (a path in the prefix, or Z: and the build
  // machine's): "fileversion" and "productversion" as four numbers, and the strings by name.
  std::map<std::string, std::string> VersionInfo(const std::string& file) const;
  // Every window inside the visible top-level window with this title, in the system's order;
  // nothing if there is no such window.
  std::vector<Control> Controls(const std::string& title, const std::string& display) const;
  // Which of the system's icons the window (a message box) shows: "question", "warning",
  // "error", "information", "other", or "none" if it has no icon control.
  std::string Icon(const std::string& title, const std::string& display) const;
  // From now on, every text the windows of the window's thread are given is recorded; gives the
  // Windows path of the file that holds them, a line each ("text=..." for a window's text,
  // "line=..." for a list view's line), in UTF-8.
  std::string RecordTexts(const std::string& title, const std::string& display) const;
  // Clicks the visible button with this text inside the window; false if there is none.
  bool Click(const std::string& title, const std::string& text, const std::string& display) const;
  // How many processes of the prefix run the program file image ("grayview.exe").
  int Processes(const std::string& image) const;
  // Taps Enter count times as system input, and has the window repaint once it has handled it all.
  void Enter(const std::string& title, int count, const std::string& display) const;
  MemoryCounters Memory(unsigned long pid) const;
  // gv_winaccess's walk of the visible top-level window with this title, in the order a screen
  // reader walks it; nothing if there is no such window.
  std::vector<AccessibleNode> Accessible(const std::string& title, const std::string& display) const;
  // The default action of the client object of the window's first child of this class, as a
  // screen reader performs it: what accDoDefaultAction returned, an HRESULT.
  unsigned long DoDefaultAction(const std::string& title, const std::string& class_name,
                                const std::string& display) const;
  // Arms the refusal of the next pixel store in a test build of the program.
  void Refuse(unsigned long pid) const;

  const std::filesystem::path& Path() const { return path_; }

  // Ends the prefix's server and every program in it; the server writes the registry to the
  // prefix's files (system.reg, user.reg) as it ends.
  void EndServer() const;

 private:
  std::vector<std::string> Environment(const std::string& display) const;

  std::filesystem::path path_;
  TempDir logs_;
};

// Copies a Windows program under another file name into dir, where Wine runs it as that name.
std::filesystem::path CopyAs(const std::filesystem::path& program, const std::filesystem::path& dir,
                             const std::string& name);

}  // namespace gvtest
