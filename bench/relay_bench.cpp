// What the accessibility bridge's relay costs a message once it stands aside: a round trip of a
// message the size of an AT-SPI call and its answer (256 bytes each way) to a peer that echoes
// it, through the relay beside the same round trip straight to the peer. The peer is a thread
// of the benchmark's own on an abstract unix socket, as a bus would listen. And what starting
// the relay costs, once for each join.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratios.h"
#include "bench/table.h"
#include "platform/backends/atspi/relay.h"
#include "platform/backends/atspi/status.h"

namespace {

constexpr std::size_t kMessage = 256;

// A peer that sends back whatever comes, on each connection it takes, until it is told to stop.
class Echo {
 public:
  Echo() {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    socklen_t length = sizeof(sa_family_t);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&name), length) != 0 ||
        listen(listener_, SOMAXCONN) != 0)
      throw std::runtime_error("cannot listen");
    length = sizeof name;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&name), &length);
    address_ =
        "unix:abstract=" + std::string(name.sun_path + 1, length - offsetof(sockaddr_un, sun_path) - 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Echo() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  const std::string& Address() const { return address_; }

 private:
  void Serve() {
    std::vector<pollfd> fds = {{listener_, POLLIN, 0}};
    char buffer[65536];
    while (!stop_) {
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          close(fds[i].fd);
          fds[i].fd = -1;
        } else {
          send(fds[i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
      }
      if (fds[0].revents & POLLIN)
        fds.push_back({accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC), POLLIN, 0});
      std::erase_if(fds, [](const pollfd& p) { return p.fd < 0; });
    }
    for (std::size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
  }

  int listener_ = -1;
  std::string address_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

Echo* echo = nullptr;

int Connected(const std::string& address) {
  const int fd = gv::atspi::ConnectEntry(address);
  if (fd < 0) throw std::runtime_error("cannot connect to " + address);
  return fd;
}

void RoundTrips(benchmark::State& state, int fd) {
  char out[kMessage], in[kMessage];
  std::memset(out, 'x', sizeof out);
  for (auto _ : state) {
    send(fd, out, sizeof out, MSG_NOSIGNAL);
    for (std::size_t got = 0; got < sizeof in;) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, -1);
      const ssize_t n = recv(fd, in + got, sizeof in - got, MSG_DONTWAIT);
      if (n > 0) got += static_cast<std::size_t>(n);
    }
  }
}

void Direct(benchmark::State& state) {
  const int fd = Connected(echo->Address());
  RoundTrips(state, fd);
  close(fd);
}

void ThroughTheRelay(benchmark::State& state) {
  gv::atspi::Relay relay;
  if (!relay.Start(echo->Address(), gv::atspi::Relay::Clock::now() + std::chrono::seconds(5)))
    throw std::runtime_error("no relay");
  const int fd = Connected(relay.Address());
  if (!relay.Joined()) throw std::runtime_error("the relay does not stand aside");
  RoundTrips(state, fd);
  close(fd);
}

// Once for each join: the relay started (two forks of this process), connected to and told to
// stand aside.
void StartTheRelay(benchmark::State& state) {
  for (auto _ : state) {
    gv::atspi::Relay relay;
    if (!relay.Start(echo->Address(), gv::atspi::Relay::Clock::now() + std::chrono::seconds(5)))
      throw std::runtime_error("no relay");
    const int fd = Connected(relay.Address());
    if (!relay.Joined()) throw std::runtime_error("the relay does not stand aside");
    close(fd);
  }
}

BENCHMARK(Direct)->UseRealTime();
BENCHMARK(ThroughTheRelay)->UseRealTime();
BENCHMARK(StartTheRelay)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Echo peer;
  echo = &peer;
  gvbench::Collector results;
  benchmark::RunSpecifiedBenchmarks(&results);
  const double relayed = results.Micros("ThroughTheRelay/real_time");
  const double direct = results.Micros("Direct/real_time");
  gvbench::PrintRow("a 256-byte round trip through the bridge's relay vs straight to the peer", relayed,
                    direct, "us", "", true);
  echo = nullptr;
  benchmark::Shutdown();
  return 0;
}
