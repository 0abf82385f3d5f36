// An accessibility module of the tests' own, put beside a copy of the program in place of the
// real one, that says on standard error what the program asks of it. GV_FAKE_MODULE says how its
// start goes:
//
//   fails   start fails at once
//   late    start takes longer than the program gives a join, then says it succeeded
//
// Anything asked of it after stop, and a second stop, is a fault: it says so and aborts.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/backends/atspi/atkabi.h"

namespace {

bool stopped = false;

void Say(const char* what) {
  std::fprintf(stderr, "fake module: %s\n", what);
  std::fflush(stderr);
}

void NotAfterStop(const char* what) {
  if (!stopped) return;
  std::fprintf(stderr, "fake module: %s after stop\n", what);
  std::abort();
}

int Start() {
  Say("start");
  const char* how = std::getenv("GV_FAKE_MODULE");
  if (how && std::strcmp(how, "late") == 0) {
    std::this_thread::sleep_for(std::chrono::seconds(6));
    return 1;
  }
  return 0;
}

void Changed(gv_atk_node*, int) { NotAfterStop("changed"); }

int Prepare(pollfd** fds, int* timeout) {
  NotAfterStop("prepare");
  *fds = nullptr;
  *timeout = -1;
  return 0;
}

void Dispatch(const pollfd*, int) { NotAfterStop("dispatch"); }

int Key(const gv_atk_key*) {
  NotAfterStop("key");
  return 0;
}

void Stop() {
  NotAfterStop("stop");
  stopped = true;
  Say("stop");
}

const gv_atk_module module = {GV_ATK_ABI_VERSION, Start, Changed, Prepare, Dispatch, Key, Stop};

}  // namespace

extern "C" __attribute__((visibility("default"))) const gv_atk_module* gv_atk_open(const gv_atk_host* host) {
  return host && host->version == GV_ATK_ABI_VERSION ? &module : nullptr;
}
