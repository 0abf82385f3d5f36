// Start-up against the floor and beside feh and the toolkits: from exec to the first complete
// paint of the window, and the peak resident memory up to then, for grayview, for the floor (the
// least program that shows the photo), for the plain Xft reference (the floor and the button's
// caption), for feh showing the same JPEG in a window of the same size, and for the same window
// written with GTK 3 (its X11 backend), FLTK and SDL2 (its default renderer and its software
// one), all on the same Xvfb. Then the account of grayview's
// difference from the floor: resident memory by mapping at the first paint, and start-up by
// stage, from the timed builds of grayview, the floor, the floor decoding into 24-bit rows and
// the plain Xft reference (the marks they write; platform/classes/phaseclock.h): the photo's
// stage step by step, the requests and round trips of each stage (bench/xcounts.c), and what
// grayview's first paint draws and how often.
//
// The first paint is seen from the server's side: a damage object on the root window wakes
// us whenever anything is drawn, and we then read back, through shared memory, the tiles of
// the new window that were drawn on and compare them with what the window shows once it has
// settled (taken from a warm-up run of each program). The moment every tile matches is the
// moment the whole window is on screen. Runs of the programs alternate; the figures are
// medians. Peak memory is the program's VmHWM at that moment.
//
// grayview runs once more besides: in a session of the benchmark's own with a screen reader
// turned on (bench/a11y_session.h). Its first paint is timed as the others'; its peak memory is
// taken once it has joined the accessibility bus, which it does only after that paint.
//
//   gv_startup_bench [RUNS [GRAYVIEW PHOTO.jpg]]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/a11y_session.h"
#include "bench/account.h"
#include "bench/table.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace gvbench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kRunTimeout = 10s;
constexpr auto kSettled = 700ms;  // no drawing for this long: the window is as it stays

struct Program {
  std::string name;
  std::vector<std::string> argv;
  bool account = false;       // keep its resident memory by mapping, and the marks it writes
  std::vector<char> settled;  // the window's pixels once it has settled
  std::vector<double> millis;
  std::vector<double> peakKb;
  Figures mappings;                // resident kB by mapping, a figure a run
  Figures stages;                  // milliseconds by stage of start-up (and step), a figure a run
  A11ySession* session = nullptr;  // the session it runs in, if not the benchmark's own
  std::vector<std::string> env;    // variables set for it, over the benchmark's own
  Figures requests, trips;         // what each stage sent to the X server, a figure a run
  Figures paint;                   // the first paint's requests and pixels, a figure a run
};

Program Make(std::string name, std::vector<std::string> argv, bool account, A11ySession* session,
             std::vector<std::string> env = {}) {
  Program p;
  p.name = std::move(name);
  p.argv = std::move(argv);
  p.account = account;
  p.session = session;
  p.env = std::move(env);
  return p;
}

struct Outcome {
  double millis = 0;
  long peakKb = 0;
  std::vector<char> pixels;  // the window as it last was
  std::map<std::string, long> mappings;
  std::vector<Mark> marks;
  Drawing drawing;
  long long startNanos = 0;   // when it was started, on the monotonic clock
  int width = 0, height = 0;  // its window's
};

long long Nanos(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return 0;
}

