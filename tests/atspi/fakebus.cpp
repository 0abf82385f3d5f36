// A bus of the tests' own, on a socket the test names, for what no real bus does: it answers
// the handshake or not, answers the messages or not, and floods its clients with signals.
//
//   gv_fake_bus SOCKET silent          takes connections and never says a word
//   gv_fake_bus SOCKET handshake       answers the handshake, then no message
//   gv_fake_bus SOCKET once            a bus that answers its first client's handshake and
//                                      Hello, and hangs up on every later client at once
//   gv_fake_bus SOCKET stall           the same, but takes every later client's connection and
//                                      never says a word on it
//   gv_fake_bus SOCKET nohello         the same, but answers every later client's handshake and
//                                      then no message
//   gv_fake_bus SOCKET trickle         the same, but answers every later client slowly: what it
//                                      has to say goes one byte a second
//   gv_fake_bus SOCKET session ADDRESS a session bus whose accessibility status is on and whose
//                                      GetAddress answers ADDRESS, or never when it is "-"
//   gv_fake_bus SOCKET flood SECONDS   a session bus whose status is off, which once it has
//                                      answered sends its client valid signals as fast as the
//                                      socket takes them, for SECONDS
//
// On standard output "listening" once it does, then one line for each thing that happened on a
// connection, after its number: "connected", "authenticated", each method call's member,
// "flooding" and "flood over", "hung up on", "gone".
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/atspi/dbuswire.h"
#include "tests/support/dbusbytes.h"

namespace {

using gv::atspi::ParseMessage;
using gv::atspi::WireMessage;
using gv::atspi::WireParse;
using gv::atspi::WireType;
using Clock = std::chrono::steady_clock;

enum class Mode { Silent, Handshake, Once, Stall, NoHello, Trickle, Session, Flood };

using Bytes = gvtest::DbusBytes;

struct Out {
  WireType type = WireType::Invalid;
  std::uint32_t replySerial = 0;  // a return's or an error's
  std::string sender = {}, destination = {};
  std::string path = {}, interface = {}, member = {}, error = {};  // a signal's; an error's name
  std::string signature = {}, body = {};
};

std::string Marshal(const Out& m, std::uint32_t serial) {
  Bytes fields;
  const auto field = [&fields](char code, char type) -> Bytes& {
    return fields.Pad(8).Byte(code).Sig(std::string_view(&type, 1));
  };
  if (!m.path.empty()) field(1, 'o').Str(m.path);
  if (!m.interface.empty()) field(2, 's').Str(m.interface);
  if (!m.member.empty()) field(3, 's').Str(m.member);
  if (!m.error.empty()) field(4, 's').Str(m.error);
  if (m.replySerial != 0) field(5, 'u').U32(m.replySerial);
  if (!m.destination.empty()) field(6, 's').Str(m.destination);
  field(7, 's').Str(m.sender);
  if (!m.signature.empty()) field(8, 'g').Sig(m.signature);
  Bytes message;
  message.Byte('l').Byte(static_cast<char>(m.type)).Byte(1).Byte(1);
  message.U32(static_cast<std::uint32_t>(m.body.size())).U32(serial);
  message.U32(static_cast<std::uint32_t>(fields.s.size()));
  message.s += fields.s;
  message.Pad(8);
  message.s += m.body;
  return message.s;
}

// The accessibility bus launcher's status as a GetAll answers it.
std::string Status(bool on) {
  Bytes entries;
  for (const char* name : {"IsEnabled", "ScreenReaderEnabled"})
    entries.Pad(8).Str(name).Sig("b").U32(on ? 1 : 0);
  Bytes body;
  body.U32(static_cast<std::uint32_t>(entries.s.size())).Pad(8);
  body.s += entries.s;
  return body.s;
}

struct Client {
  int fd = -1;
  int number = 0;
  bool authenticated = false, begun = false;
  std::string unique = {};  // the name Hello gave it
  std::string input = {}, output = {};
  std::uint32_t serial = 0;
  bool flooding = false;
  Clock::time_point floodEnd = {};
  std::string flood = {};  // signals, made once, sent round and round
  std::size_t floodAt = 0;
  Clock::time_point nextByte = {};  // when a trickle sends its next byte
};

struct Bus {
  Mode mode;
  // Whether the client is one of those after the first, which the modes that answer only the
  // first client (the check) treat otherwise.
  bool Later(const Client& c, Mode m) const { return mode == m && c.number > 1; }
  bool Trickled(const Client& c) const { return Later(c, Mode::Trickle); }

