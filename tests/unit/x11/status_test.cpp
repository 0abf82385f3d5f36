// The accessibility status client against a real session bus (the test runs inside
// dbus-run-session) and the real accessibility bus launcher, which the bus starts when
// dbus-send sets a property; and the wire format's reader on messages cut short or malformed.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backends/x11/dbuswire.h"
#include "platform/backends/x11/status.h"

namespace gv::x11 {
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
  const std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  char dir[] = "/tmp/gv-status-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
  enum class Bus { Silent, Refuses, HangsUp };
  for (const Bus bus : {Bus::Silent, Bus::Refuses, Bus::HangsUp}) {
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    unlink(path.c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 1), 0);

    StatusWatch watch;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(watch.Start());
    const int peer = accept(server, nullptr, nullptr);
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
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(watch.Answered());
    EXPECT_FALSE(watch.On());
    EXPECT_EQ(watch.Fd() < 0, bus != Bus::Silent) << static_cast<int>(bus);
    if (bus != Bus::HangsUp) close(peer);
    close(server);
  }
  unlink(path.c_str());
  rmdir(dir);
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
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

}  // namespace
}  // namespace gv::x11
