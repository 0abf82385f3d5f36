#include "tests/window/compositor.h"

#include <X11/Xlib.h>
#include <grp.h>
#include <png.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <vector>

namespace gvtest {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) Fail("cannot write " + path.string());
}

// What a compositor may find in the environment of the one who runs the tests and take for its
// own session: another display to nest in, another session's bus.
const std::vector<std::string> kForeignSession = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                                                  "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_SOCKET"};

std::vector<std::string> SessionEnv(const std::filesystem::path& home, const std::filesystem::path& runtime) {
  std::vector<std::string> env = kForeignSession;
  for (const std::string& e : std::vector<std::string>{
           "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
           "XDG_CONFIG_HOME=" + (home / ".config").string(), "XDG_CACHE_HOME=" + (home / ".cache").string(),
           "XDG_DATA_HOME=" + (home / ".local/share").string(), "XDG_SESSION_TYPE=wayland"})
    env.push_back(e);
  return env;
}

// A PNG file as RGB.
std::optional<Picture> ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  Picture p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const png_byte* px =
          &bytes[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 3];
      p.At(x, y) = {px[0], px[1], px[2]};
    }
  return p;
}

// The unprivileged user a compositor that refuses root runs as.
struct User {
  uid_t uid;
  gid_t gid;
};

User Nobody() {
  const passwd* pw = getpwnam("nobody");
  if (pw == nullptr) Fail("no user \"nobody\" to run the compositor as");
  return {pw->pw_uid, pw->pw_gid};
}

// A directory the user owns, private to it.
void MakeOwnedDir(const std::filesystem::path& dir, const User& user) {
  std::filesystem::create_directories(dir);
  if (chown(dir.c_str(), user.uid, user.gid) != 0 || chmod(dir.c_str(), 0700) != 0)
    Fail("cannot hand " + dir.string() + " to the compositor's user");
}

// A session's home, and in it the runtime directory (XDG_RUNTIME_DIR), both private to user.
std::filesystem::path MakeSessionDirs(const std::filesystem::path& home, const User& user) {
  MakeOwnedDir(home, user);
  const auto runtime = home / "runtime";
  MakeOwnedDir(runtime, user);
  return runtime;
}

User Us() { return {getuid(), getgid()}; }

// Lets clients of this process's user connect to an X server that admits only the user who runs
// it: what `xhost +si:localuser:NAME` does, done as that user.
void AdmitUs(const std::string& display, const User& owner) {
  const passwd* us = getpwuid(getuid());
  if (us == nullptr) Fail("who are we?");
  const std::string name = us->pw_name;
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(owner.gid) != 0 || setuid(owner.uid) != 0) _exit(2);
    ::Display* dpy = nullptr;
    WaitUntil([&] { return (dpy = XOpenDisplay(display.c_str())) != nullptr; }, 20000ms);
    if (dpy == nullptr) _exit(3);
    char type[] = "localuser";
    std::string value = name;
    XServerInterpretedAddress si{static_cast<int>(sizeof type - 1), static_cast<int>(value.size()), type,
                                 value.data()};
    XHostAddress host{FamilyServerInterpreted, static_cast<int>(sizeof si), reinterpret_cast<char*>(&si)};
    XAddHost(dpy, &host);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("cannot let us into the compositor's X server (" + std::to_string(status) + ")");
}

}  // namespace

const char* CompositorName(CompositorKind k) {
  switch (k) {
    case CompositorKind::Mutter:
      return "Mutter";
    case CompositorKind::Weston:
      return "Weston";
    case CompositorKind::Sway:
      return "Sway";
  }
  return "?";
}

Compositor::Compositor(CompositorKind kind) : kind_(kind) {
  switch (kind) {
    case CompositorKind::Mutter:
      StartMutter();
      break;
    case CompositorKind::Weston:
      StartWeston();
      break;
    case CompositorKind::Sway:
      StartSway();
      break;
  }
}

Compositor::~Compositor() {
  x_.reset();
  process_.reset();
}

std::string Compositor::Log() const { return ReadFile(log_) + (process_ ? process_->Stderr() : ""); }

std::string Compositor::DisplayFromLog(const std::string& marker) const {
  const std::regex pattern(marker + " (:[0-9]+)");
  std::smatch m;
  std::string log;
  const bool found = WaitUntil(
      [&] {
        log = Log();
        return std::regex_search(log, m, pattern);
      },
      20000ms);
  if (!found) Fail(std::string(CompositorName(kind_)) + " named no X display:\n" + log);
  return m[1].str();
}

