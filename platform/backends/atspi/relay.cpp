// The relay: started by a fork of the program (twice, so that it is nobody's child to reap and
// leaves no zombie behind), it keeps only its three sockets and passes bytes between the bridge
// and the bus. It ends when its control socket closes before the join was confirmed, when the
// join runs out of time, and when either side goes; the program's end closes both the control
// socket and the bridge's side, so the relay never outlives it.
#include "platform/backends/atspi/relay.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <string>

#include "platform/backends/atspi/dbuswire.h"
#include "platform/backends/atspi/status.h"

namespace gv::atspi {

namespace {

using Clock = Relay::Clock;

// What the program and the relay say on the control socket, one byte each.
constexpr char kJoined = 'J';  // program: the bridge has joined
constexpr char kAside = 'A';   // relay: standing aside, the connection is the bridge's
constexpr char kCut = 'C';     // relay: the join ran out of time, the bridge's side is cut

// What waits to go one way at most; the relay reads no more from that side until it has gone.
constexpr std::size_t kBuffer = 64 * 1024;

// How long the program waits for the relay's answer to its confirmation: the relay answers at
// once, so only one that is stopped or gone makes it wait this long, and is then given up.
constexpr int kAnswerMs = 1000;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Closes every descriptor but the relay's own three and standard error (where a sanitizer of a
// test build reports): the X connection above all, which must close when the program's does.
void KeepOnly(int a, int b, int c) {
  int keep[] = {2, a, b, c};
  std::sort(std::begin(keep), std::end(keep));
  unsigned from = 0;
  for (const int fd : keep) {
    if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range(from, UINT_MAX, 0);
}

// Whether the one who connected is the program itself, as the kernel saw it connect.
bool FromProgram(int fd, pid_t program) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid == program &&
         peer.uid == getuid();
}

// Moves what `from` has to give into `pending`, as far as it has room; false when `from` has
// gone.
bool Take(int from, std::string& pending) {
  char buffer[16384];
  while (pending.size() < kBuffer) {
    const ssize_t n = recv(from, buffer, std::min(sizeof buffer, kBuffer - pending.size()), MSG_DONTWAIT);
    if (n > 0) {
      pending.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && errno == EAGAIN;
    }
  }
  return true;
}

// Writes what `to` takes now of `pending`; false when `to` has gone.
bool Give(int to, std::string& pending) {
  while (!pending.empty()) {
    const ssize_t n = send(to, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      pending.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && errno == EAGAIN;
    }
  }
  return true;
}

[[noreturn]] void Serve(int listener, int control, int bus, pid_t program, Clock::time_point deadline) {
  KeepOnly(listener, control, bus);
  prctl(PR_SET_NAME, "grayview-relay");
  int bridge = -1;
  bool joined = false;
  std::string toBus, toBridge;
  for (;;) {
    pollfd fds[3] = {{control, POLLIN, 0}, {-1, 0, 0}, {bus, 0, 0}};
    if (bridge < 0) {
      fds[1] = {listener, POLLIN, 0};
    } else {
      fds[1] = {bridge,
                static_cast<short>((toBus.size() < kBuffer ? POLLIN : 0) | (toBridge.empty() ? 0 : POLLOUT)),
                0};
    }
    fds[2].events =
        static_cast<short>((toBridge.size() < kBuffer ? POLLIN : 0) | (toBus.empty() ? 0 : POLLOUT));
    int timeout = -1;
    if (!joined) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, INT_MAX));
    }
    if (poll(fds, 3, timeout) < 0 && errno != EINTR) _exit(1);

    // The program first: a join it confirmed before the deadline stands.
    if (control >= 0 && fds[0].revents != 0) {
      char said = 0;
      const ssize_t n = recv(control, &said, 1, MSG_DONTWAIT);
      if (n == 1 && said == kJoined && !joined) {
        joined = true;
        send(control, &kAside, 1, MSG_NOSIGNAL);
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        if (!joined) _exit(0);  // the program wants no relay any more, or has gone
        CloseFd(control);       // it has let go of a relay that stands aside
      }
    }
    if (!joined && Clock::now() >= deadline) {
      send(control, &kCut, 1, MSG_NOSIGNAL);
      _exit(0);  // and with the relay, the bridge's side of the connection and the bus's
    }

    if (bridge < 0) {
      if (fds[1].revents & POLLIN) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // Anyone may find an abstract socket: any other process that connects first is let go.
        if (fd >= 0 && FromProgram(fd, program)) {
          bridge = fd;
          CloseFd(listener);
        } else if (fd >= 0) {
          close(fd);
        }
      }
    } else {
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        // A side that has gone is gone even while what waits to go the other way keeps the relay
        // from reading it to its end; what it said last is passed on if it can be.
        if (!Take(bridge, toBus) || (fds[1].revents & (POLLHUP | POLLERR))) {
          Give(bus, toBus);
          _exit(0);
        }
      }
      if (!Give(bridge, toBridge)) _exit(0);
    }
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!Take(bus, toBridge) || (fds[2].revents & (POLLHUP | POLLERR))) {
        if (bridge >= 0) Give(bridge, toBridge);
        _exit(0);
      }
      if (bridge >= 0 && !Give(bridge, toBridge)) _exit(0);
    }
    if (!Give(bus, toBus)) _exit(0);
  }
}

}  // namespace

Relay::~Relay() { Close(); }

void Relay::Close() { CloseFd(control_); }

bool Relay::Start(std::string_view entry, Clock::time_point deadline) {
  Close();
  int bus = ConnectEntry(entry);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int pair[2] = {-1, -1};
  // Bound to no name: the kernel gives the socket an abstract name of its own, which no other
  // socket has.
  sockaddr_un name{};
  name.sun_family = AF_UNIX;
  socklen_t length = sizeof(sa_family_t);
  bool ready = bus >= 0 && listener >= 0 &&
               bind(listener, reinterpret_cast<const sockaddr*>(&name), length) == 0 &&
               listen(listener, 1) == 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0;
  length = sizeof name;
  ready = ready && getsockname(listener, reinterpret_cast<sockaddr*>(&name), &length) == 0 &&
          length > offsetof(sockaddr_un, sun_path) + 1 && name.sun_path[0] == '\0';
  if (ready) {
    const pid_t program = getpid();
    const pid_t middle = fork();
    if (middle == 0) {
      if (fork() == 0) Serve(listener, pair[1], bus, program, deadline);
      _exit(0);  // a relay that could not start: its sockets close with this process and ours
    }
    ready = middle > 0;
    int status = 0;
    while (middle > 0 && waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (ready) {
    const std::size_t size = length - offsetof(sockaddr_un, sun_path) - 1;
    address_ = "unix:abstract=" + EscapeAddressValue(std::string_view(name.sun_path + 1, size));
    control_ = pair[0];
    pair[0] = -1;
  }
  CloseFd(bus);
  CloseFd(listener);
  CloseFd(pair[0]);
  CloseFd(pair[1]);
  return ready;
}

bool Relay::Joined() {
  if (control_ < 0) return false;
  send(control_, &kJoined, 1, MSG_NOSIGNAL);
  pollfd fd{control_, POLLIN, 0};
  char said = 0;
  int ready = 0;
  while ((ready = poll(&fd, 1, kAnswerMs)) < 0 && errno == EINTR) {
  }
  const bool aside = ready > 0 && recv(control_, &said, 1, MSG_DONTWAIT) == 1 && said == kAside;
  Close();
  return aside;
}

}  // namespace gv::atspi
