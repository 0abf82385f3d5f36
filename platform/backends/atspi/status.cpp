// The status client: a connection of its own to the session bus, speaking just enough of the
// D-Bus wire protocol to ask two properties, hear of their changes and ask where the
// accessibility bus is; and the check of that bus, over the same kind of connection. No library
// is loaded for either, so a program no one listens to pays only for a socket.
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

namespace {

constexpr std::string_view kBusName = "org.a11y.Bus";
constexpr std::string_view kBusPath = "/org/a11y/bus";
constexpr std::string_view kStatus = "org.a11y.Status";
constexpr std::string_view kProperties = "org.freedesktop.DBus.Properties";
constexpr std::string_view kDBus = "org.freedesktop.DBus";
// Any peer on the bus may send us a message; the ones we want are small. A longer one is let
// pass unread as it comes, so that what we keep stays small whatever is sent.
constexpr std::size_t kMaxKept = 64 * 1024;
// What one Read takes from the socket at most: a peer that keeps it full gets this much of the
// caller's time, then the caller's other work has its turn.
constexpr std::size_t kReadStep = 64 * 1024;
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

WireCall BusCall(std::string member, std::vector<std::string> args, bool replyWanted) {
  return WireCall{.destination = std::string(kDBus),
                  .path = "/org/freedesktop/DBus",
                  .interface = std::string(kDBus),
                  .member = std::move(member),
                  .args = std::move(args),
                  .autoStart = true,
                  .replyWanted = replyWanted};
}

// One connection to a bus, none of it waited for: the handshake (who we are: the kernel tells
// the bus our uid, which we name), then whole messages each way.
class Link {
 public:
  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  virtual ~Link() { Close(); }

  int Fd() const { return fd_; }
  short Events() const { return static_cast<short>(POLLIN | (output_.empty() ? 0 : POLLOUT)); }
  bool Authenticated() const { return authenticated_; }

  // Connects to the first entry that takes a connection and starts the handshake; the entry,
  // or nothing. Entries that would start a bus ("autolaunch:") are never tried.
  std::optional<std::string> Connect(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      if (entry.starts_with("autolaunch:")) continue;
      fd_ = ConnectEntry(entry);
      if (fd_ < 0) continue;
      Send(std::string(1, '\0') + "AUTH EXTERNAL " + HexOf(std::to_string(getuid())) + "\r\n");
      if (fd_ >= 0) return entry;
    }
    return std::nullopt;
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    authenticated_ = false;
    passing_ = 0;
    input_.clear();
    output_.clear();
  }

  void Send(const std::string& bytes) {
    output_ += bytes;
    Flush();
  }
  // Sends the call; gives its serial.
  std::uint32_t Call(const WireCall& call) {
    const std::uint32_t serial = ++serial_;
    Send(MarshalCall(call, serial));
    return serial;
  }

  // Writes what waits, and reads what has come, up to kReadStep bytes.
  void Read() {
    Flush();
    char buffer[4096];
    for (std::size_t taken = 0; fd_ >= 0 && taken < kReadStep;) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        // Taken as it comes, so that what waits stays within one message we keep.
        input_.append(buffer, static_cast<std::size_t>(n));
        taken += static_cast<std::size_t>(n);
        Take();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      Close();  // the bus has gone
    }
  }

 protected:
  // The bus has accepted us: BEGIN, then the messages, the first of them Hello, as buses want.
  virtual void Accepted() = 0;
  virtual void Handle(const WireMessage& message) = 0;

 private:
  // Writes what the socket takes now; the rest waits for it to take more.
  void Flush() {
    while (fd_ >= 0 && !output_.empty()) {
      const ssize_t n = send(fd_, output_.data(), output_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        output_.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        return;
      } else {
        Close();
      }
    }
  }

  // Takes what has been read: the handshake's answer, then whole messages.
  void Take() {
    if (!authenticated_) {
      const std::size_t end = input_.find("\r\n");
      if (end == std::string::npos) {
        if (input_.size() > 4096) Close();
        return;
      }
      const bool accepted = input_.starts_with("OK ");
      input_.erase(0, end + 2);
      if (!accepted) {
        Close();
        return;
      }
      authenticated_ = true;
      Accepted();
    }
    while (fd_ >= 0) {
      if (passing_ > 0) {
        const std::size_t n = std::min(passing_, input_.size());
        input_.erase(0, n);
        passing_ -= n;
        if (passing_ > 0) return;
      }
      WireMessage message;
      const WireParse parsed = ParseMessage(input_, message);
      if (parsed.status == WireParse::Incomplete) {
        if (parsed.length > kMaxKept) passing_ = parsed.length;
        if (passing_ == 0) return;
        continue;
      }
      if (parsed.status == WireParse::Bad) {
        Close();
        return;
      }
      input_.erase(0, parsed.length);
      Handle(message);
    }
  }

  int fd_ = -1;
  bool authenticated_ = false;  // the bus has accepted us; messages flow
  std::uint32_t serial_ = 0;
  std::string input_;        // bytes read and not yet taken
  std::size_t passing_ = 0;  // bytes still to come of a message too long to keep
  std::string output_;       // bytes not yet written
};

}  // namespace