class Observer {
 public:
  explicit Observer(const std::string& display) : display_(display) {
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) throw std::runtime_error("cannot open " + display);
    // A window read back may have gone since its last event: its read fails and the next
    // events tell.
    XSetErrorHandler([](Display*, XErrorEvent* e) {
      if (e->error_code != BadDrawable && e->error_code != BadWindow && e->error_code != BadMatch)
        std::fprintf(stderr, "observer: X error %d (request %d.%d)\n", e->error_code, e->request_code,
                     e->minor_code);
      return 0;
    });
    int error = 0;
    if (!XDamageQueryExtension(dpy_, &damageEvent_, &error))
      throw std::runtime_error("the server has no DAMAGE extension");
    root_ = DefaultRootWindow(dpy_);
    if (!XShmQueryExtension(dpy_)) throw std::runtime_error("the server has no MIT-SHM extension");
    // One segment as large as the screen, for every read-back; touched once so that the
    // first read of a run costs what the others do.
    const std::size_t bytes = 4u * static_cast<std::size_t>(DisplayWidth(dpy_, DefaultScreen(dpy_))) *
                              static_cast<std::size_t>(DisplayHeight(dpy_, DefaultScreen(dpy_)));
    shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm_.shmid < 0) throw std::runtime_error("cannot make a shared memory segment");
    shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    XShmAttach(dpy_, &shm_);
    XSync(dpy_, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    std::memset(shm_.shmaddr, 0, bytes);
    Grab(root_, {0, 0, DisplayWidth(dpy_, DefaultScreen(dpy_)), DisplayHeight(dpy_, DefaultScreen(dpy_))});
    XSelectInput(dpy_, root_, SubstructureNotifyMask);
    damage_ = XDamageCreate(dpy_, root_, XDamageReportRawRectangles);
    // Keep the pointer away from where the windows open.
    XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, 1279, 1023);
    XSync(dpy_, False);
  }
  ~Observer() {
    XDamageDestroy(dpy_, damage_);
    XShmDetach(dpy_, &shm_);
    XCloseDisplay(dpy_);
    shmdt(shm_.shmaddr);
  }

  // Starts argv and waits for its window to match `settled`; with `settled` empty, waits for
  // its window to stop changing instead and returns what it shows. With `account`, also reads
  // its resident memory by mapping at that moment and the marks it wrote to its standard error.
  // In a session, the peak memory is taken once the program has joined its accessibility bus.
  Outcome Run(const Program& p, const std::vector<char>& settled, bool account = false) {
    const std::vector<std::string>& args = p.argv;
    A11ySession* session = p.session;
    Quiesce();
    std::vector<std::string> env_strings = {"DISPLAY=" + display_};
    if (session) env_strings.insert(env_strings.end(), session->Env().begin(), session->Env().end());
    env_strings.insert(env_strings.end(), p.env.begin(), p.env.end());
    const auto overridden = [&](const char* e) {
      for (const std::string& o : env_strings)
        if (std::strncmp(e, o.c_str(), o.find('=') + 1) == 0) return true;
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (!overridden(*e)) env_strings.emplace_back(*e);
    std::vector<char*> envp, argv;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int marks[2] = {-1, -1};
    if (account) {
      if (pipe2(marks, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
      posix_spawn_file_actions_adddup2(&actions, marks[1], 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }

    pid_t pid = -1;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (marks[1] >= 0) close(marks[1]);
    if (rc != 0) {
      if (marks[0] >= 0) close(marks[0]);
      throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }

    Outcome out;
    out.startNanos = Nanos(start);
    std::optional<Tiles> tiles;
    auto lastChange = Clock::now();
    for (;;) {
      const auto now = Clock::now();
      if (now - start > kRunTimeout) {
        Stop(pid);
        if (marks[0] >= 0) close(marks[0]);
        throw std::runtime_error(args[0] + ": its window did not finish painting in time");
      }
      if (settled.empty() && tiles && now - lastChange > kSettled) {
        out.pixels = Grab(tiles->window, {0, 0, tiles->width, tiles->height}).bytes;
        break;
      }
      if (!XPending(dpy_)) {
        pollfd wake{ConnectionNumber(dpy_), POLLIN, 0};
        poll(&wake, 1, 20);
        continue;
      }
      // Everything drawn since we last looked, as one rectangle in the window.
      Box damaged;
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == MapNotify && !tiles && !ev.xmap.override_redirect) {
          tiles = Tiles::Of(dpy_, ev.xmap.window);
          if (tiles) damaged = damaged.Union({0, 0, tiles->width, tiles->height});
        } else if (ev.type == ConfigureNotify && tiles && ev.xconfigure.window == tiles->window &&
                   (ev.xconfigure.width != tiles->width || ev.xconfigure.height != tiles->height ||
                    ev.xconfigure.x != tiles->x || ev.xconfigure.y != tiles->y)) {
          // Moved or sized after it was mapped (feh places its window so): watched as it is now.
          tiles = Tiles::Of(dpy_, ev.xconfigure.window);
          damaged = tiles ? Box{0, 0, tiles->width, tiles->height} : Box{};
        } else if (ev.type == UnmapNotify && tiles && ev.xunmap.window == tiles->window) {
          // Taken down again (SDL makes its window anew for OpenGL): the next one mapped is watched.
          tiles.reset();
          damaged = {};
        } else if (ev.type == damageEvent_ + XDamageNotify && tiles) {
          const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(ev);
          damaged = damaged.Union({d.area.x - tiles->x, d.area.y - tiles->y,
                                   d.area.x - tiles->x + d.area.width, d.area.y - tiles->y + d.area.height});
        }
      }
      if (!tiles) continue;
      damaged = damaged.Intersect({0, 0, tiles->width, tiles->height});
      if (damaged.Empty()) continue;
      lastChange = Clock::now();
      if (settled.empty()) continue;
      if (tiles->Update(Grab(tiles->window, tiles->Snap(damaged)), settled)) {
        out.millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        out.width = tiles->width;
        out.height = tiles->height;
        break;
      }
    }
    if (session && !settled.empty() && !session->WaitForApplication(pid, kRunTimeout)) {
      Stop(pid);
      throw std::runtime_error(args[0] + " did not join the accessibility bus in time");
    }
    out.peakKb = PeakResidentKb(pid);
    if (account) out.mappings = ResidentByMapping(pid, std::filesystem::canonical(args[0]).string());
    Stop(pid);
    if (marks[0] >= 0) {
      // The program has gone: everything it wrote is in the pipe, which it never filled.
      std::string text;
      char buffer[4096];
      for (ssize_t n; (n = read(marks[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
      close(marks[0]);
      out.marks = ParseMarks(text);
      out.drawing = ParseDrawing(text);
    }
    return out;
  }

 private:
  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    Box Union(const Box& o) const {
      if (Empty()) return o;
      if (o.Empty()) return *this;
      return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
              std::max(bottom, o.bottom)};
    }
    Box Intersect(const Box& o) const {
      return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
              std::min(bottom, o.bottom)};
    }
  };

  struct Pixels {
    Box box;
    int stride = 0;  // bytes a row
    std::vector<char> bytes;
  };

  // Which tiles of the window already show what they will show once it has settled. Reading
  // back only the tiles drawn on keeps the observer's requests small beside the program's.
  struct Tiles {
    static constexpr int kSize = 16;
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;  // on the root
    int columns = 0, rows = 0;
    std::vector<bool> ok;

    // The window's tiles, or none if it has gone already.
    static std::optional<Tiles> Of(Display* dpy, Window w) {
      Window root, child;
      int x, y;
      unsigned width, height, border, depth;
      if (!XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth) ||
          !XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child))
        return std::nullopt;
      Tiles t{w, x, y, static_cast<int>(width), static_cast<int>(height), 0, 0, {}};
      t.columns = (t.width + kSize - 1) / kSize;
      t.rows = (t.height + kSize - 1) / kSize;
      t.ok.assign(static_cast<std::size_t>(t.columns * t.rows), false);
      return t;
    }

    // The box grown to whole tiles.
    Box Snap(const Box& b) const {
      return Box{b.left / kSize * kSize, b.top / kSize * kSize, (b.right + kSize - 1) / kSize * kSize,
                 (b.bottom + kSize - 1) / kSize * kSize}
          .Intersect({0, 0, width, height});
    }

    // Compares the tiles read back with the settled window's; whether all of it matches now.
    bool Update(const Pixels& p, const std::vector<char>& settled) {
      if (p.bytes.empty()) return false;  // the window went before it was read
      const auto settledStride = settled.size() / static_cast<std::size_t>(height);
      const auto pixelBytes = settledStride / static_cast<std::size_t>(width);
      for (int ty = p.box.top / kSize; ty * kSize < p.box.bottom; ++ty)
        for (int tx = p.box.left / kSize; tx * kSize < p.box.right; ++tx) {
          const int left = tx * kSize, right = std::min(width, left + kSize);
          const auto bytes = pixelBytes * static_cast<std::size_t>(right - left);
          bool same = true;
          for (int row = ty * kSize; same && row < std::min(height, (ty + 1) * kSize); ++row) {
            const char* got =
                &p.bytes[static_cast<std::size_t>(row - p.box.top) * static_cast<std::size_t>(p.stride) +
                         pixelBytes * static_cast<std::size_t>(left - p.box.left)];
            const char* want = &settled[static_cast<std::size_t>(row) * settledStride +
                                        pixelBytes * static_cast<std::size_t>(left)];
            same = std::memcmp(got, want, bytes) == 0;
          }
          ok[static_cast<std::size_t>(ty * columns + tx)] = same;
        }
      return std::all_of(ok.begin(), ok.end(), [](bool b) { return b; });
    }
  };

  // Reads box of window back through shared memory: a plain GetImage of the whole window
  // would keep the server from the program for over a millisecond each time.
  Pixels Grab(Window window, const Box& box) {
    Pixels p;
    p.box = box;
    const int screen = DefaultScreen(dpy_);
    XImage* image =
        XShmCreateImage(dpy_, DefaultVisual(dpy_, screen), static_cast<unsigned>(DefaultDepth(dpy_, screen)),
                        ZPixmap, shm_.shmaddr, &shm_, static_cast<unsigned>(box.right - box.left),
                        static_cast<unsigned>(box.bottom - box.top));
    if (!image) throw std::runtime_error("cannot make a shared image");
    const bool got = XShmGetImage(dpy_, window, image, box.left, box.top, AllPlanes);
    p.stride = image->bytes_per_line;
    if (got) {
      p.bytes.assign(image->data, image->data + static_cast<std::size_t>(p.stride) *
                                                    static_cast<std::size_t>(box.bottom - box.top));
      // The byte a 24-bit pixel leaves over holds what the client put there (feh's alpha),
      // which the screen does not show.
      if (image->depth == 24 && image->bits_per_pixel == 32 && image->byte_order == LSBFirst)
        for (std::size_t i = 3; i < p.bytes.size(); i += 4) p.bytes[i] = 0;
    }
    XDestroyImage(image);  // the header only: the segment stays
    return p;
  }

  void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    const auto end = Clock::now() + 2s;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
  }

  // Lets the last program's windows go and forgets what that drew.
  void Quiesce() {
    std::this_thread::sleep_for(100ms);
    XSync(dpy_, False);
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
    }
  }

  std::string display_;
  Display* dpy_ = nullptr;
  Window root_ = 0;
  int damageEvent_ = 0;
  Damage damage_ = 0;
  XShmSegmentInfo shm_{};
};

