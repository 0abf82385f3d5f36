// Buses that stall, fail or flood, as any X client or a peer of the session could arrange: the
// program keeps painting and closing while it finds out, and joins only a bus that answers.
// Each fake bus is the tests' own small program (fakebus.cpp) on a socket in the test's
// directory; the real session bus and at-spi's launcher are the tests' own session's.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/atspi/client.h"
#include "tests/atspi/fakebus.h"
#include "tests/atspi/session.h"
#include "tests/window/program_test.h"

namespace gvtest {
namespace {

using gvtest::operator<<;  // prints the cases of the tables below by name

// A process as /proc tells it.
struct Process {
  pid_t pid = -1, parent = -1, group = -1;
  char state = '?';
  std::string name;
};

std::vector<Process> Processes() {
  std::vector<Process> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Process p;
    p.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    rest >> p.state >> p.parent >> p.group;
    p.pid = std::atoi(pid.c_str());
    if (rest) all.push_back(p);
  }
  return all;
}

// The relays the program started: they stay in its process group.
std::vector<Process> RelaysOf(pid_t program) {
  std::vector<Process> relays;
  for (const Process& p : Processes())
    if (p.group == program && p.name == "grayview-relay" && p.state != 'Z') relays.push_back(p);
  return relays;
}

// What a process holds open, by descriptor: "socket:[...]", a file's path.
std::vector<std::string> OpenFiles(pid_t pid) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    files.push_back(std::filesystem::read_symlink(fd.path(), ec).string());
  return files;
}

// The program gives each step of joining (the address asked of the session bus, the handshake,
// Hello, then the bridge's own join) this long; a bus that has not answered by then is given up.
constexpr Millis kStep = 5000ms;
// What a busy machine adds to a step, two cores under the sanitizers, before the test sees the
// program's answer. And the least a step can seem to take: the test sees the step begin when the
// fake bus has logged it, which a busy machine may delay, so it may seem shorter than it is.
constexpr Millis kMargin = 3000ms;
constexpr Millis kStepSeen = 3000ms;
// How long joining a bus that answers may take, from the first paint.
constexpr Millis kJoins = 20000ms;

class HostileBusTest : public ProgramTest {
 protected:
  void TearDown() override {
    if (HasFailure())
      for (const auto* bus : {&a11y_, &session_})
        if (*bus) std::cerr << "fake bus:\n" << (*bus)->Log();
    ProgramTest::TearDown();
    a11y_.reset();
    session_.reset();
    real_.reset();
  }

  // Starts the program with env on a server of its own, whose root window names rootBus as the
  // accessibility bus if it is given, and waits for the photo.
  void Start(std::vector<std::string> env, const std::string& rootBus = {},
             const std::string& program = GV_PROGRAM) {
    StartServer({.depth = 24});
    if (!rootBus.empty()) SetRootText(x_->DisplayName(), "AT_SPI_BUS", rootBus);
    program_ = x_->Launch(program, "grayview", std::move(env));
    form_ = x_->WaitForTopLevel("Form1");
    ASSERT_TRUE(WaitForPhoto());
    painted_ = Clock::now();
  }

  // A press paints while the bus keeps the program waiting (on the background a repaint shows).
  void Press() {
    x_->ExposeArea(form_, kRenditionRect);
    ASSERT_TRUE(WaitForBackgroundAtRendition());
    const auto start = Clock::now();
    ClickButton();
    const bool painted = WaitForRendition();
    EXPECT_TRUE(painted) << "a press does not paint";
    presses_ += (painted ? " " : " none in ") + std::to_string(Since(start).count()) + " ms";
  }

  using Clock = std::chrono::steady_clock;
  static Millis Since(Clock::time_point t) { return std::chrono::duration_cast<Millis>(Clock::now() - t); }

  // The close box ends the program, with 0 and nothing the sanitizers would say; on a session
  // bus of the test's own, none but the status client connected: the bridge never asked it.
  void Close() {
    x_->SendDelete(form_);
    EXPECT_EQ(program_->Wait(), std::optional<int>(0)) << "the close box does not end the program";
    const std::string err = program_->Stderr();
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    if (session_) {
      EXPECT_EQ(session_->Connections(), 1) << "more than the status client asked the session bus";
    }
  }

