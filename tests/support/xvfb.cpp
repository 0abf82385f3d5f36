#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace gvtest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// A file descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// An unlinked scratch file for the server's standard error: nothing is left behind, and what
// the server wrote can still be read back for an error message.
int ScratchFile() {
  std::string path = (std::filesystem::temp_directory_path() / "gv-xvfb-XXXXXX").string();
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) Fail(ErrnoText("cannot make a file for Xvfb's errors"));
  unlink(path.c_str());
  return fd;
}

// The last of what the server wrote to its standard error, for a message.
std::string Complaint(int fd) {
  std::string text;
  char buf[4096];
  off_t at = 0;
  for (ssize_t n; (n = pread(fd, buf, sizeof buf, at)) > 0; at += n) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty()) return "nothing on its standard error";
  // A fatal error comes last, after the usage text or the warnings that led to it.
  if (const std::size_t fatal = text.rfind("Fatal server error:"); fatal != std::string::npos) {
    text.erase(0, fatal);
  }
  constexpr std::size_t kMax = 2000;
  return text.size() > kMax ? "..." + text.substr(text.size() - kMax) : text;
}

// Waits up to timeout for the child to end and reaps it; false while it still runs.
bool Reap(pid_t pid, milliseconds timeout, int* status = nullptr) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    int s = 0;
    const pid_t r = waitpid(pid, &s, WNOHANG);
    if (r == pid) {
      if (status != nullptr) *status = s;
      return true;
    }
    if (r < 0 && errno != EINTR) return true;  // not our child: nothing left to reap
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

void Stop(pid_t pid) {
  if (Reap(pid, milliseconds(0))) return;
  kill(pid, SIGTERM);
  if (Reap(pid, milliseconds(2000))) return;
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// The line Xvfb writes to fd once it accepts connections: its display number. Empty when the
// server closed the pipe first (it has gone), with timed_out set when the time ran out first.
std::string ReadDisplayNumber(int fd, milliseconds timeout, bool& timed_out) {
  std::string line;
  timed_out = false;
  const auto end = Clock::now() + timeout;
  while (line.empty() || line.back() != '\n') {
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      return {};
    }
    char buf[32];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    line.append(buf, static_cast<std::size_t>(n));
  }
  line.pop_back();
  return line;
}

}  // namespace

Xvfb::Xvfb(const XvfbOptions& options) {
  // The pipe's write end, which alone the server inherits, is where it tells its display.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) Fail(ErrnoText("pipe"));
  Fd reader(fds[0]);
  Fd writer(fds[1]);
  fcntl(writer.Get(), F_SETFD, 0);
  const Fd errors(ScratchFile());

  const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
                             std::to_string(options.depth);
  std::vector<std::string> args = {GV_XVFB,     "-displayfd", std::to_string(writer.Get()),
                                   "-screen",   "0",          screen,
                                   "-nolisten", "tcp",        "-noreset"};
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors.Get(), 2);
  const int rc = posix_spawn(&pid_, GV_XVFB, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  writer.Close();
  if (rc != 0) {
    pid_ = -1;
    Fail(std::string("cannot start " GV_XVFB ": ") + std::strerror(rc));
  }

  bool timed_out = false;
  const std::string number = ReadDisplayNumber(reader.Get(), options.timeout, timed_out);
  if (number.empty()) {
    int status = 0;
    const bool ended = !timed_out && Reap(pid_, milliseconds(1000), &status);
    if (!ended) Stop(pid_);
    pid_ = -1;
    const std::string why = ended       ? " (" + HowItEnded(status) + ")"
                            : timed_out ? " within " + std::to_string(options.timeout.count()) + " ms"
                                        : "";
    Fail("Xvfb did not start" + why + ": " + Complaint(errors.Get()));
  }
  name_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) Stop(pid_);
}

}  // namespace gvtest
