/*
 * Runs programs against an X server and observes them from outside, as another client. An XServer
 * starts a virtual server, with a window manager if asked, or joins a running display; programs
 * are spawned with DISPLAY naming it and their output in log files. Input goes in as synthetic
 * events and client messages; properties, geometry and grabbed pixels come back for the comparison
 * functions to judge. A return from XSync means the server has handled the requests, not that a
 * program has reacted, so effects are polled for with WaitUntil.
 */
#include "tests/window/harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace gvtest {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Windows come and go while the tests look at them; a vanished window is not an error here.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A channel of `bits` bits scaled to 0..255, rounded.
std::uint8_t Expand(unsigned long field, int bits) {
  // The largest value the field can hold, and the divisor below, so bits must be at least 1. With
  // 5 bits max is 31, and a field of 16 gives (4080 + 15) / 31 = 132.
  const unsigned long max = (1ul << bits) - 1;
  return static_cast<std::uint8_t>((field * 255 + max / 2) / max);
}

// Where one colour sits in a pixel value: the position of its lowest bit and its number of bits.
struct Channel {
  int shift = 0;
  int bits = 0;
};

// Finds the single run of set bits in a visual's mask: 0xF800 gives shift 11 and 5 bits.
Channel ChannelOf(unsigned long mask) {
  Channel c;
  // Without a set bit the first loop below would never find its end.
  if (mask == 0) return c;
  while (((mask >> c.shift) & 1ul) == 0) ++c.shift;
  while (((mask >> (c.shift + c.bits)) & 1ul) != 0) ++c.bits;
  return c;
}

// The value a channel has after a trip through a screen with fewer bits: the low bits are dropped
// and the rest is expanded as Grab expands it. At 5 bits, 200 becomes 200 >> 3 = 25, then 206.
// Widths of 0 and of 8 or more leave the value alone.
std::uint8_t OnGrid(std::uint8_t v, int bits) {
  if (bits <= 0 || bits >= 8) return v;
  return Expand(static_cast<unsigned long>(v >> (8 - bits)), bits);
}

struct Tree {
  Window root = 0;
  Window parent = 0;
  std::vector<Window> children;
};

// Where w stands in the window tree; nothing if it has gone.
std::optional<Tree> QueryTree(Display* dpy, Window w) {
  Tree t;
  Window* children = nullptr;
  unsigned int n = 0;
  // A zero return means the request failed, as it does for a window destroyed meanwhile.
  if (XQueryTree(dpy, w, &t.root, &t.parent, &children, &n) == 0) return std::nullopt;
  t.children.assign(children, children + n);
  // The list belongs to Xlib and has been copied by now. It is null for a window without children.
  if (children != nullptr) XFree(children);
  return t;
}

struct ManagerCommand {
  Manager manager;
  const char* name;
  std::vector<std::string> argv;
  bool ewmh;  // sets _NET_SUPPORTING_WM_CHECK once it runs
  // Window Maker 0.95.9 sometimes keeps the server grabbed for good when a window it has just
  // framed is destroyed at once (3 runs in 80 under load, every client then waiting for replies
  // that never come); its probe window stays until the server goes.
  bool keep_probe = false;
};

// Each with its stock configuration, in a home of its own that keeps the user's out, but for
// openbox, whose configuration gives new windows the focus and binds no key but Alt+Tab, and
// fvwm, whose stock start-up opens a setup form over the windows.
const std::vector<ManagerCommand>& ManagerCommands() {
  static const std::vector<ManagerCommand> commands = {
      {Manager::Openbox, "Openbox", {GV_OPENBOX, "--config-file", GV_OPENBOX_RC}, true},
      {Manager::Fluxbox, "Fluxbox", {GV_FLUXBOX}, true},
      {Manager::Fvwm, "Fvwm", {GV_FVWM, "-f", GV_FVWM_CONFIG}, true},
      {Manager::Icewm, "Icewm", {GV_ICEWM}, true},
      {Manager::Jwm, "Jwm", {GV_JWM}, true},
      {Manager::WindowMaker, "WindowMaker", {GV_WMAKER, "--no-dock", "--no-clip"}, true, true},
      {Manager::Metacity, "Metacity", {GV_METACITY}, true},
      {Manager::Twm, "Twm", {GV_TWM}, false},
  };
  return commands;
}

XvfbOptions ServerOptions(int depth) {
  XvfbOptions options;
  options.depth = depth;
  options.timeout = kTimeout;
  return options;
}

const ManagerCommand& CommandOf(Manager m) {
  for (const ManagerCommand& c : ManagerCommands())
    if (c.manager == m) return c;
  Fail("no such window manager");
}

}  // namespace

const char* ManagerName(Manager m) { return CommandOf(m).name; }