  bool Says(const std::string& pattern, Millis timeout) const {
    return WaitUntil([&] { return std::regex_search(program_->Stderr(), std::regex(pattern)); }, timeout);
  }

  // Starts a copy of the program with the tests' own module beside it (fake_module.cpp, started
  // as `how` says), joining a11y_ without asking.
  void StartWithFakeModule(const std::string& how) {
    const std::filesystem::path copy = dir_.Path() / "grayview";
    std::filesystem::copy_file(GV_PROGRAM, copy);
    std::filesystem::create_symlink(GV_FAKE_MODULE, dir_.Path() / "grayview-atk.so");
    Start({"AT_SPI_BUS_ADDRESS=" + a11y_->Address(), "GNOME_ACCESSIBILITY=1", "GV_FAKE_MODULE=" + how}, {},
          copy.string());
  }

  // Waits up to a step and its margin for the message that the module cannot be started; how
  // long it took, or nothing.
  std::optional<Millis> GivesUp() const {
    const auto start = Clock::now();
    if (!Says("assistive technology is on, but the accessibility module cannot be started", kStep + kMargin))
      return std::nullopt;
    return Since(start);
  }

  Clock::time_point painted_;  // when the photo first showed
  std::string presses_;        // how long each press took to paint
  TempDir dir_;
  std::unique_ptr<A11yBus> real_;
  std::unique_ptr<FakeBus> a11y_, session_;
};

// Where the stalled accessibility bus comes from, and what the program must do about it.
enum class From {
  RootProperty,  // the root window's AT_SPI_BUS property, which any X client sets
  Environment,   // AT_SPI_BUS_ADDRESS in the program's environment
  GetAddress,    // the session bus's answer to GetAddress
};

struct StallCase {
  const char* name;
  From from;
  // The fake accessibility bus's mode; none: GetAddress itself is never answered.
  const char* bus;
  // What the fake bus hears once the program waits on it.
  const char* waitsAt;
  bool gnomeAccessibility;  // GNOME_ACCESSIBILITY=1, which loads the module without asking
  // Whether the real accessibility bus, from the session's launcher, is to be joined.
  bool joins;
};

class StalledBus : public HostileBusTest, public testing::WithParamInterface<StallCase> {};

TEST_P(StalledBus, CostsNothingButAMessage) {
  const StallCase& c = GetParam();
  if (c.bus) a11y_ = std::make_unique<FakeBus>(dir_, "a11y", std::vector<std::string>{c.bus});
  std::vector<std::string> env;
  if (c.from == From::GetAddress) {
    session_ = std::make_unique<FakeBus>(dir_, "session",
                                         std::vector<std::string>{"session", a11y_ ? a11y_->Address() : "-"});
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + session_->Address());
  } else {
    real_ = std::make_unique<A11yBus>();
    if (!c.gnomeAccessibility) real_->Enable();
  }
  // Where the environment names a bus that answers (the real one), it is the one joined.
  if (c.from == From::Environment)
    env.push_back("AT_SPI_BUS_ADDRESS=" + (a11y_ ? a11y_->Address() : real_->Address()));
  if (c.gnomeAccessibility) env.push_back("GNOME_ACCESSIBILITY=1");
  if (HasFailure()) return;
  Start(env, c.from == From::RootProperty ? a11y_->Address() : std::string());
  if (HasFatalFailure()) return;

  std::string outcome;
  if (c.joins) {
    const auto app = atspi::WaitForApplication(program_->Pid(), kJoins);
    EXPECT_TRUE(app) << "the program never joined the session's accessibility bus";
    outcome = (app ? "joined " : "had not joined ") + std::to_string(Since(painted_).count()) +
              " ms after the first paint";
    if (a11y_) {
      EXPECT_FALSE(a11y_->Heard("connected")) << "the program connected to the bus another client named";
    }
  } else {
    FakeBus& waiting = a11y_ ? *a11y_ : *session_;
    ASSERT_TRUE(WaitUntil([&] { return waiting.Heard(c.waitsAt); }, kJoins))
        << "the program never reached the bus";
    // The step that stalls has begun: it is given up after the step's time, not sooner, and
    // not much later.
    const std::optional<Millis> gaveUp = GivesUp();
    EXPECT_TRUE(gaveUp) << "no message within " << (kStep + kMargin).count() << " ms of the stall";
    if (gaveUp) {
      EXPECT_GE(*gaveUp, kStepSeen) << "given up before the step's time";
    }
    outcome =
        gaveUp ? "gave up " + std::to_string(gaveUp->count()) + " ms after the stall" : "had not given up";
  }
  Press();
  std::cout << "[ figure   ] " << c.name << ": " << outcome << "; presses painted:" << presses_ << std::endl;
  Close();
}

