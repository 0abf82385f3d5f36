// Wayland compositors as Debian packages them, each on its headless backend with its own
// Xwayland: the X server the program meets in a Wayland session. Each runs in a directory of
// its own (runtime directory, home, configuration) and ends with everything it started.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/window/harness.h"

namespace gvtest {

enum class CompositorKind { Mutter, Weston, Sway };
const char* CompositorName(CompositorKind k);
inline void PrintTo(CompositorKind k, std::ostream* os) { *os << CompositorName(k); }

class Compositor {
 public:
  // Starts it and waits until its X server takes connections; throws if it does not.
  explicit Compositor(CompositorKind kind);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  CompositorKind Kind() const { return kind_; }
  const std::shared_ptr<XServer>& X() const { return x_; }
  // What the compositor shows on its output, where it can say (weston, through its debugging
  // protocol); nothing elsewhere.
  std::optional<Picture> Screenshot() const;
  std::string Log() const;

 private:
  void StartMutter();
  void StartWeston();
  void StartSway();
  // Waits for the compositor's log to name its X display (the text after `marker`).
  std::string DisplayFromLog(const std::string& marker) const;

  CompositorKind kind_;
  TempDir dir_;
  std::filesystem::path runtime_;  // XDG_RUNTIME_DIR
  std::filesystem::path log_;
  std::unique_ptr<Child> process_;
  std::shared_ptr<XServer> x_;
};

}  // namespace gvtest