// The predicate runs at least once, even with a timeout of zero, and the clock is read only
// between calls, so a slow predicate can overrun the timeout.
bool WaitUntil(const std::function<bool()>& pred, Millis timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// ---------------------------------------------------------------------------------------------

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "gv-window-XXXXXX").string();
  // mkdtemp writes the final name over the X characters of tmpl itself, so path_ can be taken from
  // it only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) Fail("mkdtemp: " + std::string(std::strerror(errno)));
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The overload with an error code reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// ---------------------------------------------------------------------------------------------

Child::Child(const Options& options) : end_group_(options.end_group) {
  if (options.argv.empty()) Fail("Child: no program");
  out_path_ = options.log_dir / (options.name + ".out");
  err_path_ = options.log_dir / (options.name + ".err");

  // The child's environment is the test's own, less each variable that options.env mentions, plus
  // the entries of options.env that hold a value.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    bool replaced = false;
    // An entry without '=' counts as a bare key, since substr with npos takes the whole string. So
    // "NAME" alone removes the variable: it is dropped here and not added back below.
    for (const auto& o : options.env) replaced = replaced || o.substr(0, o.find('=')) == key;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& o : options.env)
    if (o.find('=') != std::string::npos) env.push_back(o);

  // These arrays only point into options.argv and env, so neither may change before posix_spawn
  // has returned.
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that a terminal's Ctrl-C reaches only the test, which cleans up.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid. That is why Kill can signal the
  // whole group through -pid_.
  posix_spawnattr_setpgroup(&attr, 0);
  // There is no search along PATH, so the first argument must be a usable path. The error number
  // is returned rather than put in errno.
  const int rc = posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) Fail("cannot start " + options.argv[0] + ": " + std::strerror(rc));
}

Child::~Child() { Kill(); }

// Gives the exit status, or nothing if the child still runs at the timeout. The status is kept, so
// later calls answer at once.
std::optional<int> Child::Wait(Millis timeout) {
  WaitUntil([&] { return !Running(); }, timeout);
  return status_;
}

// Also reaps the child: the first call after its end collects the status into status_, and from
// then on waitpid is not called again.
bool Child::Running() {
  if (status_) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) {
    // A normal exit keeps its code; death by a signal is 128 plus its number, as in a shell, so
    // SIGKILL (9) reads as 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    status_ = -1;  // not our child any more: nothing to wait for
  }
  return false;
}

// Asks with SIGTERM, allows two seconds, then forces the end with SIGKILL. It can be called on a
// child that has already ended.
void Child::Kill() {
  if (!Running()) {
    // What it started may run on without it.
    if (end_group_ && status_ != -1) kill(-pid_, SIGKILL);
    return;
  }
  // A negative pid addresses the whole process group.
  const pid_t target = end_group_ ? -pid_ : pid_;
  kill(target, SIGTERM);
  const bool ended = Wait(2000ms).has_value();
  // The group gets SIGKILL even when its leader ended in time, because other members may have
  // outlived the SIGTERM.
  if (end_group_ || !ended) kill(target, SIGKILL);
  // Collects the status after the SIGKILL, so that no zombie is left behind.
  if (!ended) Wait(2000ms);
}

std::string Child::Stderr() const { return ReadFile(err_path_); }
std::string Child::Stdout() const { return ReadFile(out_path_); }

// ---------------------------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  // The channels are 8-bit integers, which a stream would print as characters; int{} makes them
  // numbers.
  return os << "RGB(" << int{c.r} << "," << int{c.g} << "," << int{c.b} << ")";
}

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

Picture::Picture(int width, int height, Rgb fill)
    : width_(width),
      height_(height),
      px_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

