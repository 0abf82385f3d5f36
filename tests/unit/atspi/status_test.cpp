// The accessibility status client against a real session bus (the test runs inside
// dbus-run-session) and the real accessibility bus launcher, which the bus starts when
// dbus-send sets a property; and the wire format's reader on messages cut short or malformed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/backends/atspi/dbuswire.h"
#include "platform/backends/atspi/status.h"

namespace gv::atspi {
namespace {

// Reads what the bus sends until the watch has its answer and says `on`, or gives up after a
// generous while.
bool WaitUntil(StatusWatch& watch, bool on) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (watch.Fd() < 0) return false;
    if (watch.Answered() && watch.On() == on) return true;
    pollfd p{watch.Fd(), watch.Events(), 0};
    if (poll(&p, 1, 100) > 0) watch.Read();
  }
  return false;
}

// Whether the accessibility bus runs: its name owned, not only one the bus could start.
bool AccessibilityBusRuns() {
  std::FILE* pipe = popen(
      "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus",
      "r");
  if (!pipe) return false;
  std::string reply;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;) reply.append(buffer, n);
  pclose(pipe);
  return reply.find("boolean true") != std::string::npos;
}

// Sets a property of the accessibility bus, which starts it if need be.
int SetStatus(const char* property, bool value) {
  const std::string command =
      std::string(
          "dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus "
          "org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:") +
      property + " variant:boolean:" + (value ? "true" : "false") + " >/dev/null";
  return std::system(command.c_str());
}

// Bytes of a message as the bus would send them, little-endian, aligned from their start.
struct Bytes {
  std::string s;
  Bytes& Pad(std::size_t to) {
    while (s.size() % to != 0) s += '\0';
    return *this;
  }
  Bytes& U32(std::uint32_t v) {
    Pad(4);
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    return *this;
  }
  Bytes& Str(std::string_view v) {
    U32(static_cast<std::uint32_t>(v.size()));
    s += v;
    s += '\0';
    return *this;
  }
  Bytes& Sig(std::string_view v) {
    s += static_cast<char>(v.size());
    s += v;
    s += '\0';
    return *this;
  }
  Bytes& Raw(std::string_view v) {
    s += v;
    return *this;
  }
};

// An a{sv} entry of one boolean, at an offset that is a multiple of 8.
std::string BoolEntry(std::string_view name, std::uint32_t value) {
  return Bytes{}.Str(name).Sig("b").U32(value).s;
}

// A message as the bus passes it on from `sender`: a method return answering `replySerial`, or
// when that is 0 a signal of `interface` and `member`; with the given body.
std::string Message(std::string_view sender, std::uint32_t replySerial, std::string_view interface,
                    std::string_view member, std::string_view signature, std::string_view body) {
  Bytes fields;
  const auto field = [&fields](char code, char type) -> Bytes& {
    return fields.Pad(8).Raw(std::string_view(&code, 1)).Sig(std::string_view(&type, 1));
  };
  if (replySerial != 0) {
    field(5, 'u').U32(replySerial);
  } else {
    field(1, 'o').Str("/org/a11y/bus");
    field(2, 's').Str(interface);
    field(3, 's').Str(member);
  }
  field(7, 's').Str(sender);
  if (!signature.empty()) field(8, 'g').Sig(signature);
  Bytes m;
  m.Raw(replySerial != 0 ? "l\x02\x01\x01" : "l\x04\x01\x01")
      .U32(static_cast<std::uint32_t>(body.size()))
      .U32(99);
  m.U32(static_cast<std::uint32_t>(fields.s.size())).Raw(fields.s).Pad(8).Raw(body);
  return m.s;
}

std::string Reply(std::uint32_t replySerial, std::string_view signature, std::string_view body) {
  return Message(":1.5", replySerial, "", "", signature, body);
}

// The body of a GetAll answer or of a PropertiesChanged signal's dictionary: IsEnabled alone.
std::string IsEnabled(bool on) { return Bytes{}.U32(24).Pad(8).Raw(BoolEntry("IsEnabled", on ? 1 : 0)).s; }

