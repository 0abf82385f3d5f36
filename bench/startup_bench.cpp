// Start-up beside feh: from exec to the first complete paint of the window, and the peak
// resident memory up to then, for grayview and for feh showing the same JPEG on the same Xvfb.
//
// The first paint is seen from the server's side: a damage object on the root window wakes
// us whenever anything is drawn, and we then read back, through shared memory, the tiles of
// the new window that were drawn on and compare them with what the window shows once it has
// settled (taken from a warm-up run of each program). The moment every tile matches is the
// moment the whole window is on screen. Runs of the two programs alternate; the figures are
// medians. Peak memory is the program's VmHWM at that moment.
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
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
  std::vector<char> settled;  // the window's pixels once it has settled
  std::vector<double> millis;
  std::vector<double> peakKb;
};

struct Outcome {
  double millis = 0;
  long peakKb = 0;
  std::vector<char> pixels;  // the window as it last was
};

long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class Observer {
 public:
  explicit Observer(const std::string& display) : display_(display) {
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) throw std::runtime_error("cannot open " + display);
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
  // its window to stop changing instead and returns what it shows.
  Outcome Run(const std::vector<std::string>& args, const std::vector<char>& settled) {
    Quiesce();
    std::vector<std::string> env_strings = {"DISPLAY=" + display_};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_strings.emplace_back(*e);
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
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));

    Outcome out;
    std::optional<Tiles> tiles;
    auto lastChange = Clock::now();
    for (;;) {
      const auto now = Clock::now();
      if (now - start > kRunTimeout) {
        Stop(pid);
        throw std::runtime_error(args[0] + ": its window did not finish painting in time");
      }
      if (settled.empty() && tiles && now - lastChange > kSettled) {
        out.pixels = Grab(tiles->window, {0, 0, tiles->width, tiles->height}).bytes;
        break;
      }
      if (!XPending(dpy_)) {
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        poll(&p, 1, 20);
        continue;
      }
      // Everything drawn since we last looked, as one rectangle in the window.
      Box damaged;
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == MapNotify && !tiles && !ev.xmap.override_redirect) {
          tiles.emplace(Tiles::Of(dpy_, ev.xmap.window));
          damaged = damaged.Union({0, 0, tiles->width, tiles->height});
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
        break;
      }
    }
    out.peakKb = PeakResidentKb(pid);
    Stop(pid);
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

    static Tiles Of(Display* dpy, Window w) {
      Window root, child;
      int x, y;
      unsigned width, height, border, depth;
      XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth);
      XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child);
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
    if (got)
      p.bytes.assign(image->data, image->data + static_cast<std::size_t>(p.stride) *
                                                    static_cast<std::size_t>(box.bottom - box.top));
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

int Main(int argc, char** argv) {
  if (argc != 1 && argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s [RUNS [GRAYVIEW PHOTO.jpg]]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string grayview = argc > 3 ? argv[2] : GV_PROGRAM;
  const std::string photo = argc > 3 ? argv[3] : GV_PHOTO_JPG;
  gvtest::Xvfb server;
  Observer observer(server.DisplayName());
  Program programs[] = {{"grayview", {grayview}, {}, {}, {}}, {"feh", {GV_FEH, photo}, {}, {}, {}}};
  for (Program& p : programs) {
    // Warm-up: the window as it settles, and caches as the timed runs find them.
    p.settled = observer.Run(p.argv, {}).pixels;
    if (p.settled.empty()) throw std::runtime_error(p.name + " showed no window");
    observer.Run(p.argv, p.settled);
  }
  for (int i = 0; i < runs; ++i)
    for (Program& p : programs) {
      const Outcome o = observer.Run(p.argv, p.settled);
      p.millis.push_back(o.millis);
      p.peakKb.push_back(static_cast<double>(o.peakKb));
    }
  for (const Program& p : programs) {
    std::printf(
        "%-9s start-up to first paint: median %.2f ms (min %.2f, max %.2f); peak RSS median %.0f kB\n",
        p.name.c_str(), Median(p.millis), *std::min_element(p.millis.begin(), p.millis.end()),
        *std::max_element(p.millis.begin(), p.millis.end()), Median(p.peakKb));
  }
  const double ms = Median(programs[0].millis), fehMs = Median(programs[1].millis);
  const double kb = Median(programs[0].peakKb), fehKb = Median(programs[1].peakKb);
  PrintRow("start-up to first paint, vs feh (median of " + std::to_string(runs) + ")", ms, fehMs, "ms",
           "<= 0.5", ms <= 0.5 * fehMs);
  PrintRow("peak resident memory, vs feh", kb / 1024, fehKb / 1024, "MiB", "<= 0.5", kb <= 0.5 * fehKb);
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