// Where a stage of start-up ends: the mark of that name (the stage from the one before to it),
// and the last, the first paint, when the observer saw the whole window on screen.
const std::vector<std::pair<std::string, std::string>> kStages = {
    {"loaded", "libraries loaded and relocated"},
    {"display", "display opened"},
    {"font", "font found and measured"},
    {"window", "window created and mapped"},
    {"photo", "photo decoded"},
    {"paint", "first paint, until on screen"}};

// The steps of the photo's stage, each from the mark before it; grayview decodes at its first
// paint, so its stage starts with the wait for that paint, which the floor does not have.
const std::vector<std::pair<std::string, std::string>> kPhotoSteps = {
    {"photo.exposed", "waiting for the first paint to start"},
    {"photo.buffer", "rows to decode into allocated"},
    {"photo.start", "decoder made, header read, decode started"},
    {"photo.rows", "scanlines decoded into the rows"},
    {"photo.end", "decoder finished, picture kept"},
    {"decode", "the decode (the stage less the wait)"}};

const std::vector<std::pair<std::string, std::string>> kPaintKinds = {
    {"fill requests", "rectangles filled"},
    {"frame requests", "rectangles outlined"},
    {"points requests", "dot patterns"},
    {"pixels requests", "pictures put"},
    {"text requests", "strings drawn"},
    {"pixels set", "pixels set by all of them"},
    {"once", "window pixels set once"},
    {"twice", "window pixels set twice"},
    {"more", "window pixels set three times or more"},
    {"never", "window pixels left to the server's clear"}};