struct StatusWatch::Impl final : Link {
  std::uint32_t pending = 0;  // the serial of the question not yet answered; 0 if none
  bool enabled = false, screenReader = false;
  // The unique name of the accessibility bus's owner, as the last answer or change of owner
  // told it; empty while none is known. Any peer may send us a signal: only the owner's count.
  std::string owner;
  // Where the accessibility bus is: wanted, asked (the question's serial), answered.
  bool addressWanted = false, addressAnswered = false;
  std::uint32_t addressPending = 0;
  std::string address;

  ~Impl() override = default;

  void Accepted() override {
    Send("BEGIN\r\n");
    Call(BusCall("Hello", {}, false));
    Call(BusCall(
        "AddMatch",
        {"type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
         "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='org.a11y.Status'"},
        false));
    Call(BusCall("AddMatch",
                 {"type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                  "member='NameOwnerChanged',arg0='org.a11y.Bus'"},
                 false));
    Ask();
    if (addressWanted) AskAddress();
  }

  // Asks for the two properties; the answer comes to Read. If the accessibility bus does not
  // run, the answer is no: asking must not start it.
  void Ask() {
    pending = Call({.destination = std::string(kBusName),
                    .path = std::string(kBusPath),
                    .interface = std::string(kProperties),
                    .member = "GetAll",
                    .args = {std::string(kStatus)},
                    .autoStart = false,
                    .replyWanted = true});
  }

  // Asks where the accessibility bus is: whoever wants it asked for it, so this may start it.
  void AskAddress() {
    addressPending = Call({.destination = std::string(kBusName),
                           .path = std::string(kBusPath),
                           .interface = std::string(kBusName),
                           .member = "GetAddress",
                           .args = {},
                           .autoStart = true,
                           .replyWanted = true});
  }

  void Handle(const WireMessage& m) override {
    const bool reply = m.type == WireType::Return || m.type == WireType::Error;
    if (reply && addressPending != 0 && m.replySerial == addressPending) {
      addressPending = 0;
      addressAnswered = true;
      address = m.type == WireType::Return && m.signature == "s" ? m.body.strings[0] : std::string();
    } else if (reply && pending != 0 && m.replySerial == pending) {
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

bool StatusWatch::Start() { return impl_->Connect(SessionBusEntries()).has_value(); }

int StatusWatch::Fd() const { return impl_->Fd(); }

short StatusWatch::Events() const { return impl_->Events(); }

void StatusWatch::Read() { impl_->Read(); }

bool StatusWatch::On() const { return impl_->enabled || impl_->screenReader; }

bool StatusWatch::Answered() const {
  return impl_->Fd() >= 0 && impl_->Authenticated() && impl_->pending == 0;
}

void StatusWatch::AskAddress() {
  Impl& s = *impl_;
  if (s.addressWanted) return;
  s.addressWanted = true;
  if (s.Authenticated()) s.AskAddress();
}

bool StatusWatch::AddressAnswered() const { return impl_->addressAnswered; }

const std::string& StatusWatch::Address() const { return impl_->address; }

struct BusCheck::Impl final : Link {
  Step step = Step::Handshake;
  std::uint32_t hello = 0;
  std::string entry;

  ~Impl() override = default;

  void Accepted() override {
    step = Step::Hello;
    Send("BEGIN\r\n");
    hello = Call(BusCall("Hello", {}, true));
  }

  void Handle(const WireMessage& m) override {
    if ((m.type != WireType::Return && m.type != WireType::Error) || m.replySerial != hello) return;
    step = m.type == WireType::Return ? Step::Answered : Step::Failed;
    Close();  // all it was for
  }
};

BusCheck::BusCheck(std::string_view address) : impl_(std::make_unique<Impl>()) {
  if (std::optional<std::string> entry = impl_->Connect(AddressEntries(address)))
    impl_->entry = std::move(*entry);
}

BusCheck::~BusCheck() = default;

int BusCheck::Fd() const { return impl_->Fd(); }

short BusCheck::Events() const { return impl_->Events(); }

void BusCheck::Read() { impl_->Read(); }

BusCheck::Step BusCheck::Now() const {
  if (impl_->step == Step::Answered || impl_->Fd() >= 0) return impl_->step;
  return Step::Failed;
}

const std::string& BusCheck::Entry() const { return impl_->entry; }

}  // namespace gv::atspi