// Two limits must both hold: no pixel has a channel off by more than max_abs, and the mean error
// over all compared channels is at most mean_abs. The second catches a slight shift spread over
// the whole picture that the first lets through.
testing::AssertionResult SamePixels(const Picture& actual, const Picture& expected, Tolerance tol,
                                    const std::function<bool(int, int)>& skip) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
    return testing::AssertionFailure() << "size " << actual.Width() << "x" << actual.Height() << ", expected "
                                       << expected.Width() << "x" << expected.Height();
  }
  long long sum = 0, channels = 0, bad = 0;
  int worst = 0;
  std::ostringstream first;
  for (int y = 0; y < expected.Height(); ++y) {
    for (int x = 0; x < expected.Width(); ++x) {
      // A skipped pixel counts neither as bad nor towards the mean.
      if (skip && skip(x, y)) continue;
      const Rgb a = actual.At(x, y), e = expected.At(x, y);
      // The pixel is judged by its worst channel, the mean by all three: (10,20,30) against
      // (12,20,25) gives d = 5 and adds 7 to sum and 3 to channels.
      const int d = std::max({std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b)});
      sum += std::abs(a.r - e.r) + std::abs(a.g - e.g) + std::abs(a.b - e.b);
      channels += 3;
      worst = std::max(worst, d);
      if (d > tol.max_abs) {
        if (bad == 0) first << "(" << x << "," << y << ") is " << a << ", expected " << e;
        ++bad;
      }
    }
  }
  // When each pixel is skipped, or the pictures are empty, the mean is 0 rather than a division by
  // zero.
  const double mean = channels != 0 ? static_cast<double>(sum) / static_cast<double>(channels) : 0.0;
  if (bad == 0 && mean <= tol.mean_abs) return testing::AssertionSuccess();
  auto failure = testing::AssertionFailure();
  failure << bad << " pixels off by more than " << tol.max_abs << " (worst " << worst << "), mean error "
          << mean << " (allowed " << tol.mean_abs << ")";
  if (bad != 0) failure << "; first: " << first.str();
  return failure;
}

namespace {

// At most 3 * 255 * 255 = 195075, well inside an int. The root is not needed to compare distances.
int SquaredDistance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

// Checks a picture from a palette screen, where a colour can only be as good as the colormap
// allows: each pixel must be as near to its expected colour as the nearest cell is.
testing::AssertionResult NearestCells(const Picture& actual, const Picture& expected,
                                      const std::vector<Rgb>& cells,
                                      const std::function<bool(int, int)>& skip) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
    return testing::AssertionFailure() << "size " << actual.Width() << "x" << actual.Height() << ", expected "
                                       << expected.Width() << "x" << expected.Height();
  }
  if (cells.empty()) return testing::AssertionFailure() << "the screen has no colormap";
  // The nearest cell of each colour, found once: a picture has few colours on such a screen.
  std::map<std::uint32_t, Rgb> nearest;
  const auto nearest_of = [&](Rgb want) {
    // Packs the three channels into one integer as the map's key: RGB(1,2,3) becomes 0x010203.
    const std::uint32_t key = std::uint32_t{want.r} << 16 | std::uint32_t{want.g} << 8 | want.b;
    auto it = nearest.find(key);
    if (it == nearest.end()) {
      // Starts from the first cell, which is why an empty list was refused above. On a tie the
      // earlier cell stays.
      Rgb best = cells.front();
      for (const Rgb& c : cells)
        if (SquaredDistance(c, want) < SquaredDistance(best, want)) best = c;
      it = nearest.emplace(key, best).first;
    }
    return it->second;
  };
  long long bad = 0;
  std::ostringstream first;
  for (int y = 0; y < expected.Height(); ++y) {
    for (int x = 0; x < expected.Width(); ++x) {
      if (skip && skip(x, y)) continue;
      const Rgb a = actual.At(x, y), e = expected.At(x, y), n = nearest_of(e);
      // Compares distances, not colours, so that a tie may go either way: for gray 100 with cells
      // of gray 90 and gray 110, both lie at 300 and both pass.
      if (SquaredDistance(a, e) == SquaredDistance(n, e)) continue;
      if (bad++ == 0)
        first << "(" << x << "," << y << ") is " << a << " for " << e << ", at distance "
              << SquaredDistance(a, e) << " where the colormap's nearest, " << n << ", is at "
              << SquaredDistance(n, e);
    }
  }
  if (bad == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << bad << " pixels not in a nearest colour of the colormap; first: "
                                     << first.str();
}

// ---------------------------------------------------------------------------------------------

