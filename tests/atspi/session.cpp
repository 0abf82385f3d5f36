/*
 * Starts the test program a second time inside a private D-Bus session and, in that inner run,
 * brings up the accessibility bus launcher and talks to it. An environment marker tells the two
 * runs apart: RunInOwnSession sets it for the child, and both it and SessionHome check it.
 * A11yBus's constructor returns only once org.a11y.Bus has an owner, since SetStatus and Address
 * send their calls to that name. Bus errors are thrown as exceptions, while a session that cannot
 * be spawned or dies by a signal is printed and becomes exit code 1.
 */
#include "tests/atspi/session.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace gvtest {
namespace {

constexpr const char* kInside = "GV_ATSPI_SESSION";

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// What the user's own session would lend the tests: its buses, its display, its settings.
bool Inherited(const std::string& entry) {
  // Each name carries its equals sign, so only the whole variable matches: "DISPLAY=" does not
  // cover WAYLAND_DISPLAY, which needs its own entry. False drops the entry, true passes it on.
  for (const char* name :
       {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_BUS_ADDRESS=",
        "XDG_RUNTIME_DIR=", "HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
        "XDG_SESSION_TYPE=", "XDG_CURRENT_DESKTOP=", "GTK_MODULES=", "NO_AT_BRIDGE=", "XAUTHORITY="}) {
    if (entry.starts_with(name)) return false;
  }
  return true;
}

std::string Variant(bool value) { return value ? "true" : "false"; }

}  // namespace

int RunInOwnSession(int argc, char** argv) {
  // The marker means this is already the inner run; without this check each run would start
  // another.
  if (std::getenv(kInside) != nullptr) return -1;
  TempDir dir;
  const auto runtime = dir.Path() / "runtime";
  const auto home = dir.Path() / "home";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(home / ".local" / "share");
  chmod(runtime.c_str(), 0700);  // as a login gives it

  std::vector<std::string> env;
  // The old HOME and XDG entries are left out before the new ones are added, so that the child
  // does not find two values for one name.
  for (char** e = environ; *e != nullptr; ++e)
    if (Inherited(*e)) env.emplace_back(*e);
  env.push_back(std::string(kInside) + "=1");
  env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
  env.push_back("XDG_DATA_HOME=" + (home / ".local" / "share").string());
  env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {GV_DBUS_RUN_SESSION, "--", self};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // These pointers lead into the strings of args and env, so neither vector may change from here
  // until the spawn.
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
  if (const int rc = posix_spawn(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()); rc != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argp[0], std::strerror(rc));
    return 1;
  }
  int status = 0;
  // A signal may interrupt the wait, which is then repeated. Waiting here also keeps dir, and so
  // the session's home, in place until the session has ended.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "the session ended with signal %d\n", WTERMSIG(status));
  return 1;
}

std::filesystem::path SessionHome() {
  const char* home = std::getenv("HOME");
  // HOME alone proves nothing, as the outer run has the user's own; the marker shows that it was
  // replaced.
  if (home == nullptr || std::getenv(kInside) == nullptr) Fail("not inside the tests' own session");
  return home;
}

A11yBus::A11yBus() {
  GError* error = nullptr;
  session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (session_ == nullptr) {
    const std::string message = error->message;
    g_error_free(error);
    Fail("no session bus: " + message);
  }
  // Its own process group: the bus it starts goes with it. It keeps the status in the user's
  // settings: in memory here, so that nothing outlives the session.
  launcher_ = std::make_unique<Child>(Child::Options{.argv = {GV_AT_SPI_BUS_LAUNCHER},
                                                     .env = {"GSETTINGS_BACKEND=memory"},
                                                     .log_dir = dir_.Path(),
                                                     .name = "launcher",
                                                     .end_group = true});
  const bool owned = WaitUntil(
      [&] {
        // NameHasOwner only asks the bus daemon and does not activate the service. A failed call
        // counts as not yet owned and is tried again until the time is up.
        GVariant* reply = g_dbus_connection_call_sync(
            session_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", "org.a11y.Bus"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        gboolean has = FALSE;
        if (reply != nullptr) {
          g_variant_get(reply, "(b)", &has);
          g_variant_unref(reply);
        }
        return has == TRUE;
      },
      20000ms);
  if (!owned) Fail("the accessibility bus launcher did not start: " + Log());
}

A11yBus::~A11yBus() {
  launcher_.reset();
  if (session_ != nullptr) g_object_unref(session_);
}

void A11yBus::Enable(bool screen_reader) {
  SetStatus("IsEnabled", true);
  // Without screen_reader the second property is left as it was, not set to false.
  if (screen_reader) SetStatus("ScreenReaderEnabled", true);
}

void A11yBus::SetStatus(const char* property, bool value) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      session_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", property, g_variant_new_boolean(value ? TRUE : FALSE)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    const std::string message = error->message;
    g_error_free(error);
    Fail(std::string("cannot set ") + property + " to " + Variant(value) + ": " + message);
  }
  g_variant_unref(reply);
}

std::string A11yBus::Address() const {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(session_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  if (reply == nullptr) {
    const std::string message = error->message;
    g_error_free(error);
    Fail("no address of the accessibility bus: " + message);
  }
  const gchar* address = nullptr;
  // "&s" lends a pointer into reply, so the text is copied before reply is released.
  g_variant_get(reply, "(&s)", &address);
  std::string result = address;
  g_variant_unref(reply);
  return result;
}

std::string A11yBus::Log() const { return launcher_ ? launcher_->Stderr() : std::string(); }

}  // namespace gvtest