  std::string address;  // what GetAddress answers; "-": never
  std::chrono::seconds flood{0};
  int clients = 0;

  void Say(const Client& c, std::string_view what) {
    std::printf("%d %.*s\n", c.number, static_cast<int>(what.size()), what.data());
    std::fflush(stdout);
  }

  void Send(Client& c, Out m) {
    if (m.sender.empty()) m.sender = "org.freedesktop.DBus";
    c.output += Marshal(m, ++c.serial);
  }
  void Return(Client& c, const WireMessage& call, std::string signature = {}, std::string body = {},
              std::string sender = {}) {
    Send(c, {.type = WireType::Return,
             .replySerial = call.serial,
             .sender = std::move(sender),
             .destination = c.unique,
             .signature = std::move(signature),
             .body = std::move(body)});
  }

  // A signal the client listens to, from a peer that does not own what it speaks of, as any
  // peer on a real bus may send: about 200 bytes.
  std::string Signal(Client& c) {
    Bytes body;
    body.Str("org.a11y.Status");
    Bytes entries;
    entries.Pad(8).Str("IsEnabled").Sig("b").U32(0);
    body.U32(static_cast<std::uint32_t>(entries.s.size())).Pad(8);
    body.s += entries.s;
    body.U32(0);
    return Marshal({.type = WireType::Signal,
                    .sender = ":1.99",
                    .destination = c.unique,
                    .path = "/org/a11y/bus",
                    .interface = "org.freedesktop.DBus.Properties",
                    .member = "PropertiesChanged",
                    .signature = "sa{sv}as",
                    .body = body.s},
                   ++c.serial);
  }

  // The handshake's lines.
  void Handshake(Client& c) {
    if (!c.input.empty() && c.input[0] == '\0' && !c.authenticated) c.input.erase(0, 1);
    for (std::size_t end; !c.begun && (end = c.input.find("\r\n")) != std::string::npos;) {
      const std::string line = c.input.substr(0, end);
      c.input.erase(0, end + 2);
      if (line.starts_with("AUTH EXTERNAL")) {
        c.output += "OK 0123456789abcdef0123456789abcdef\r\n";
        c.authenticated = true;
        Say(c, "authenticated");
      } else if (line.starts_with("AUTH")) {
        c.output += "REJECTED EXTERNAL\r\n";
      } else if (line == "BEGIN" && c.authenticated) {
        c.begun = true;
      } else {
        c.output += "ERROR\r\n";  // no passing of descriptors, nor anything else
      }
    }
  }

  void Call(Client& c, const WireMessage& m) {
    Say(c, m.member);
    if (mode == Mode::Handshake || Later(c, Mode::NoHello)) return;
    if (m.member == "Hello") {
      c.unique = ":1." + std::to_string(c.number);
      Return(c, m, "s", Bytes{}.Str(c.unique).s);
    } else if (m.member == "AddMatch") {
      Return(c, m);
    } else if (m.member == "GetAll" && mode != Mode::Once) {
      Return(c, m, "a{sv}", Status(mode == Mode::Session), ":1.0");
      if (mode == Mode::Flood) {
        while (c.flood.size() < (1u << 20)) c.flood += Signal(c);
        c.flooding = true;
        c.floodEnd = Clock::now() + flood;
        Say(c, "flooding");
      }
    } else if (m.member == "GetAddress" && mode == Mode::Session) {
      if (address != "-") Return(c, m, "s", Bytes{}.Str(address).s, ":1.0");
    } else {
      Send(c, {.type = WireType::Error,
               .replySerial = m.serial,
               .destination = c.unique,
               .error = "org.freedesktop.DBus.Error.UnknownMethod"});
    }
  }