void Account(Program& p, const Outcome& o) {
  for (const auto& [group, kb] : o.mappings) p.mappings[group].push_back(static_cast<double>(kb));
  if (!p.name.ends_with("(timed)")) return;
  if (o.marks.empty()) throw std::runtime_error(p.name + " wrote no marks: not a timed build");
  long long from = o.startNanos, last = o.startNanos, requests = 0, trips = 0;
  for (const Mark& m : o.marks) {
    const double ms = static_cast<double>(m.nanos - last) / 1e6;
    last = m.nanos;
    if (m.name.find('.') != std::string::npos) {
      p.stages[m.name].push_back(ms);
      continue;
    }
    p.stages[m.name].push_back(static_cast<double>(m.nanos - from) / 1e6);
    if (m.name == "photo") {
      p.stages["photo.end"].push_back(ms);
      const auto wait = p.stages.find("photo.exposed");
      const bool waited = wait != p.stages.end() && wait->second.size() == p.stages["photo"].size();
      p.stages["decode"].push_back(p.stages["photo"].back() - (waited ? wait->second.back() : 0.0));
    }
    from = m.nanos;
    if (m.requests >= 0) {
      p.requests[m.name].push_back(static_cast<double>(m.requests - requests));
      p.trips[m.name].push_back(static_cast<double>(m.trips - trips));
      requests = m.requests;
      trips = m.trips;
    }
  }
  p.stages["paint"].push_back(o.millis - static_cast<double>(from - o.startNanos) / 1e6);
  const long long until = o.startNanos + static_cast<long long>(o.millis * 1e6);
  if (!o.drawing.draws.empty()) {
    const PaintAccount a = AccountPaint(o.drawing, until, o.width, o.height);
    double pixels = 0;
    for (const auto& [kind, figures] : a.byKind) {
      p.paint[kind + " requests"].push_back(static_cast<double>(figures.first));
      pixels += static_cast<double>(figures.second);
    }
    p.paint["pixels set"].push_back(pixels);
    p.paint["once"].push_back(static_cast<double>(a.once));
    p.paint["twice"].push_back(static_cast<double>(a.twice));
    p.paint["more"].push_back(static_cast<double>(a.more));
    p.paint["never"].push_back(static_cast<double>(a.never));
  }
}

