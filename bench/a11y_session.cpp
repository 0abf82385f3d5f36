/*
 * Builds the private session in the constructor, where each step needs the one before: the bus
 * prints its address, the launcher is started with it, and the launcher's name must appear on the
 * bus before the status can be set and the accessibility bus's address asked for.
 * WaitForApplication then polls Registered, which uses the second connection to match the
 * registry's children to a process. The destructor drops both connections, ends the launcher
 * before the bus it depends on, and removes the directory.
 */
#include "bench/a11y_session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace gvbench {
namespace {

using namespace std::chrono_literals;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Takes ownership: the message is copied before the error is freed, and the caller's pointer must
// not be used afterwards.
std::string Consume(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return message;
}

// This process's environment with the entries of `over` (NAME=VALUE) put in place of their own;
// NAME alone removes it.
std::vector<std::string> EnvWith(const std::vector<std::string>& over) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // The name is compared together with its "=", so "DISPLAY" drops "DISPLAY=:0" but keeps
    // "DISPLAY_X=1". For a bare name find gives npos and substr takes the whole of it.
    for (const std::string& o : over)
      replaced = replaced || entry.starts_with(o.substr(0, o.find('=')) + "=");
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& o : over)
    if (o.find('=') != std::string::npos) env.push_back(o);
  return env;
}

// Starts args[0], which must be a path since posix_spawn does not search PATH. Standard output
// goes to out_fd, or to /dev/null when that is negative.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int out_fd) {
  // posix_spawn wants pointers to mutable strings, so they point into these copies, which must not
  // change or go away before the call.
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own: what it starts in turn (the launcher's bus) goes with it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 gives the child a group numbered by its own pid, which is why End can signal the
  // negated pid.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) Fail("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

// Asks the group to stop, gives its leader about two seconds (200 waits of 10 ms), then kills the
// group and reaps the leader.
void End(pid_t group) {
  // A pid still at -1 would be negated to 1 and signal process 1, and 0 would signal the
  // benchmark's own group.
  if (group <= 0) return;
  kill(-group, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    // Nonzero means the leader has been reaped or there is no such child; either way there is
    // nothing more to wait for.
    if (waitpid(group, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(10ms);
  }
  kill(-group, SIGKILL);
  waitpid(group, nullptr, 0);
}

// Blocks for up to 10000 ms. The caller owns the returned variant and must unref it; null means
// failure. A floating args is consumed by the call.
GVariant* Call(GDBusConnection* c, const char* dest, const char* path, const char* iface, const char* method,
               GVariant* args, const GVariantType* reply, GError** error) {
  return g_dbus_connection_call_sync(c, dest, path, iface, method, args, reply, G_DBUS_CALL_FLAGS_NONE, 10000,
                                     nullptr, error);
}

}  // namespace

A11ySession::A11ySession() {
  char tmpl[] = "/tmp/gv-bench-a11y-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) Fail("mkdtemp failed");
  dir_ = tmpl;

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) Fail("pipe failed");
  bus_ = Spawn({GV_DBUS_DAEMON, "--session", "--nofork", "--print-address=1"}, EnvWith({}), pipe_fds[1]);
  // Without this close the parent would itself hold the pipe open, and the read below would never
  // see end of file if the daemon died before printing.
  close(pipe_fds[1]);
  std::string address;
  char c = 0;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(pipe_fds[0]);
  if (address.empty()) Fail("the session bus did not start");

  env_ = {"DBUS_SESSION_BUS_ADDRESS=" + address, "XDG_RUNTIME_DIR=" + dir_.string()};
  // The launcher and the registry it starts are kept off any X display (an empty DISPLAY would
  // not do: the registry gives up on it): the programs find the bus through the session bus,
  // whichever display they are on. The launcher keeps the status in the user's settings: in
  // memory here, or the user's desktop would be left with assistive technology turned on.
  std::vector<std::string> launcher_env = env_;
  launcher_env.push_back("DISPLAY");
  launcher_env.push_back("GSETTINGS_BACKEND=memory");
  launcher_ = Spawn({GV_AT_SPI_BUS_LAUNCHER}, EnvWith(launcher_env), -1);

  GError* error = nullptr;
  session_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (session_ == nullptr) Fail("cannot connect to the session bus: " + Consume(error));

  // Up to 1000 tries 10 ms apart, so at least ten seconds before giving up. A failed call counts
  // as not owned yet.
  bool owned = false;
  for (int i = 0; i < 1000 && !owned; ++i) {
    GVariant* r = Call(session_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "NameHasOwner", g_variant_new("(s)", "org.a11y.Bus"), G_VARIANT_TYPE("(b)"), nullptr);
    gboolean has = FALSE;
    if (r != nullptr) {
      g_variant_get(r, "(b)", &has);
      g_variant_unref(r);
    }
    owned = has == TRUE;
    if (!owned) std::this_thread::sleep_for(10ms);
  }
  if (!owned) Fail("at-spi's bus launcher did not start");

  // GLib needs error to be null on entry. It still is, because each earlier call that could set it
  // threw on failure.
  for (const char* property : {"IsEnabled", "ScreenReaderEnabled"}) {
    GVariant* r = Call(session_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                       g_variant_new("(ssv)", "org.a11y.Status", property, g_variant_new_boolean(TRUE)),
                       nullptr, &error);
    if (r == nullptr) Fail(std::string("cannot set ") + property + ": " + Consume(error));
    g_variant_unref(r);
  }

  GVariant* r = Call(session_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                     G_VARIANT_TYPE("(s)"), &error);
  if (r == nullptr) Fail("no accessibility bus: " + Consume(error));
  const gchar* a11y_address = nullptr;
  g_variant_get(r, "(&s)", &a11y_address);
  a11y_ = g_dbus_connection_new_for_address_sync(
      a11y_address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // a11y_address is borrowed from r by "&s", so r is released only once the connection has been
  // attempted.
  g_variant_unref(r);
  if (a11y_ == nullptr) Fail("cannot connect to the accessibility bus: " + Consume(error));
}

A11ySession::~A11ySession() {
  if (a11y_ != nullptr) g_object_unref(a11y_);
  if (session_ != nullptr) g_object_unref(session_);
  End(launcher_);
  End(bus_);
  // With an error_code a failed removal is ignored instead of thrown out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Looks up the process behind each child's bus name and compares it with pid. A failed query gives
// false, so the caller simply tries again.
bool A11ySession::Registered(pid_t pid) {
  GVariant* r = Call(a11y_, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                     "org.a11y.atspi.Accessible", "GetChildren", nullptr, G_VARIANT_TYPE("(a(so))"), nullptr);
  if (r == nullptr) return false;
  bool found = false;
  GVariantIter* children = nullptr;
  g_variant_get(r, "(a(so))", &children);
  const gchar* name = nullptr;
  const gchar* path = nullptr;
  while (!found && g_variant_iter_next(children, "(&s&o)", &name, &path)) {
    GVariant* p =
        Call(a11y_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"), nullptr);
    // The child may have left the bus since the list was fetched; it is passed over and the search
    // goes on.
    if (p == nullptr) continue;
    guint32 owner = 0;
    g_variant_get(p, "(u)", &owner);
    g_variant_unref(p);
    found = static_cast<pid_t>(owner) == pid;
  }
  g_variant_iter_free(children);
  g_variant_unref(r);
  return found;
}

// Checks before looking at the clock, so even a zero timeout gets one try. It may overrun the
// timeout, since a check under way is not cut short.
bool A11ySession::WaitForApplication(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!Registered(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace gvbench