void Compositor::StartMutter() {
  const auto home = dir_.Path() / "home";
  runtime_ = MakeSessionDirs(home, Us());
  log_ = dir_.Path() / "Mutter.err";
  // Its own session bus, as in a session of its own; it runs as root and takes XTest input.
  process_ = std::make_unique<Child>(
      Child::Options{.argv = {GV_DBUS_RUN_SESSION, "--", GV_MUTTER, "--headless", "--wayland",
                              "--virtual-monitor", "1280x1024", "--wayland-display=gv-mutter"},
                     .env = SessionEnv(home, runtime_),
                     .log_dir = dir_.Path(),
                     .name = "Mutter",
                     .end_group = true});
  const std::string display = DisplayFromLog("Using public X11 display");
  // Its X server admits those who hold the cookie it writes for the session.
  std::filesystem::path cookie;
  WaitUntil([&] {
    for (const auto& e : std::filesystem::directory_iterator(runtime_))
      if (e.path().filename().string().starts_with(".mutter-Xwaylandauth.")) cookie = e.path();
    return !cookie.empty();
  });
  if (cookie.empty()) Fail("mutter wrote no X authority file:\n" + Log());
  x_ = std::make_unique<XServer>(display, std::vector<std::string>{"XAUTHORITY=" + cookie.string()});
}

void Compositor::StartWeston() {
  const auto home = dir_.Path() / "home";
  runtime_ = MakeSessionDirs(home, Us());
  log_ = dir_.Path() / "weston.log";
  // A black desktop with no panel: a frame's shadow on black is black, so a screenshot shows
  // the frame itself, apart from the desktop.
  const auto ini = dir_.Path() / "weston.ini";
  WriteFile(ini, "[core]\nxwayland=true\n[shell]\nbackground-color=0xff000000\npanel-position=none\n");
  // Never idle: an idle weston stops painting its output, and a screenshot waits for a paint.
  process_ = std::make_unique<Child>(
      Child::Options{.argv = {GV_WESTON, "--backend=headless-backend.so", "--use-pixman", "--width=1280",
                              "--height=1024", "--idle-time=0", "--config=" + ini.string(), "--debug",
                              "--socket=gv-weston", "--log=" + log_.string()},
                     .env = SessionEnv(home, runtime_),
                     .log_dir = dir_.Path(),
                     .name = "Weston",
                     .end_group = true});
  x_ = std::make_unique<XServer>(DisplayFromLog("xserver listening on display"), std::vector<std::string>{});
}

void Compositor::StartSway() {
  // It refuses to run as root: run by root, it runs as nobody, in directories nobody owns.
  const bool root = geteuid() == 0;
  const User user = root ? Nobody() : Us();
  chmod(dir_.Path().c_str(), 0711);
  const auto home = dir_.Path() / "sway";
  runtime_ = MakeSessionDirs(home, user);
  const auto config = home / "config";
  WriteFile(config, "xwayland force\noutput HEADLESS-1 resolution 1280x1024\n");
  chmod(config.c_str(), 0644);
  log_ = dir_.Path() / "Sway.err";
  std::vector<std::string> env = SessionEnv(home, runtime_);
  for (const char* e : {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"})
    env.push_back(e);
  std::vector<std::string> argv = {GV_SWAY, "--verbose", "-c", config.string()};
  if (root)
    argv.insert(argv.begin(), {GV_SETPRIV, "--reuid=" + std::to_string(user.uid),
                               "--regid=" + std::to_string(user.gid), "--clear-groups"});
  process_ = std::make_unique<Child>(
      Child::Options{.argv = argv, .env = env, .log_dir = dir_.Path(), .name = "Sway", .end_group = true});
  const std::string display = DisplayFromLog("Starting Xwayland on");
  // Its X server admits only the user who runs it.
  if (root) AdmitUs(display, user);
  x_ = std::make_unique<XServer>(display, std::vector<std::string>{});
}

std::optional<Picture> Compositor::Screenshot() const {
  if (kind_ != CompositorKind::Weston) return std::nullopt;
  // The shooter writes wayland-screenshot-<time>.png where it runs.
  const auto shots = dir_.Path() / "shots";
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  Child shooter(Child::Options{
      .argv = {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", shots.string(), GV_WESTON_SCREENSHOOTER},
      .env = {"XDG_RUNTIME_DIR=" + runtime_.string(), "WAYLAND_DISPLAY=gv-weston"},
      .log_dir = dir_.Path(),
      .name = "screenshooter"});
  if (shooter.Wait(10000ms) != std::optional<int>(0)) return std::nullopt;
  for (const auto& e : std::filesystem::directory_iterator(shots))
    if (e.path().extension() == ".png") return ReadPng(e.path());
  return std::nullopt;
}

}  // namespace gvtest