double MedianOf(const Figures& f, const std::string& name) {
  const auto it = f.find(name);
  return it == f.end() ? 0.0 : Median(it->second);
}

// Runs each program twice before the timed runs: once to see its window as it settles, once more
// so that caches are as the timed runs find them.
void WarmUp(Observer& observer, std::span<Program> programs) {
  for (Program& p : programs) {
    p.settled = observer.Run(p, {}).pixels;
    if (p.settled.empty()) throw std::runtime_error(p.name + " showed no window");
    observer.Run(p, p.settled);
  }
}

// Two builds of grayview against each other and the floor, in turns in one run: how a change
// moves start-up and peak memory, the floor showing how the machine's speed went meanwhile.
int CompareBuilds(int runs, const std::string& a, const std::string& b) {
  gvtest::Xvfb server;
  Observer observer(server.DisplayName());
  Program programs[] = {Make("floor", {GV_FLOOR}, false, nullptr), Make("A " + a, {a}, false, nullptr),
                        Make("B " + b, {b}, false, nullptr)};
  WarmUp(observer, programs);
  for (int i = 0; i < runs; ++i)
    for (Program& p : programs) {
      const Outcome o = observer.Run(p, p.settled, false);
      p.millis.push_back(o.millis);
      p.peakKb.push_back(static_cast<double>(o.peakKb));
    }
  const double floorMs = Median(programs[0].millis), floorKb = Median(programs[0].peakKb);
  for (const Program& p : programs)
    std::printf("%s: start-up median %.2f ms (%.2fx the floor's), peak RSS median %.0f kB (%.2fx)\n",
                p.name.c_str(), Median(p.millis), Median(p.millis) / floorMs, Median(p.peakKb),
                Median(p.peakKb) / floorKb);
  return 0;
}