INSTANTIATE_TEST_SUITE_P(
    Atspi, StalledBus,
    testing::Values(
        StallCase{"RootPropertyNeverAuthenticates", From::RootProperty, "silent", "", false, true},
        StallCase{"RootPropertyWithoutAsking", From::RootProperty, "silent", "", true, true},
        StallCase{"EnvironmentAnswers", From::Environment, nullptr, "", false, true},
        StallCase{"EnvironmentNeverAuthenticates", From::Environment, "silent", "connected", false, false},
        StallCase{"GetAddressNeverAnswered", From::GetAddress, nullptr, "GetAddress", false, false},
        StallCase{"GetAddressNeverAuthenticates", From::GetAddress, "silent", "connected", false, false},
        StallCase{"GetAddressNeverAnswersHello", From::GetAddress, "handshake", "Hello", false, false}),
    CaseName<StallCase>);

// A bus that answers the program's check and then keeps the bridge's own join waiting, on the
// program's one thread: the window is served all the same within a step's time of the join's
// start, and the program goes on unheard.
struct HeldCase {
  const char* name;
  const char* bus;      // the fake accessibility bus's mode
  From from;            // GetAddress, or the environment with GNOME_ACCESSIBILITY=1
  bool closeWhileHeld;  // the close box while the join waits, else a press
};

class HeldJoin : public HostileBusTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(HeldJoin, ServesTheWindowWithinAStep) {
  const HeldCase& c = GetParam();
  a11y_ = std::make_unique<FakeBus>(dir_, "a11y", std::vector<std::string>{c.bus});
  std::vector<std::string> env;
  if (c.from == From::GetAddress) {
    session_ =
        std::make_unique<FakeBus>(dir_, "session", std::vector<std::string>{"session", a11y_->Address()});
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + session_->Address());
  } else {
    env = {"AT_SPI_BUS_ADDRESS=" + a11y_->Address(), "GNOME_ACCESSIBILITY=1"};
  }
  if (HasFailure()) return;
  Start(env);
  if (HasFatalFailure()) return;
  // The check is the bus's first connection; the relay's for the bridge, made as the join
  // begins, its second.
  ASSERT_TRUE(WaitUntil([&] { return a11y_->Connections() >= 2; }, kJoins))
      << "the join never reached the bus";
  const auto held = Clock::now();
  const Millis bound = kStep + kMargin;
  std::string figure;
  if (c.closeWhileHeld) {
    x_->SendDelete(form_);
    const std::optional<int> code = program_->Wait(bound);
    figure =
        "the close ended the program " + std::to_string(Since(held).count()) + " ms after the join began";
    EXPECT_EQ(code, std::optional<int>(0))
        << "the close box is not honoured within " << bound.count() << " ms";
  } else {
    ClickButton();
    const Rect& r = kRenditionRect;
    const bool painted = WaitUntil(
        [&] {
          return static_cast<bool>(Shows(x_->Grab(form_, r.x, r.y, r.width, r.height), RenditionOnScreen()));
        },
        bound);
    figure = std::string("the press painted ") + (painted ? "" : "not yet ") +
             std::to_string(Since(held).count()) + " ms after the join began";
    EXPECT_TRUE(painted) << "a press does not paint within " << bound.count() << " ms";
    EXPECT_TRUE(GivesUp()) << "no message that the module cannot be started";
  }
  std::cout << "[ figure   ] " << c.name << ": " << figure << std::endl;
  if (!c.closeWhileHeld) Close();
}

INSTANTIATE_TEST_SUITE_P(Atspi, HeldJoin,
                         testing::Values(HeldCase{"HandshakeStalls", "stall", From::GetAddress, false},
                                         HeldCase{"HandshakeStallsClosed", "stall", From::GetAddress, true},
                                         HeldCase{"HandshakeStallsFromEnvironment", "stall",
                                                  From::Environment, false},
                                         HeldCase{"HelloNeverAnswered", "nohello", From::GetAddress, false},
                                         HeldCase{"AByteASecond", "trickle", From::GetAddress, false}),
                         CaseName<HeldCase>);