XServer::XServer(const Options& options)
    : options_(options), xvfb_(std::in_place, ServerOptions(options.depth)), name_(xvfb_->DisplayName()) {
  // The handler applies to the whole process. Xlib's default one would end the test program at the
  // first request on a window that has gone.
  XSetErrorHandler(IgnoreXErrors);
  dpy_ = XOpenDisplay(DisplayName().c_str());
  if (dpy_ == nullptr) Fail("cannot open " + DisplayName());
  // Written before any manager or program starts, so that clients reading the resource at their
  // start find it. A dpi of 0 leaves the property unset.
  if (options_.dpi != 0) {
    const std::string resources = "Xft.dpi:\t" + std::to_string(options_.dpi) + "\n";
    XChangeProperty(dpy_, Root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(dpy_, False);
  }
  if (options_.window_manager) StartWindowManager();
}

XServer::~XServer() {
  // The manager is ended while the server still runs. The server itself is a member and goes after
  // this body, so it outlives both the manager and this connection.
  if (wm_) wm_->reset();  // after KillServer it has gone with the server; reaped here
  if (dpy_ != nullptr) XCloseDisplay(dpy_);
}

XServer::XServer(const std::string& display, std::vector<std::string> client_env)
    : name_(display), client_env_(std::move(client_env)) {
  XSetErrorHandler(IgnoreXErrors);
  // The compositor may still be starting its X server: keep trying until it answers.
  for (const std::string& e : client_env_)
    if (e.starts_with("XAUTHORITY=")) setenv("XAUTHORITY", e.c_str() + 11, 1);
  // XOpenDisplay takes its authority file from this process's environment, hence the setenv before
  // the first attempt.
  WaitUntil([&] { return (dpy_ = XOpenDisplay(name_.c_str())) != nullptr; }, 20000ms);
  if (dpy_ == nullptr) Fail("cannot open " + name_);
  XSync(dpy_, False);
  // The options describe the screen that was found. xvfb_ stays empty here, and Grab, ServerPid
  // and KillServer use that to tell a joined display from one started by this object.
  options_.depth = DefaultDepth(dpy_, DefaultScreen(dpy_));
  options_.window_manager = true;
}

// Starts the manager chosen in the options and returns only once it frames windows; otherwise it
// throws with the manager's error output. The connection must be open already.
void XServer::StartWindowManager() {
  const ManagerCommand& command = CommandOf(options_.manager);
  const auto home = dir_.Path() / "home";
  std::filesystem::create_directories(home);
  wm_ = std::make_unique<Child>(Child::Options{
      .argv = command.argv,
      .env = {"DISPLAY=" + DisplayName(), "HOME=" + home.string(), "XDG_CONFIG_HOME=" + home.string(),
              "XDG_CACHE_HOME=" + home.string(), "XDG_CONFIG_DIRS=" + home.string()},
      .log_dir = dir_.Path(),
      .name = command.name});
  // It is ready once it manages new windows: a probe window of ours gets reparented into a
  // frame. The probe asks for its place, or a manager such as twm would have the user place it.
  const Window probe = XCreateSimpleWindow(dpy_, Root(), 0, 0, 10, 10, 0, 0, 0);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.width = hints.height = 10;
  XSetWMNormalHints(dpy_, probe, &hints);
  XMapWindow(dpy_, probe);
  XSync(dpy_, False);
  // A parent other than the root shows that the probe was framed. For managers marked ewmh the
  // check property must be there too, since framing may begin before it is set.
  const bool ready = WaitUntil([&] {
    const auto tree = QueryTree(dpy_, probe);
    return tree && tree->parent != tree->root &&
           (!command.ewmh || !CardinalProperty(Root(), "_NET_SUPPORTING_WM_CHECK").empty());
  });
  if (!command.keep_probe) XDestroyWindow(dpy_, probe);
  XSync(dpy_, False);
  // Thrown only after the probe has been dealt with, so a failed start cleans up in the same way.
  if (!ready) Fail(std::string(command.name) + " did not start: " + (*wm_)->Stderr());
}

Window XServer::Root() const { return DefaultRootWindow(dpy_); }

// The caller owns the child, and destroying it ends the program. The logs are named after `name`
// in this server's directory, so a second launch under the same name overwrites the first one's
// output.
std::unique_ptr<Child> XServer::Launch(const std::string& path, const std::string& name,
                                       std::vector<std::string> extra_env) const {
  extra_env.push_back("DISPLAY=" + DisplayName());
  extra_env.insert(extra_env.end(), client_env_.begin(), client_env_.end());
  return std::make_unique<Child>(
      Child::Options{.argv = {path}, .env = extra_env, .log_dir = dir_.Path(), .name = name});
}

// False has the server create an atom that does not exist yet, so a name nobody has used still
// gives a valid atom.
unsigned long XServer::Intern(const char* name) const { return XInternAtom(dpy_, name, False); }

// Searches the whole tree, not just the root's children, because a manager that frames windows
// puts them deeper down. Among several windows with the title a viewable one wins; failing that,
// the first found is returned even though it is not shown.
std::optional<Window> XServer::FindTopLevel(const std::string& title) const {
  std::vector<Window> found;
  const std::function<void(Window)> walk = [&](Window w) {
    const auto tree = QueryTree(dpy_, w);
    // The window went away during the walk; its branch is left out and the search goes on.
    if (!tree) return;
    for (const Window c : tree->children) {
      if (TextProperty(c, "WM_NAME") == title) found.push_back(c);
      walk(c);
    }
  };
  walk(Root());
  for (const Window w : found) {
    if (Viewable(w)) return w;
  }
  if (!found.empty()) return found.front();
  return std::nullopt;
}

// Throws at the timeout, so a returned window was viewable when last looked at.
Window XServer::WaitForTopLevel(const std::string& title, Millis timeout) const {
  std::optional<Window> w;
  if (!WaitUntil([&] { return (w = FindTopLevel(title)) && Viewable(*w); }, timeout)) {
    Fail("no viewable window titled \"" + title + "\"");
  }
  return *w;
}

bool XServer::Viewable(Window w) const {
  XWindowAttributes a{};
  // IsViewable needs each ancestor mapped as well, so a mapped window inside an unmapped frame
  // does not count.
  return XGetWindowAttributes(dpy_, w, &a) != 0 && a.map_state == IsViewable;
}

Rect XServer::ClientRect(Window w) const {
  XWindowAttributes a{};
  if (XGetWindowAttributes(dpy_, w, &a) == 0) Fail("window gone");
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a manager's frame;
  // translating the window's origin gives it on the root.
  XTranslateCoordinates(dpy_, w, Root(), 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

// Climbs to the ancestor directly below the root. A window that was not reparented is its own
// frame.
Window XServer::FrameOf(Window w) const {
  for (;;) {
    const auto tree = QueryTree(dpy_, w);
    if (!tree) Fail("window gone");
    if (tree->parent == tree->root) return w;
    w = tree->parent;
  }
}

// The bounds with the manager's decoration, on the root.
Rect XServer::OuterRect(Window w) const {
  const auto extents = CardinalProperty(w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  if (extents.size() == 4) {
    const Rect c = ClientRect(w);
    const auto e = [&](std::size_t i) { return static_cast<int>(extents[i]); };
    // A client area of 300x200 at (105,125) with extents 5, 5, 25, 5 gives 310x230 at (100,100).
    return {c.x - e(0), c.y - e(2), c.width + e(0) + e(1), c.height + e(2) + e(3)};
  }
  XWindowAttributes a{};
  if (XGetWindowAttributes(dpy_, FrameOf(w), &a) == 0) Fail("window gone");
  // Without the property the topmost ancestor is measured. Its parent is the root, so x and y need
  // no translation; X leaves the border out of width and height, so it is added on both sides.
  return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

// Direct children in stacking order, bottom first, placed relative to w. Those that vanish during
// the loop are left out, and a vanished w gives an empty list.
std::vector<std::pair<Window, Rect>> XServer::Children(Window w) const {
  std::vector<std::pair<Window, Rect>> result;
  const auto tree = QueryTree(dpy_, w);
  if (!tree) return result;
  for (const Window c : tree->children) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy_, c, &a) != 0) result.push_back({c, {a.x, a.y, a.width, a.height}});
  }
  return result;
}

std::string XServer::TextProperty(Window w, const char* name, const char* type) const {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom want = type != nullptr ? Intern(type) : AnyPropertyType;
  // The length is counted in 32-bit units, so at most 16384 bytes are read and a longer text is
  // cut.
  if (XGetWindowProperty(dpy_, w, Intern(name), 0, 4096, False, want, &actual, &format, &count, &after,
                         &data) != Success) {
    return {};
  }
  std::string s;
  // A missing property has format 0 and one of another type than asked for comes without data, so
  // both give an empty string.
  if (data != nullptr && format == 8) s.assign(reinterpret_cast<const char*>(data), count);
  if (data != nullptr) XFree(data);
  return s;
}

// Accepts a property of any type as long as its items are 32 bits wide, which lets the same call
// read WM_STATE and _NET_SUPPORTING_WM_CHECK. Missing properties and other formats give an empty
// list.
std::vector<long> XServer::CardinalProperty(Window w, const char* name) const {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(dpy_, w, Intern(name), 0, 1 << 16, False, AnyPropertyType, &actual, &format, &count,
                         &after, &data) != Success) {
    return values;
  }
  if (data != nullptr && format == 32) {
    const long* v = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
    values.assign(v, v + count);
  }
  if (data != nullptr) XFree(data);
  return values;
}

Picture XServer::Grab(Window w, int x, int y, int width, int height) const {
  // Read from the root window: that is what the screen shows, frames and overlaps included.
  // A compositor's X server keeps each window's pixels apart and has no screen to read: there
  // the window's own pixels are read, as far as the window reaches, and the rest stays black.
  const Rect client = ClientRect(w);
  int rw = width, rh = height;
  if (!xvfb_) {
    // Only the part inside the window is requested, as XGetImage fails on an area reaching beyond
    // it: 100 pixels from x = 250 in a window 300 wide become 50.
    rw = std::max(0, std::min(width, client.width - x));
    rh = std::max(0, std::min(height, client.height - y));
    if (rw == 0 || rh == 0) return Picture(width, height);
  }
  XImage* image = xvfb_ ? XGetImage(dpy_, Root(), client.x + x, client.y + y, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), AllPlanes, ZPixmap)
                        : XGetImage(dpy_, w, x, y, static_cast<unsigned>(rw), static_cast<unsigned>(rh),
                                    AllPlanes, ZPixmap);
  if (image == nullptr) Fail("XGetImage failed (window off screen?)");
  Picture p(width, height);
  Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
  if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
    // The masks say where each channel lies, so one loop serves different depths. With a green
    // mask of 0x07E0 the shift is 5 and the width 6, and a full field of 63 expands to 255.
    const Channel r = ChannelOf(visual->red_mask), g = ChannelOf(visual->green_mask),
                  b = ChannelOf(visual->blue_mask);
    for (int j = 0; j < rh; ++j) {
      for (int i = 0; i < rw; ++i) {
        const unsigned long px = XGetPixel(image, i, j);
        p.At(i, j) = {Expand((px >> r.shift) & ((1ul << r.bits) - 1), r.bits),
                      Expand((px >> g.shift) & ((1ul << g.bits) - 1), g.bits),
                      Expand((px >> b.shift) & ((1ul << b.bits) - 1), b.bits)};
      }
    }
  } else {
    // A palette screen shows colours through whichever colormap is installed.
    const std::vector<Rgb> colors = ColormapColors();
    // The pixel value is an index into the colormap; the modulo keeps it within the table.
    for (int j = 0; j < rh; ++j)
      for (int i = 0; i < rw; ++i) p.At(i, j) = colors[XGetPixel(image, i, j) % colors.size()];
  }
  XDestroyImage(image);
  return p;
}