int Main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "compare")
    return CompareBuilds(std::max(1, std::atoi(argv[2])), argv[3], argv[4]);
  if (argc != 1 && argc != 2 && argc != 4) {
    std::fprintf(stderr,
                 "usage: %s [RUNS [GRAYVIEW PHOTO.jpg]]\n       %s compare RUNS GRAYVIEW_A GRAYVIEW_B\n",
                 argv[0], argv[0]);
    return 2;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string grayview = argc > 3 ? argv[2] : GV_PROGRAM;
  const std::string photo = argc > 3 ? argv[3] : GV_PHOTO_JPG;
  gvtest::Xvfb server;
  Observer observer(server.DisplayName());
  A11ySession session;
  enum {
    kGrayview,
    kFloor,
    kReference,
    kFeh,
    kGrayviewTimed,
    kFloorTimed,
    kFloorRowsTimed,
    kReferenceTimed,
    kGrayviewReader,
    kGtk3,
    kFltk,
    kSdl2,
    kSdl2Software
  };
  Program programs[] = {Make("grayview", {grayview}, true, nullptr),
                        Make("floor", {GV_FLOOR}, true, nullptr),
                        Make("Xft ref.", {GV_XFT_REFERENCE}, false, nullptr),
                        Make("feh", {GV_FEH, "--geometry", "618x348+301+225", photo}, false, nullptr),
                        Make("grayview (timed)", {GV_PROGRAM_PHASES}, true, nullptr),
                        Make("floor (timed)", {GV_FLOOR_PHASES}, true, nullptr),
                        Make("floor, 24-bit rows (timed)", {GV_FLOOR_ROWS_PHASES}, true, nullptr),
                        Make("Xft ref. (timed)", {GV_XFT_REFERENCE_PHASES}, true, nullptr),
                        Make("grayview, reader on", {grayview}, false, &session),
                        Make("GTK 3", {GV_GTK3_PEER}, false, nullptr, {"GDK_BACKEND=x11"}),
                        Make("FLTK", {GV_FLTK_PEER}, false, nullptr),
                        Make("SDL2", {GV_SDL2_PEER}, false, nullptr),
                        Make("SDL2, software", {GV_SDL2_SOFTWARE_PEER}, false, nullptr)};
  WarmUp(observer, programs);
  for (int i = 0; i < runs; ++i)
    for (Program& p : programs) {
      const Outcome o = observer.Run(p, p.settled, p.account);
      p.millis.push_back(o.millis);
      p.peakKb.push_back(static_cast<double>(o.peakKb));
      Account(p, o);
    }
  for (const Program& p : programs) {
    std::printf(
        "%-19s start-up to first paint: median %.2f ms (min %.2f, max %.2f); peak RSS median %.0f kB\n",
        p.name.c_str(), Median(p.millis), *std::min_element(p.millis.begin(), p.millis.end()),
        *std::max_element(p.millis.begin(), p.millis.end()), Median(p.peakKb));
  }
  auto ms = [&](int p) { return Median(programs[p].millis); };
  auto mib = [&](int p) { return Median(programs[p].peakKb) / 1024; };
  const std::string n = " (median of " + std::to_string(runs) + ")";
  PrintRow("start-up to first paint, vs the floor" + n, ms(kGrayview), ms(kFloor), "ms", "<= 1.7",
           ms(kGrayview) <= 1.7 * ms(kFloor));
  PrintRow("peak resident memory, vs the floor", mib(kGrayview), mib(kFloor), "MiB", "<= 1.8",
           mib(kGrayview) <= 1.8 * mib(kFloor));
  PrintRow("start-up to first paint, vs the plain Xft reference", ms(kGrayview), ms(kReference), "ms", "",
           true);
  PrintRow("peak resident memory, vs the plain Xft reference", mib(kGrayview), mib(kReference), "MiB", "",
           true);
  PrintRow("start-up to first paint, vs feh" + n, ms(kGrayview), ms(kFeh), "ms", "<= 0.5",
           ms(kGrayview) <= 0.5 * ms(kFeh));
  PrintRow("peak resident memory, vs feh", mib(kGrayview), mib(kFeh), "MiB", "<= 0.5",
           mib(kGrayview) <= 0.5 * mib(kFeh));
  // The same window in the toolkits a developer would pick instead: ahead of each.
  for (const int peer : {kGtk3, kFltk, kSdl2, kSdl2Software}) {
    PrintRow("start-up to first paint, vs " + programs[peer].name + n, ms(kGrayview), ms(peer), "ms", "< 1",
             ms(kGrayview) < ms(peer));
    PrintRow("peak resident memory, vs " + programs[peer].name, mib(kGrayview), mib(peer), "MiB", "< 1",
             mib(kGrayview) < mib(peer));
  }
  // The cost of a screen reader, beside the same program with none in the same run.
  PrintRow("start-up to first paint, screen reader on, vs off" + n, ms(kGrayviewReader), ms(kGrayview), "ms",
           "", true);
  PrintRow("peak resident memory on the accessibility bus, screen reader on, vs off", mib(kGrayviewReader),
           mib(kGrayview), "MiB", "", true);

  std::printf("\nResident memory at the first paint, by mapping (medians):\n");
  PrintMappings("grayview", programs[kGrayview].mappings, "floor", programs[kFloor].mappings);

  const Program &gv = programs[kGrayviewTimed], &fl = programs[kFloorTimed],
                &rows = programs[kFloorRowsTimed], &ref = programs[kReferenceTimed];
  std::printf(
      "\nStart-up by stage, in the timed builds (medians; the marks cost their start-up %+.2f ms, "
      "%+.2f ms and %+.2f ms):\n",
      ms(kGrayviewTimed) - ms(kGrayview), ms(kFloorTimed) - ms(kFloor), ms(kReferenceTimed) - ms(kReference));
  const std::vector<Column> timed = {{"grayview", &gv.stages},
                                     {"floor", &fl.stages},
                                     {"floor, rows", &rows.stages},
                                     {"Xft ref.", &ref.stages}};
  PrintStages("stage of start-up (ms)", kStages, timed, "%.2f", true);
  std::printf(
      "\nThe photo's stage step by step (ms; \"floor, rows\" decodes into 24-bit rows as grayview):\n");
  PrintStages("step of the photo's stage (ms)", kPhotoSteps, timed, "%.3f", false);
  std::printf("\nWhat each stage sends to the X server (medians):\n");
  PrintStages("requests sent", std::vector(kStages.begin(), kStages.end() - 1),
              {{"grayview", &gv.requests}, {"floor", &fl.requests}, {"Xft ref.", &ref.requests}}, "%.0f",
              true);
  PrintStages("round trips made", std::vector(kStages.begin(), kStages.end() - 1),
              {{"grayview", &gv.trips}, {"floor", &fl.trips}, {"Xft ref.", &ref.trips}}, "%.0f", true);
  std::printf("\nWhat the first paint draws, until the window is on screen (medians):\n");
  PrintStages("request or pixels", kPaintKinds, {{"grayview", &gv.paint}}, "%.0f", false);

  // The three stages that are ours alone, beside their like in the same run.
  const double window = MedianOf(gv.stages, "window"), floorWindow = MedianOf(fl.stages, "window");
  PrintRow("window stage, vs the floor's (timed builds)", window, floorWindow, "ms", "<= +0.15 ms",
           window <= floorWindow + 0.15);
  const double decode = MedianOf(gv.stages, "decode"), rowsDecode = MedianOf(rows.stages, "photo");
  PrintRow("decode into 24-bit rows, vs the floor's into the same rows", decode, rowsDecode, "ms", "<= 1.1",
           decode <= 1.1 * rowsDecode);
  const double paint = MedianOf(gv.stages, "paint"), refPaint = MedianOf(ref.stages, "paint");
  PrintRow("first paint, vs the plain Xft reference's (timed builds)", paint, refPaint, "ms", "<= 1.3",
           paint <= 1.3 * refPaint);
  const double exe = MedianOf(programs[kGrayview].mappings, "executable"),
               floorExe = MedianOf(programs[kFloor].mappings, "executable");
  PrintRow("executable resident at the first paint, vs the floor's", exe, floorExe, "KiB", "<= 200 KiB",
           exe <= 200);
  // Not measured: an older build's figures (one run on two cores, medians of 20), which
  // scripts/bench prints apart from the table.
  std::printf(
      "older\tstart-up vs the floor, before the start-up's stages were cut: 6.02 ms against 2.55 (2.36)\n");
  std::printf("older\tpeak resident memory vs the floor, then: 6.33 MiB against 3.46 (1.83)\n");
  return 0;
}

}  // namespace
}  // namespace gvbench

int main(int argc, char** argv) {
  try {
    return gvbench::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