// A bus that answers the program's check and then hangs up on the bridge's own connection: the
// module fails to start, and is stopped with nothing of it left behind that the sanitizers see.
TEST_F(HostileBusTest, ABridgeTurnedAwayLeavesNothing) {
  a11y_ = std::make_unique<FakeBus>(dir_, "a11y", std::vector<std::string>{"once"});
  session_ =
      std::make_unique<FakeBus>(dir_, "session", std::vector<std::string>{"session", a11y_->Address()});
  if (HasFailure()) return;
  Start({"DBUS_SESSION_BUS_ADDRESS=" + session_->Address()});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(GivesUp()) << "no message that the module cannot be started";
  EXPECT_TRUE(a11y_->Heard("hung up on")) << "the join never reached the bus";
  Press();
  Close();
}

// The relay of a bridge that has joined the session's accessibility bus: a process of the
// program's group that is not its child (nothing for the program to reap), holding its two
// sockets and standard error and nothing else (not the X connection above all), and gone with
// the program. Killed, it takes the program's accessibility with it and nothing else.
class Relay : public HostileBusTest, public testing::WithParamInterface<bool> {};

TEST_P(Relay, KeepsToItselfAndEndsWithTheProgram) {
  const bool killed = GetParam();
  real_ = std::make_unique<A11yBus>();
  real_->Enable();
  Start({});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(atspi::WaitForApplication(program_->Pid(), kJoins)) << "the program never joined";
  const std::vector<Process> relays = RelaysOf(program_->Pid());
  ASSERT_EQ(relays.size(), 1u) << "not one relay in the program's group";
  EXPECT_NE(relays[0].parent, program_->Pid()) << "the relay is the program's child, to be reaped";
  for (const Process& p : Processes())
    EXPECT_FALSE(p.parent == program_->Pid() && p.state == 'Z') << "the program leaves a zombie, " << p.name;
  const std::vector<std::string> files = OpenFiles(relays[0].pid);
  const auto sockets = std::count_if(files.begin(), files.end(),
                                     [](const std::string& f) { return f.starts_with("socket:"); });
  EXPECT_EQ(files.size(), 3u) << "the relay holds more than its sockets and standard error";
  EXPECT_EQ(sockets, 2) << "the relay does not hold just the bridge's socket and the bus's";
  // What the relay costs in memory: a copy of the program's pages, shared until written.
  std::ifstream rollup("/proc/" + std::to_string(relays[0].pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.starts_with("Rss:") || line.starts_with("Pss:") || line.starts_with("Private_Dirty:"))
      std::cout << "[ figure   ] the relay's " << line << std::endl;
  if (killed) kill(relays[0].pid, SIGKILL);
  Press();
  Close();
  EXPECT_TRUE(WaitUntil([&] { return RelaysOf(program_->Pid()).empty(); }, 2000ms))
      << "the relay outlives the program";
}

INSTANTIATE_TEST_SUITE_P(Atspi, Relay, testing::Bool(), [](const testing::TestParamInfo<bool>& p) {
  return p.param ? std::string("Killed") : std::string("Joined");
});

// The abstract socket a process listens on, from the kernel's list of unix sockets: "" if none.
std::string ListeningName(pid_t pid) {
  std::vector<std::string> inodes;
  for (const std::string& file : OpenFiles(pid))
    if (file.starts_with("socket:[")) inodes.push_back(file.substr(8, file.size() - 9));
  std::ifstream list("/proc/net/unix");
  std::string line;
  std::getline(list, line);  // the heading
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string number, refs, protocol, flags, type, state, inode, path;
    fields >> number >> refs >> protocol >> flags >> type >> state >> inode >> path;
    if (flags == "00010000" && path.starts_with("@") && std::ranges::find(inodes, inode) != inodes.end())
      return path.substr(1);
  }
  return {};
}