// Gives nothing when the window has no hints, when either the pixmap or the mask is not set, or
// when the pixmap cannot be measured. Pixmaps that can be measured but not read throw.
std::optional<XServer::HintedIcon> XServer::HintsIcon(Window w) const {
  XWMHints* hints = XGetWMHints(dpy_, w);
  if (hints == nullptr) return std::nullopt;
  const bool both = (hints->flags & IconPixmapHint) && (hints->flags & IconMaskHint);
  const Pixmap pixmap = hints->icon_pixmap, mask = hints->icon_mask;
  // The ids were copied out above because the structure ends here.
  XFree(hints);
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!both || !XGetGeometry(dpy_, pixmap, &root, &x, &y, &width, &height, &border, &depth))
    return std::nullopt;
  XImage* image = XGetImage(dpy_, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
  // Reads the single plane of the mask at the pixmap's size, so both images share the same
  // coordinates.
  XImage* bits = XGetImage(dpy_, mask, 0, 0, width, height, 1, XYPixmap);
  if (image == nullptr || bits == nullptr) Fail("cannot read the icon's pixmaps");
  HintedIcon icon{Picture(static_cast<int>(width), static_cast<int>(height)), {}};
  Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
  const bool trueColor = visual->c_class == TrueColor;
  const Channel r = ChannelOf(visual->red_mask), g = ChannelOf(visual->green_mask),
                b = ChannelOf(visual->blue_mask);
  for (int j = 0; j < static_cast<int>(height); ++j)
    for (int i = 0; i < static_cast<int>(width); ++i) {
      const unsigned long px = XGetPixel(image, i, j);
      // On other visuals the pixels keep the picture's default fill, and only `shown` says
      // something about the icon.
      if (trueColor)
        icon.pixels.At(i, j) = {Expand((px >> r.shift) & ((1ul << r.bits) - 1), r.bits),
                                Expand((px >> g.shift) & ((1ul << g.bits) - 1), g.bits),
                                Expand((px >> b.shift) & ((1ul << b.bits) - 1), b.bits)};
      // Appended row by row, so pixel (x, y) is at y * width + x.
      icon.shown.push_back(XGetPixel(bits, i, j) != 0);
    }
  XDestroyImage(image);
  XDestroyImage(bits);
  return icon;
}