// A bus of the test's own on a socket, for what a real one would not send: it takes the
// client's handshake and messages, and sends what the test gives it, both ends' loops turning
// in turn so that neither waits on the other.
class FakeBus {
 public:
  FakeBus() {
    const char* published = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    saved_ = published ? published : "";
    EXPECT_NE(mkdtemp(dir_), nullptr);
    path_ = std::string(dir_) + "/bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path_).c_str(), 1);
    server_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(server_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(server_, 1), 0);
  }
  ~FakeBus() {
    if (peer_ >= 0) close(peer_);
    close(server_);
    unlink(path_.c_str());
    rmdir(dir_);
    if (saved_.empty())
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
  }
  FakeBus(const FakeBus&) = delete;
  FakeBus& operator=(const FakeBus&) = delete;

  std::string Address() const { return "unix:path=" + path_; }

  // Takes the client's connection and leaves it to the caller, who speaks for the bus.
  int AcceptRaw() { return accept(server_, nullptr, nullptr); }

  // Sends the bytes again and again until the socket takes no more; gives what of the last copy
  // it did not take.
  std::string Fill(std::string_view bytes) {
    for (;;) {
      const ssize_t n = send(peer_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) return std::string(bytes);
      if (static_cast<std::size_t>(n) < bytes.size())
        return std::string(bytes.substr(static_cast<std::size_t>(n)));
    }
  }

