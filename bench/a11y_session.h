// A session bus of the benchmark's own with assistive technology turned on, as a desktop has it
// when the user runs a screen reader: a private dbus-daemon, at-spi's bus launcher on it, and
// the session's status (org.a11y.Status) with IsEnabled and ScreenReaderEnabled true.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace gvbench {

class A11ySession {
 public:
  // Throws std::runtime_error when the bus or the launcher cannot be started.
  A11ySession();
  ~A11ySession();
  A11ySession(const A11ySession&) = delete;
  A11ySession& operator=(const A11ySession&) = delete;

  // What a program started in the session has in its environment besides.
  const std::vector<std::string>& Env() const { return env_; }
  // Waits until the process pid has joined the accessibility bus (its application is among
  // the registry's children); false if it has not within timeout.
  bool WaitForApplication(pid_t pid, std::chrono::milliseconds timeout);

 private:
  bool Registered(pid_t pid);

  std::filesystem::path dir_;
  pid_t bus_ = -1;
  pid_t launcher_ = -1;
  std::vector<std::string> env_;
  GDBusConnection* session_ = nullptr;
  GDBusConnection* a11y_ = nullptr;
};

}  // namespace gvbench