// What Grab would read back for c on this screen. Only TrueColor has a fixed grid; elsewhere the
// colour comes back unchanged.
Rgb XServer::OnScreenGrid(Rgb c) const {
  Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
  if (visual->c_class != TrueColor) return c;
  return {OnGrid(c.r, ChannelOf(visual->red_mask).bits), OnGrid(c.g, ChannelOf(visual->green_mask).bits),
          OnGrid(c.b, ChannelOf(visual->blue_mask).bits)};
}

Picture XServer::OnScreenGrid(const Picture& p) const {
  Picture q = p;
  for (int y = 0; y < q.Height(); ++y) {
    for (int x = 0; x < q.Width(); ++x) q.At(x, y) = OnScreenGrid(q.At(x, y));
  }
  return q;
}

// Coordinates are relative to the client area. The window's place is looked up at each call, so a
// move in between does no harm.
void XServer::MoveTo(Window w, int x, int y) const {
  const Rect client = ClientRect(w);
  // The last argument of the XTest calls is a delay in milliseconds; CurrentTime is 0, which means
  // at once.
  XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), client.x + x, client.y + y, CurrentTime);
  XSync(dpy_, False);
}

void XServer::ButtonDown(int button) const {
  XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), True, CurrentTime);
  XSync(dpy_, False);
}

