// The status client: a connection of its own to the session bus, speaking just enough of the
// D-Bus wire protocol to ask two properties and hear of their changes. No library is loaded for
// it, so a program no one listens to pays only for a socket.
#include "platform/backends/atspi/status.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/atspi/dbuswire.h"

namespace gv::atspi {

namespace {

constexpr std::string_view kBusName = "org.a11y.Bus";
constexpr std::string_view kBusPath = "/org/a11y/bus";
constexpr std::string_view kStatus = "org.a11y.Status";
constexpr std::string_view kProperties = "org.freedesktop.DBus.Properties";
constexpr std::string_view kDBus = "org.freedesktop.DBus";
// Any peer on the bus may send us a message; the ones we want are small. A longer one is let
// pass unread as it comes, so that what we keep stays small whatever is sent.
constexpr std::size_t kMaxKept = 64 * 1024;
// A unix socket connected to one entry of a bus address; -1 for any other transport or a
// failure.
int ConnectEntry(std::string_view entry) {
  const std::optional<UnixAddress> parsed = ParseUnixAddress(entry);
  if (!parsed) return -1;
  const std::string& path = parsed->path;
  const bool abstract = parsed->abstract;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The session bus's address: the one the session publishes, else its socket in the user's
// runtime directory. Entries that would start a bus ("autolaunch:") are never tried: a program
// no one listens to must not start one.
std::vector<std::string> SessionBusEntries() {
  if (const char* published = std::getenv("DBUS_SESSION_BUS_ADDRESS"); published && *published)
    return AddressEntries(published);
  std::vector<std::string> entries;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return entries;
  const std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
    entries.push_back("unix:path=" + EscapeAddressValue(path));
  return entries;
}

}  // namespace

struct StatusWatch::Impl {
  int fd = -1;
  bool authenticated = false;  // the bus has accepted us; messages flow
  std::uint32_t serial = 0;
  std::uint32_t pending = 0;  // the serial of the question not yet answered; 0 if none
  std::string input;          // bytes read and not yet taken
  std::size_t passing = 0;    // bytes still to come of a message too long to keep
  std::string output;         // bytes not yet written
  bool enabled = false, screenReader = false;
  // The unique name of the accessibility bus's owner, as the last answer or change of owner
  // told it; empty while none is known. Any peer may send us a signal: only the owner's count.
  std::string owner;

  ~Impl() { Close(); }

  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
    authenticated = false;
    pending = 0;
    passing = 0;
    owner.clear();
    input.clear();
    output.clear();
  }

  // Writes what the socket takes now; the rest waits for it to take more.
  void Flush() {
    while (fd >= 0 && !output.empty()) {
      const ssize_t n = send(fd, output.data(), output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        output.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        return;
      } else {
        Close();
      }
    }
  }

  void Send(const std::string& message) {
    output += message;
    Flush();
  }