// Anyone on the machine may connect to an abstract socket, another user too: the relay takes its
// one connection from the program only, and passes nothing of another's on to the bus.
TEST_F(HostileBusTest, TheRelayTurnsAwayAnotherProcess) {
  a11y_ = std::make_unique<FakeBus>(dir_, "a11y", std::vector<std::string>{"nohello"});
  StartWithFakeModule("late");  // which never connects to the relay
  if (HasFatalFailure()) return;
  std::string name;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::vector<Process> relays = RelaysOf(program_->Pid());
        if (relays.size() == 1) name = ListeningName(relays[0].pid);
        return !name.empty();
      },
      kJoins))
      << "no relay listening";
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), length), 0) << std::strerror(errno);
  const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + std::to_string(getuid()) + "\r\n";
  send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  pollfd p{fd, POLLIN, 0};
  char byte = 0;
  // Hung up on with what we sent unread: an end of file, or a reset.
  const bool ready = poll(&p, 1, 2000) == 1;
  const ssize_t got = ready ? recv(fd, &byte, 1, MSG_DONTWAIT) : 1;
  const bool closed = got == 0 || (got < 0 && errno == ECONNRESET);
  close(fd);
  EXPECT_TRUE(closed) << "the relay did not hang up on another process";
  EXPECT_EQ(a11y_->Log().find("\n2 authenticated\n"), std::string::npos)
      << "the relay passed another's bytes on";
  EXPECT_TRUE(GivesUp()) << "no message that the module cannot be started";
  Press();
  Close();
}

// A module that fails to start, or whose start outlasts the time a join is given (the relay has
// cut it off by then, whatever it says), is stopped once and asked nothing after: the tests'
// own module, beside a copy of the program, says what it was asked.
struct ModuleCase {
  const char* name;
  const char* how;  // GV_FAKE_MODULE
};

class FailingModule : public HostileBusTest, public testing::WithParamInterface<ModuleCase> {};

TEST_P(FailingModule, IsStoppedOnceAndLeftAlone) {
  a11y_ = std::make_unique<FakeBus>(dir_, "a11y", std::vector<std::string>{"once"});
  StartWithFakeModule(GetParam().how);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(GivesUp()) << "no message that the module cannot be started";
  const std::string err = program_->Stderr();
  const auto count = [&err](const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = err.find(line, at)) != std::string::npos; at += line.size()) ++n;
    return n;
  };
  EXPECT_EQ(count("fake module: start\n"), 1u) << err;
  EXPECT_EQ(count("fake module: stop\n"), 1u) << "the module was not stopped once:\n" << err;
  Press();
  Close();
}

INSTANTIATE_TEST_SUITE_P(Atspi, FailingModule,
                         testing::Values(ModuleCase{"Fails", "fails"}, ModuleCase{"OutlastsTheJoin", "late"}),
                         CaseName<ModuleCase>);

// A session bus that keeps the status connection full of valid signals, for several times the
// bound the test gives a press and a close.
constexpr int kFloodSeconds = 60;
constexpr Millis kUnderFlood = 10000ms;

TEST_F(HostileBusTest, AFloodOfSignalsStarvesNothing) {
  session_ = std::make_unique<FakeBus>(dir_, "session",
                                       std::vector<std::string>{"flood", std::to_string(kFloodSeconds)});
  Start({"DBUS_SESSION_BUS_ADDRESS=" + session_->Address()});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitUntil([&] { return session_->Heard("flooding"); }, kJoins));
  ASSERT_TRUE(WaitForBackgroundAtRendition());
  const Rect& r = kRenditionRect;
  auto start = Clock::now();
  ClickButton();
  const bool painted = WaitUntil(
      [&] {
        return static_cast<bool>(Shows(x_->Grab(form_, r.x, r.y, r.width, r.height), RenditionOnScreen()));
      },
      kUnderFlood);
  const Millis paint = Since(start);
  start = Clock::now();
  x_->SendDelete(form_);
  const std::optional<int> code = program_->Wait(kUnderFlood);
  const Millis close = Since(start);
  std::cout << "[ figure   ] under the flood: the press painted " << (painted ? "in " : "not in ")
            << paint.count() << " ms, the close " << (code ? "ended the program in " : "did not end it in ")
            << close.count() << " ms" << std::endl;
  EXPECT_TRUE(painted) << "no paint within " << kUnderFlood.count() << " ms of a press";
  EXPECT_EQ(code, std::optional<int>(0))
      << "the close box does not end the program within " << kUnderFlood.count() << " ms";
  EXPECT_FALSE(session_->Heard("flood over")) << "the flood ended before the test did";
}

}  // namespace
}  // namespace gvtest