  // Reads what the client sent; false when it has gone.
  bool Read(Client& c) {
    char buffer[65536];
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    if (n < 0) return true;
    if (mode == Mode::Silent || Later(c, Mode::Stall)) return true;
    c.input.append(buffer, static_cast<std::size_t>(n));
    if (!c.begun) Handshake(c);
    while (c.begun) {
      WireMessage m;
      const WireParse p = ParseMessage(c.input, m);
      if (p.status == WireParse::Incomplete) break;
      if (p.status == WireParse::Bad) return false;
      c.input.erase(0, p.length);
      if (m.type == WireType::Call) Call(c, m);
    }
    return true;
  }

  // Writes what waits, and while flooding keeps the socket full; false when the client has
  // gone.
  bool Write(Client& c) {
    if (c.flooding && Clock::now() >= c.floodEnd) {
      c.flooding = false;
      Say(c, "flood over");
    }
    if (Trickled(c)) {
      const auto now = Clock::now();
      if (c.output.empty() || now < c.nextByte) return true;
      c.nextByte = now + std::chrono::seconds(1);
      const ssize_t n = send(c.fd, c.output.data(), 1, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n == 1) c.output.erase(0, 1);
      return n == 1 || (n < 0 && (errno == EAGAIN || errno == EINTR));
    }
    while (!c.output.empty()) {
      const ssize_t n = send(c.fd, c.output.data(), c.output.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      if (n <= 0) return false;
      c.output.erase(0, static_cast<std::size_t>(n));
    }
    // The same signals again and again: sending them costs the bus next to nothing, so the
    // socket stays full however fast the client reads.
    while (c.flooding) {
      const std::string_view rest = std::string_view(c.flood).substr(c.floodAt);
      const ssize_t n = send(c.fd, rest.data(), rest.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      if (n <= 0) return false;
      c.floodAt = (c.floodAt + static_cast<std::size_t>(n)) % c.flood.size();
    }
    return true;
  }
};

int Usage() {
  std::fprintf(stderr,
               "usage: gv_fake_bus SOCKET silent|handshake|once|stall|nohello|trickle|session ADDRESS|"
               "flood SECONDS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  signal(SIGPIPE, SIG_IGN);
  const std::string_view mode = argv[2];
  Bus bus{};
  if (mode == "silent") {
    bus.mode = Mode::Silent;
  } else if (mode == "handshake") {
    bus.mode = Mode::Handshake;
  } else if (mode == "once") {
    bus.mode = Mode::Once;
  } else if (mode == "stall") {
    bus.mode = Mode::Stall;
  } else if (mode == "nohello") {
    bus.mode = Mode::NoHello;
  } else if (mode == "trickle") {
    bus.mode = Mode::Trickle;
  } else if (mode == "session" && argc == 4) {
    bus.mode = Mode::Session;
    bus.address = argv[3];
  } else if (mode == "flood" && argc == 4) {
    bus.mode = Mode::Flood;
    bus.flood = std::chrono::seconds(std::atoi(argv[3]));
  } else {
    return Usage();
  }

  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(argv[1]) >= sizeof address.sun_path) return Usage();
  std::strcpy(address.sun_path, argv[1]);
  if (server < 0 || bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(server, 16) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);

  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> fds = {{server, POLLIN, 0}};
    // A trickle's next byte waits for the poll's time to run out, never for room to write.
    int timeout = 1000;
    for (const Client& c : clients) {
      const bool out = bus.Trickled(c) ? false : !c.output.empty() || c.flooding;
      fds.push_back({c.fd, static_cast<short>(POLLIN | (out ? POLLOUT : 0)), 0});
      if (bus.Trickled(c) && !c.output.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.nextByte - Clock::now());
        timeout = std::min(timeout, static_cast<int>(std::max<long long>(left.count(), 0)));
      }
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return 1;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      const short ready = fds[i + 1].revents;
      bool alive = true;
      if (ready & (POLLIN | POLLHUP | POLLERR)) alive = bus.Read(c);
      if (alive && (ready & POLLOUT || !c.output.empty())) alive = bus.Write(c);
      if (!alive) {
        bus.Say(c, "gone");
        close(c.fd);
        c.fd = -1;
      }
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      Client c{.fd = fd, .number = ++bus.clients};
      bus.Say(c, "connected");
      if (bus.mode == Mode::Once && c.number > 1) {
        bus.Say(c, "hung up on");
        close(fd);
        continue;
      }
      clients.push_back(std::move(c));
    }
  }
}