  // The bus has accepted us: the messages begin, with Hello first, as the bus wants.
  void Begin() {
    authenticated = true;
    const auto bus = [](std::string member, std::vector<std::string> args) {
      return WireCall{.destination = std::string(kDBus),
                      .path = "/org/freedesktop/DBus",
                      .interface = std::string(kDBus),
                      .member = std::move(member),
                      .args = std::move(args),
                      .autoStart = true,
                      .replyWanted = false};
    };
    std::string messages = "BEGIN\r\n";
    messages += MarshalCall(bus("Hello", {}), ++serial);
    messages += MarshalCall(bus("AddMatch", {"type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
                                             "interface='org.freedesktop.DBus.Properties',"
                                             "member='PropertiesChanged',arg0='org.a11y.Status'"}),
                            ++serial);
    messages += MarshalCall(bus("AddMatch", {"type='signal',sender='org.freedesktop.DBus',"
                                             "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                                             "arg0='org.a11y.Bus'"}),
                            ++serial);
    Send(messages);
    Ask();
  }

  // Asks for the two properties; the answer comes to Read. If the accessibility bus does not
  // run, the answer is no: asking must not start it.
  void Ask() {
    WireCall call{.destination = std::string(kBusName),
                  .path = std::string(kBusPath),
                  .interface = std::string(kProperties),
                  .member = "GetAll",
                  .args = {std::string(kStatus)},
                  .autoStart = false,
                  .replyWanted = true};
    pending = ++serial;
    Send(MarshalCall(call, pending));
  }

  // Takes what has been read: the handshake's answer, then whole messages.
  void Take() {
    if (!authenticated) {
      const std::size_t end = input.find("\r\n");
      if (end == std::string::npos) {
        if (input.size() > 4096) Close();
        return;
      }
      const bool accepted = input.starts_with("OK ");
      input.erase(0, end + 2);
      if (!accepted) {
        Close();
        return;
      }
      Begin();
    }
    while (fd >= 0) {
      if (passing > 0) {
        const std::size_t n = std::min(passing, input.size());
        input.erase(0, n);
        passing -= n;
        if (passing > 0) return;
      }
      WireMessage message;
      const WireParse parsed = ParseMessage(input, message);
      if (parsed.status == WireParse::Incomplete) {
        if (parsed.length > kMaxKept) passing = parsed.length;
        if (passing == 0) return;
        continue;
      }
      if (parsed.status == WireParse::Bad) {
        Close();
        return;
      }
      input.erase(0, parsed.length);
      Handle(message);
    }
  }

  void Handle(const WireMessage& m) {
    if ((m.type == WireType::Return || m.type == WireType::Error) && pending != 0 &&
        m.replySerial == pending) {
      pending = 0;
      enabled = screenReader = false;  // an error: no accessibility bus runs
      owner = m.type == WireType::Return ? m.sender : std::string();
      if (m.type == WireType::Return) TakeProperties(m.body.properties);
    } else if (m.type == WireType::Signal && m.interface == kProperties && m.member == "PropertiesChanged") {
      // A change the owner made before it answered is in its answer.
      if (owner.empty() || m.sender != owner) return;
      if (m.body.strings.empty() || m.body.strings[0] != kStatus) return;
      TakeProperties(m.body.properties);
      if (!m.body.invalidated.empty()) Ask();
    } else if (m.type == WireType::Signal && m.interface == kDBus && m.member == "NameOwnerChanged") {
      if (m.sender != kDBus || m.body.strings.size() != 3 || m.body.strings[0] != kBusName) return;
      owner = m.body.strings[2];
      if (owner.empty())
        enabled = screenReader = false;
      else
        Ask();
    }
  }

  void TakeProperties(const std::vector<std::pair<std::string, bool>>& properties) {
    for (const auto& [name, value] : properties) {
      if (name == "IsEnabled") enabled = value;
      if (name == "ScreenReaderEnabled") screenReader = value;
    }
  }
};

StatusWatch::StatusWatch() : impl_(std::make_unique<Impl>()) {}
StatusWatch::~StatusWatch() = default;

bool StatusWatch::Start() {
  Impl& s = *impl_;
  for (const std::string& entry : SessionBusEntries()) {
    if (entry.starts_with("autolaunch:")) continue;
    s.fd = ConnectEntry(entry);
    if (s.fd >= 0) break;
  }
  if (s.fd < 0) return false;
  // The handshake: who we are (the kernel tells the bus our uid, which we name). Nothing
  // waits for the answer: it comes to Read, as everything after it does.
  s.Send(std::string(1, '\0') + "AUTH EXTERNAL " + HexOf(std::to_string(getuid())) + "\r\n");
  return s.fd >= 0;
}

int StatusWatch::Fd() const { return impl_->fd; }

short StatusWatch::Events() const {
  return static_cast<short>(POLLIN | (impl_->output.empty() ? 0 : POLLOUT));
}

void StatusWatch::Read() {
  Impl& s = *impl_;
  s.Flush();
  if (s.fd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      // Taken as it comes, so that what waits stays within one message we keep.
      s.input.append(buffer, static_cast<std::size_t>(n));
      s.Take();
      if (s.fd < 0) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    s.Close();  // the bus has gone
    return;
  }
}

bool StatusWatch::On() const { return impl_->enabled || impl_->screenReader; }

bool StatusWatch::Answered() const { return impl_->fd >= 0 && impl_->authenticated && impl_->pending == 0; }

}  // namespace gv::atspi