void XServer::ButtonUp(int button) const {
  XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), False, CurrentTime);
  XSync(dpy_, False);
}

// The events go through the server's own pointer, so whatever lies on top at that point receives
// them, even if it is not w.
void XServer::Click(Window w, int x, int y) const {
  MoveTo(w, x, y);
  ButtonDown();
  ButtonUp();
}

void XServer::Tap(KeySym key, const std::vector<KeySym>& modifiers) const {
  const auto code = [&](KeySym s) {
    // Keys are sent as keycodes, so the keysym must exist in the server's keyboard map. Its
    // unshifted meaning is what gets typed unless the modifiers say otherwise.
    const KeyCode k = XKeysymToKeycode(dpy_, s);
    if (k == 0) Fail("no key for keysym " + std::to_string(s));
    return static_cast<unsigned>(k);
  };
  for (const KeySym m : modifiers) XTestFakeKeyEvent(dpy_, code(m), True, CurrentTime);
  XTestFakeKeyEvent(dpy_, code(key), True, CurrentTime);
  XTestFakeKeyEvent(dpy_, code(key), False, CurrentTime);
  // Released in the reverse order, as a hand would: for Ctrl and Shift, Shift goes up first.
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
    XTestFakeKeyEvent(dpy_, code(*m), False, CurrentTime);
  }
  XSync(dpy_, False);
}

// The key stays down on the server until KeyUp is called for it.
void XServer::KeyDown(KeySym key) const {
  const KeyCode k = XKeysymToKeycode(dpy_, key);
  if (k == 0) Fail("no key for keysym " + std::to_string(key));
  XTestFakeKeyEvent(dpy_, k, True, CurrentTime);
  XSync(dpy_, False);
}

void XServer::KeyUp(KeySym key) const {
  const KeyCode k = XKeysymToKeycode(dpy_, key);
  if (k == 0) Fail("no key for keysym " + std::to_string(key));
  XTestFakeKeyEvent(dpy_, k, False, CurrentTime);
  XSync(dpy_, False);
}

// Asks the window to close as a manager's close button does, leaving the program to decide and to
// exit by itself.
void XServer::SendDelete(Window w) const {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = Intern("WM_PROTOCOLS");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window, whatever events
  // it has selected.
  XSendEvent(dpy_, w, False, NoEventMask, &ev);
  XSync(dpy_, False);
}

void XServer::Destroy(Window w) const {
  XDestroyWindow(dpy_, w);
  XSync(dpy_, False);
}

void XServer::CoverAndUncover(Window w) const {
  // A red window over the whole form and a margin: what the form shows after it has gone is
  // its own repaint, not what the cover left behind.
  const Rect client = ClientRect(w);
  XSetWindowAttributes a{};
  // Keeps a window manager from framing or placing the cover, so it lands exactly where it is put.
  a.override_redirect = True;
  XColor red{};
  red.red = 0xFFFF;
  XAllocColor(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), &red);
  a.background_pixel = red.pixel;
  // Ten pixels more on each side: a client area of 300x200 at (100,100) gets a cover of 320x220 at
  // (90,90).
  const Window cover =
      XCreateWindow(dpy_, Root(), client.x - 10, client.y - 10, static_cast<unsigned>(client.width + 20),
                    static_cast<unsigned>(client.height + 20), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(dpy_, cover);
  XSync(dpy_, False);
  // The result is checked only after the cover is destroyed, so a failure does not leave it over
  // the screen.
  const bool shown = WaitUntil([&] { return Viewable(cover); });
  XDestroyWindow(dpy_, cover);
  XSync(dpy_, False);
  if (!shown) Fail("the cover window never showed");
}

// The window belongs to this connection. It stays until it is passed to Destroy or the connection
// closes.
Window XServer::MapOtherWindow(const std::string& title) const {
  const Window other = XCreateSimpleWindow(dpy_, Root(), 0, 0, 200, 200, 0, 0, 0);
  XStoreName(dpy_, other, title.c_str());
  XMapRaised(dpy_, other);
  XSync(dpy_, False);
  if (!WaitUntil([&] { return Viewable(other); })) Fail("the other window never showed");
  return other;
}

void XServer::SetFocus(Window w) const {
  // The server refuses the focus to a window that is not viewable, and the error handler hides
  // that, so success has to be checked with HasFocus.
  XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
  XSync(dpy_, False);
}