  // Starts the client on this bus, accepts it and answers its handshake; gives the serial of its
  // question, 0 if none came.
  std::uint32_t Accept(StatusWatch& watch) {
    if (!watch.Start()) return 0;
    peer_ = accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer_ < 0) return 0;
    std::uint32_t question = 0;
    Exchange(watch, "OK 00112233445566778899aabbccddeeff\r\n", [&] {
      const std::size_t begin = heard_.find("BEGIN\r\n");
      if (begin == std::string::npos) return false;
      std::string_view messages = std::string_view(heard_).substr(begin + 7);
      WireMessage m;
      for (WireParse p; (p = ParseMessage(messages, m)).status == WireParse::Complete;
           messages.remove_prefix(p.length))
        if (m.member == "GetAll") question = m.serial;
      return question != 0;
    });
    return question;
  }

  // Sends bytes to the client as it reads them, until all are sent and `done` holds, or a
  // generous while has passed; false then, or when the client has hung up.
  bool Exchange(StatusWatch& watch, std::string_view bytes, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (watch.Fd() < 0) return false;
      if (bytes.empty() && done()) return true;
      pollfd p[2] = {{watch.Fd(), watch.Events(), 0},
                     {peer_, static_cast<short>(POLLIN | (bytes.empty() ? 0 : POLLOUT)), 0}};
      if (poll(p, 2, 100) < 0) return false;
      if (p[0].revents != 0) watch.Read();
      char buffer[4096];
      for (ssize_t n; (n = recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        heard_.append(buffer, static_cast<std::size_t>(n));
      if (!bytes.empty()) {
        const ssize_t n = send(peer_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    return false;
  }

 private:
  std::string saved_, path_, heard_;
  char dir_[22] = "/tmp/gv-status-XXXXXX";
  int server_ = -1, peer_ = -1;
};

TEST(StatusWatch, AsksWithoutStartingTheBusAndFollowsBothFlags) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside dbus-run-session";
  ASSERT_FALSE(AccessibilityBusRuns());
  StatusWatch watch;
  ASSERT_TRUE(watch.Start());
  EXPECT_FALSE(watch.Answered());
  // The answer (an error: no one owns the name) comes, and asking did not start the bus.
  ASSERT_TRUE(WaitUntil(watch, false));
  EXPECT_FALSE(AccessibilityBusRuns());

  ASSERT_EQ(SetStatus("IsEnabled", true), 0);  // starts the accessibility bus
  EXPECT_TRUE(WaitUntil(watch, true));
  ASSERT_EQ(SetStatus("IsEnabled", false), 0);
  EXPECT_TRUE(WaitUntil(watch, false));
  // A screen reader turned on turns the rest on with it, and off it leaves the rest on.
  ASSERT_EQ(SetStatus("ScreenReaderEnabled", true), 0);
  EXPECT_TRUE(WaitUntil(watch, true));
  ASSERT_EQ(SetStatus("ScreenReaderEnabled", false), 0);
  ASSERT_EQ(SetStatus("IsEnabled", false), 0);
  EXPECT_TRUE(WaitUntil(watch, false));
}

TEST(StatusWatch, WithoutASessionBusAsksNothing) {
  const std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime ? runtime : "";
  struct Case {
    const char* address;  // nullptr: unset
    const char* runtime;
  } cases[] = {
      {nullptr, nullptr},                       // nothing at all
      {nullptr, "/nonexistent"},                // a runtime directory without a bus in it
      {"autolaunch:", nullptr},                 // would start a bus
      {"tcp:host=localhost,port=1", nullptr},   // a transport the client does not speak
      {"unix:path=/nonexistent/bus", nullptr},  // nothing listens there
      {"unix:path=%zz", nullptr},               // a malformed escape
  };
  for (const Case& c : cases) {
    if (c.address)
      setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.runtime)
      setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    StatusWatch watch;
    EXPECT_FALSE(watch.Start()) << (c.address ? c.address : "(unset)");
    EXPECT_EQ(watch.Fd(), -1);
    EXPECT_FALSE(watch.On());
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  if (!savedRuntime.empty()) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

// A bus of the test's own on a socket: it takes the connection and then says nothing, refuses
// us, or hangs up. The client never waits for it, and gives up on it when it refuses or goes.
TEST(StatusWatch, NeverWaitsForABusThatDoesNotAnswer) {
  enum class Bus { Silent, Refuses, HangsUp };
  for (const Bus bus : {Bus::Silent, Bus::Refuses, Bus::HangsUp}) {
    FakeBus fake;
    StatusWatch watch;
    ASSERT_TRUE(watch.Start());
    // Its socket never blocks, so no call on it can wait for the bus: with a bus that never
    // answers, Start and Read return at all only because they do not wait. (A bound on the time
    // they take would fail by chance on a loaded machine and prove less.)
    ASSERT_NE(fcntl(watch.Fd(), F_GETFL) & O_NONBLOCK, 0);
    const int peer = fake.AcceptRaw();
    ASSERT_GE(peer, 0);
    if (bus == Bus::Refuses) {
      ASSERT_EQ(write(peer, "REJECTED EXTERNAL\r\n", 19), 19);
    }
    if (bus == Bus::HangsUp) close(peer);
    pollfd p{watch.Fd(), POLLIN, 0};
    if (bus != Bus::Silent) {
      ASSERT_EQ(poll(&p, 1, 20000), 1);
    }
    watch.Read();
    EXPECT_FALSE(watch.Answered());
    EXPECT_FALSE(watch.On());
    EXPECT_EQ(watch.Fd() < 0, bus != Bus::Silent) << static_cast<int>(bus);
    if (bus != Bus::HangsUp) close(peer);
  }
}

// A message far longer than any the client keeps comes before the answer to its question: the
// client passes over the one as it comes and still reads the other.
TEST(StatusWatch, PassesOverAMessageTooLongToKeep) {
  FakeBus bus;
  StatusWatch watch;
  const std::uint32_t question = bus.Accept(watch);
  ASSERT_NE(question, 0u);
  Bytes huge;
  huge.U32(4u << 20).Raw(std::string(4u << 20, 'x'));
  EXPECT_TRUE(bus.Exchange(watch, Reply(1, "ay", huge.s) + Reply(question, "a{sv}", IsEnabled(true)),
                           [&] { return watch.Answered(); }));
  EXPECT_TRUE(watch.On());
}

// Any peer on the bus may send the client a signal; only the owner of the accessibility bus's
// name tells it of changes, and only the bus itself of a change of owner.
TEST(StatusWatch, HearsChangesOnlyFromTheOwner) {
  FakeBus bus;
  StatusWatch watch;
  const std::uint32_t question = bus.Accept(watch);
  ASSERT_NE(question, 0u);
  ASSERT_TRUE(bus.Exchange(watch, Reply(question, "a{sv}", IsEnabled(true)),
                           [&] { return watch.Answered() && watch.On(); }));
  const auto changed = [](std::string_view sender) {
    return Message(sender, 0, "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
                   Bytes{}.Str("org.a11y.Status").U32(24).Pad(8).Raw(BoolEntry("IsEnabled", 0)).U32(0).s);
  };
  const auto owner = [](std::string_view sender, std::string_view now) {
    return Message(sender, 0, "org.freedesktop.DBus", "NameOwnerChanged", "sss",
                   Bytes{}.Str("org.a11y.Bus").Str(":1.5").Str(now).s);
  };
  // Neither another peer's change nor its word that the owner has gone counts; the bus's word
  // that the name has a new owner makes the client ask again, which shows it has read them all.
  ASSERT_TRUE(bus.Exchange(watch,
                           changed(":1.99") + owner(":1.99", "") + owner("org.freedesktop.DBus", ":1.7"),
                           [&] { return !watch.Answered(); }));
  EXPECT_TRUE(watch.On());
  // The owner's own change counts.
  ASSERT_TRUE(
      bus.Exchange(watch, Reply(question + 1, "a{sv}", IsEnabled(true)), [&] { return watch.Answered(); }));
  ASSERT_TRUE(watch.On());
  EXPECT_TRUE(bus.Exchange(watch, changed(":1.5"), [&] { return !watch.On(); }));
}

// A peer that keeps the socket full does not keep the client in Read: it takes a bounded step
// of what has come and leaves the rest for the next, and reads on from there.
TEST(StatusWatch, ReadsInBoundedSteps) {
  FakeBus bus;
  StatusWatch watch;
  const std::uint32_t question = bus.Accept(watch);
  ASSERT_NE(question, 0u);
  const std::string signal =
      Message(":1.99", 0, "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
              Bytes{}.Str("org.a11y.Status").U32(24).Pad(8).Raw(BoolEntry("IsEnabled", 1)).U32(0).s);
  std::string signals;
  while (signals.size() < 4096) signals += signal;
  const std::string rest = bus.Fill(signals);
  watch.Read();
  pollfd p{watch.Fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1) << "one Read took all that had come";
  // The rest is read in later steps, and what follows it still counts.
  EXPECT_TRUE(bus.Exchange(watch, rest + Reply(question, "a{sv}", IsEnabled(true)),
                           [&] { return watch.Answered(); }));
  EXPECT_TRUE(watch.On());
}

// Where the accessibility bus is, asked of its owner: the answer, or an error's empty one; asked
// before the session bus has accepted the client, the question waits until it has.
TEST(StatusWatch, AsksWhereTheAccessibilityBusIs) {
  for (const bool error : {false, true}) {
    FakeBus bus;
    StatusWatch watch;
    watch.AskAddress();
    const std::uint32_t question = bus.Accept(watch);
    ASSERT_NE(question, 0u);
    EXPECT_FALSE(watch.AddressAnswered());
    // The client asks GetAll first, then GetAddress.
    std::string answer = error ? Message(":1.5", question + 1, "", "", "", "")
                               : Reply(question + 1, "s", Bytes{}.Str("unix:path=/tmp/a11y").s);
    if (error) answer[1] = '\x03';  // an error in place of a return
    EXPECT_TRUE(bus.Exchange(watch, answer, [&] { return watch.AddressAnswered(); })) << error;
    EXPECT_EQ(watch.Address(), error ? "" : "unix:path=/tmp/a11y");
  }
}

// Runs the check's loop until pred holds, or a generous while has passed.
bool Pump(BusCheck& check, const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    pollfd p{check.Fd(), check.Events(), 0};
    if (poll(&p, 1, 100) > 0) check.Read();
  }
  return pred();
}

// A bus passes the check once it has answered the handshake and Hello; one that refuses, hangs
// up or says nothing does not, and the check that waits on it never blocks.
TEST(BusCheck, PassesABusThatAnswersHelloOnly) {
  enum class Bus { Answers, Silent, SilentAfterHandshake, Refuses, HangsUp };
  for (const Bus kind : {Bus::Answers, Bus::Silent, Bus::SilentAfterHandshake, Bus::Refuses, Bus::HangsUp}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FakeBus bus;
    // Only the entry that takes the connection is checked, and only it is to be used.
    BusCheck check("tcp:host=localhost,port=1;unix:path=/nonexistent/bus;" + bus.Address() + ",guid=00");
    ASSERT_GE(check.Fd(), 0);
    EXPECT_EQ(check.Entry(), bus.Address() + ",guid=00");
    ASSERT_NE(fcntl(check.Fd(), F_GETFL) & O_NONBLOCK, 0);
    const int peer = bus.AcceptRaw();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(check.Now(), BusCheck::Step::Handshake);
    if (kind == Bus::Refuses) {
      ASSERT_EQ(write(peer, "REJECTED EXTERNAL\r\n", 19), 19);
    }
    if (kind == Bus::HangsUp) close(peer);
    if (kind == Bus::Refuses || kind == Bus::HangsUp) {
      EXPECT_TRUE(Pump(check, [&] { return check.Now() == BusCheck::Step::Failed; }));
      EXPECT_EQ(check.Fd(), -1);
      if (kind == Bus::Refuses) close(peer);
      continue;
    }
    check.Read();
    EXPECT_EQ(check.Now(), BusCheck::Step::Handshake);
    if (kind == Bus::Silent) {
      close(peer);
      continue;
    }
    const std::string ok = "OK 00112233445566778899aabbccddeeff\r\n";
    ASSERT_EQ(write(peer, ok.data(), ok.size()), static_cast<ssize_t>(ok.size()));
    ASSERT_TRUE(Pump(check, [&] { return check.Now() == BusCheck::Step::Hello; }));
    // The client's BEGIN and Hello, which the bus answers or not.
    std::string heard;
    WireMessage hello;
    const auto complete = [&] {
      const std::size_t begin = heard.find("BEGIN\r\n");
      return begin != std::string::npos &&
             ParseMessage(std::string_view(heard).substr(begin + 7), hello).status == WireParse::Complete;
    };
    for (char buffer[4096]; !complete();) {
      const ssize_t n = read(peer, buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      heard.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(hello.member, "Hello");
    if (kind == Bus::Answers) {
      const std::string reply =
          Message("org.freedesktop.DBus", hello.serial, "", "", "s", Bytes{}.Str(":1.1").s);
      ASSERT_EQ(write(peer, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      EXPECT_TRUE(Pump(check, [&] { return check.Now() == BusCheck::Step::Answered; }));
      EXPECT_EQ(check.Fd(), -1);  // the check's connection is over
    } else {
      check.Read();
      EXPECT_EQ(check.Now(), BusCheck::Step::Hello);
    }
    close(peer);
  }
  // No entry that takes a connection: failed at once.
  BusCheck none("unix:path=/nonexistent/bus;tcp:host=localhost,port=1");
  EXPECT_EQ(none.Fd(), -1);
  EXPECT_EQ(none.Now(), BusCheck::Step::Failed);
}

TEST(DBusWire, ACallReadsBackAndEveryShortPrefixIsIncomplete) {
  const std::string bytes = MarshalCall({.destination = "org.a11y.Bus",
                                         .path = "/org/a11y/bus",
                                         .interface = "org.freedesktop.DBus.Properties",
                                         .member = "GetAll",
                                         .args = {"org.a11y.Status", "x"},
                                         .autoStart = false,
                                         .replyWanted = true},
                                        7);
  WireMessage m;
  const WireParse whole = ParseMessage(bytes + "trailing", m);
  ASSERT_EQ(whole.status, WireParse::Complete);
  EXPECT_EQ(whole.length, bytes.size());
  EXPECT_EQ(m.type, WireType::Call);
  EXPECT_EQ(m.serial, 7u);
  EXPECT_EQ(m.interface, "org.freedesktop.DBus.Properties");
  EXPECT_EQ(m.member, "GetAll");
  EXPECT_EQ(m.signature, "ss");
  EXPECT_EQ(m.body.strings, (std::vector<std::string>{"org.a11y.Status", "x"}));
  EXPECT_EQ(bytes[2] & 2, 2);  // the bus must not start the destination to answer
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_EQ(ParseMessage(std::string_view(bytes).substr(0, n), m).status, WireParse::Incomplete) << n;
}

TEST(DBusWire, MalformedMessagesAreRefused) {
  const std::string good = MarshalCall({.destination = "d",
                                        .path = "/p",
                                        .interface = "i",
                                        .member = "m",
                                        .args = {"s"},
                                        .autoStart = true,
                                        .replyWanted = true},
                                       1);
  struct Case {
    const char* what;
    std::size_t at;
    char byte;
  } cases[] = {
      {"no byte order", 0, 'x'},
      {"a body beyond the format's limit", 7, '\x7f'},
      {"a field's signature longer than the fields", 17, '\x7f'},
      {"a string without its terminating nul", good.size() - 1, 'z'},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    bad[c.at] = c.byte;
    WireMessage m;
    EXPECT_EQ(ParseMessage(bad, m).status, WireParse::Bad) << c.what;
  }
}

TEST(DBusWire, AddressValuesEscapeAndUnescape) {
  EXPECT_EQ(EscapeAddressValue("/run/user/1000/bus"), "/run/user/1000/bus");
  EXPECT_EQ(EscapeAddressValue("/tmp/a b;c"), "/tmp/a%20b%3bc");
  EXPECT_EQ(UnescapeAddressValue("/tmp/a%20b%3Bc"), "/tmp/a b;c");
  EXPECT_EQ(UnescapeAddressValue("%2"), std::nullopt);
  EXPECT_EQ(UnescapeAddressValue("%g0"), std::nullopt);
  EXPECT_EQ(HexOf("1000"), "31303030");
}

// What a real session bus sent, captured from one with the real accessibility bus launcher.
std::string Seed(const char* name) {
  std::ifstream in(std::string(GV_DBUS_SEEDS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DBusWire, ReadsTheAnswerAndTheSignalsAsTheBusSendsThem) {
  WireMessage m;
  const std::string reply = Seed("reply");
  ASSERT_EQ(ParseMessage(reply, m).status, WireParse::Complete);
  EXPECT_EQ(m.type, WireType::Return);
  EXPECT_EQ(m.body.properties,
            (std::vector<std::pair<std::string, bool>>{{"IsEnabled", true}, {"ScreenReaderEnabled", false}}));

  ASSERT_EQ(ParseMessage(Seed("changed"), m).status, WireParse::Complete);
  EXPECT_EQ(m.type, WireType::Signal);
  EXPECT_EQ(m.interface, "org.freedesktop.DBus.Properties");
  EXPECT_EQ(m.member, "PropertiesChanged");
  EXPECT_EQ(m.body.strings, std::vector<std::string>{"org.a11y.Status"});
  EXPECT_EQ(m.body.properties, (std::vector<std::pair<std::string, bool>>{{"IsEnabled", true}}));
  EXPECT_TRUE(m.body.invalidated.empty());

  ASSERT_EQ(ParseMessage(Seed("owner"), m).status, WireParse::Complete);
  EXPECT_EQ(m.member, "NameOwnerChanged");
  ASSERT_EQ(m.body.strings.size(), 3u);
  EXPECT_EQ(m.body.strings[0], "org.a11y.Bus");

  // The whole stream the bus sent reads message after message to its end.
  const std::string session = Seed("session");
  std::size_t at = 0;
  for (WireParse p;
       (p = ParseMessage(std::string_view(session).substr(at), m)).status == WireParse::Complete;)
    at += p.length;
  EXPECT_EQ(at, session.size());
}

TEST(DBusWire, MalformedBodiesAreRefused) {
  const std::string entry = BoolEntry("IsEnabled", 1);
  std::string badPadding = entry;
  badPadding[badPadding.size() - 5] = 'x';  // the byte before the boolean
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += std::string("\x01v\0", 3);
  deep += std::string("\x01y\0\x01", 4);
  struct Case {
    const char* what;
    std::string signature, body;
  } cases[] = {
      {"an array of empty dict entries, which would never end", "a{}",
       Bytes{}.U32(8).Pad(8).Raw("12345678").s},
      {"an array without its element's type", "a", Bytes{}.U32(0).s},
      {"a dictionary entry outside an array", "{sb}", Bytes{}.Str("a").U32(1).s},
      {"a variant of two types", "v", Bytes{}.Sig("ss").Str("a").Str("b").s},
      {"variants inside variants beyond the limit", "v", deep},
      {"entries that overrun their array's length", "a{sv}", Bytes{}.U32(4).Pad(8).Raw(entry).s},
      {"a boolean neither 0 nor 1", "a{sv}", Bytes{}.U32(24).Pad(8).Raw(BoolEntry("IsEnabled", 2)).s},
      {"padding that is not zero", "a{sv}", Bytes{}.U32(24).Pad(8).Raw(badPadding).s},
      {"a string with a nul inside", "s", Bytes{}.Str(std::string_view("a\0b", 3)).s},
      {"bytes after the last value", "s", Bytes{}.Str("a").U32(0).s},
      {"an array longer than the message", "as", Bytes{}.U32(0xfffffff0u).s},
      {"a body without a signature", "", "x"},
  };
  WireMessage m;
  ASSERT_EQ(ParseMessage(Reply(4, "a{sv}", Bytes{}.U32(24).Pad(8).Raw(entry).s), m).status,
            WireParse::Complete);
  EXPECT_EQ(m.body.properties, (std::vector<std::pair<std::string, bool>>{{"IsEnabled", true}}));
  for (const Case& c : cases)
    EXPECT_EQ(ParseMessage(Reply(4, c.signature, c.body), m).status, WireParse::Bad) << c.what;
}

TEST(DBusWire, BusAddressesNameTheirSocket) {
  EXPECT_EQ(AddressEntries(";unix:path=/a;;tcp:host=b;"),
            (std::vector<std::string>{"unix:path=/a", "tcp:host=b"}));
  using namespace std::literals;
  struct Case {
    const char* entry;
    std::string_view path;  // empty: the entry names none
    bool abstract;
  } cases[] = {
      {"unix:path=/tmp/a%20b", "/tmp/a b", false},
      {"unix:abstract=/tmp/dbus-x,guid=0f", "/tmp/dbus-x", true},
      {"unix:abstract=a%00b", "a\0b"sv, true},  // an abstract name may hold a nul
      {"unix:path=a%00b", "", false},           // a file name may not
      {"unix:guid=0f", "", false},
      {"unix:path=", "", false},
      {"unix:path=%4", "", false},
      {"tcp:host=localhost,port=1", "", false},
  };
  for (const Case& c : cases) {
    const std::optional<UnixAddress> a = ParseUnixAddress(c.entry);
    ASSERT_EQ(a.has_value(), !c.path.empty()) << c.entry;
    if (!a) continue;
    EXPECT_EQ(a->path, c.path) << c.entry;
    EXPECT_EQ(a->abstract, c.abstract) << c.entry;
  }
}

}  // namespace
}  // namespace gv::atspi