bool XServer::Resize(Window w, int width, int height) const {
  XResizeWindow(dpy_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(dpy_, False);
  // A manager may delay, alter or refuse the request, so the size is polled; false means it was
  // not reached in time.
  return WaitUntil([&] {
    const Rect r = ClientRect(w);
    return r.width == width && r.height == height;
  });
}

void XServer::Iconify(Window w) const {
  // This sends a request to the root window, which takes a window manager to act on it.
  XIconifyWindow(dpy_, w, DefaultScreen(dpy_));
  XSync(dpy_, False);
}

void XServer::Activate(Window w) const {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;  // the request comes from a pager or task bar
  ev.xclient.data.l[1] = CurrentTime;
  // Sent to the root with the masks a window manager selects there, which is how such requests
  // reach it.
  XSendEvent(dpy_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XSync(dpy_, False);
}

// The first item is the state: 0 withdrawn, 1 normal, 3 iconic. Without the property, as where no
// manager runs, the result is -1.
long XServer::WmState(Window w) const {
  const auto state = CardinalProperty(w, "WM_STATE");
  return state.empty() ? -1 : state[0];
}

// True also when a descendant of w holds the focus, such as the form's button: the loop climbs
// from the focus window until it meets w or the root.
bool XServer::HasFocus(Window w) const {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &focus, &revert);
  // The focus may be no window at all (0) or PointerRoot, and neither has parents to climb.
  while (focus != 0 && focus != PointerRoot && focus != Root()) {
    if (focus == w) return true;
    const auto tree = QueryTree(dpy_, focus);
    if (!tree) return false;
    focus = tree->parent;
  }
  return false;
}

void XServer::ExposeArea(Window w, const Rect& r) const {
  // The final True makes the server send Expose events for the cleared area, so the program
  // repaints it. A width or height of 0 would reach to the window's edge.
  XClearArea(dpy_, w, r.x, r.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), True);
  XSync(dpy_, False);
}

// Counts the cells by taking them one at a time until the server refuses, then giving them back.
// During the count other clients find none free.
int XServer::FreeColormapCells() const {
  const Colormap cmap = DefaultColormap(dpy_, DefaultScreen(dpy_));
  std::vector<unsigned long> cells;
  unsigned long pixel = 0;
  // Single requests are needed because a request for several cells fails as a whole when too few
  // are left. The limit bounds the loop.
  while (cells.size() < 4096 && XAllocColorCells(dpy_, cmap, False, nullptr, 0, &pixel, 1) != 0) {
    cells.push_back(pixel);
  }
  if (!cells.empty()) XFreeColors(dpy_, cmap, cells.data(), static_cast<int>(cells.size()), 0);
  XSync(dpy_, False);
  return static_cast<int>(cells.size());
}

std::vector<Rgb> XServer::ColormapColors() const {
  Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
  // These visuals carry the colours in the pixel value itself, so an empty list stands for a
  // screen without a palette.
  if (visual->c_class == TrueColor || visual->c_class == DirectColor) return {};
  int n = 0;
  Colormap* maps = XListInstalledColormaps(dpy_, Root(), &n);
  // The installed map is the one the screen shows, and it may be a program's own rather than the
  // default.
  const Colormap cmap = n > 0 ? maps[0] : DefaultColormap(dpy_, DefaultScreen(dpy_));
  if (maps != nullptr) XFree(maps);
  std::vector<XColor> cells(static_cast<std::size_t>(visual->map_entries));
  // Each entry asks for the cell of its own index, so position i in the result is the colour of
  // pixel value i.
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i].pixel = i;
  XQueryColors(dpy_, cmap, cells.data(), static_cast<int>(cells.size()));
  std::vector<Rgb> colors;
  for (const XColor& c : cells) {
    // Cells hold 16 bits a channel and the high byte is kept: 0xFFFF becomes 255.
    colors.push_back({static_cast<std::uint8_t>(c.red >> 8), static_cast<std::uint8_t>(c.green >> 8),
                      static_cast<std::uint8_t>(c.blue >> 8)});
  }
  return colors;
}

pid_t XServer::ServerPid() const { return xvfb_ ? xvfb_->Pid() : -1; }

void XServer::KillServer(int signal) {
  if (!xvfb_) Fail("KillServer: the server is not ours");
  // Closed before the signal, because Xlib ends the whole process when it finds a connection
  // broken. Afterwards dpy_ is null and no method that talks to the server may be called; the
  // destructor allows for it.
  if (dpy_ != nullptr) XCloseDisplay(dpy_);
  dpy_ = nullptr;
  kill(xvfb_->Pid(), signal);
}

}  // namespace gvtest
