// Marks the end of one stage of start-up. In the build that times start-up (compiled with
// GV_PHASE_CLOCK; the benchmarks run it) a mark writes "phase NAME NANOSECONDS" to the standard
// error, the moment read from the monotonic clock, which the benchmark that started the program
// reads too. Every other build, the program that users get among them, has no mark at all.
#pragma once

#ifdef GV_PHASE_CLOCK
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace gv {

inline void MarkPhase(const char* name) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[80];
  const int n = std::snprintf(line, sizeof line, "phase %s %lld\n", name,
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  if (n > 0) (void)!write(2, line, static_cast<std::size_t>(n));
}

}  // namespace gv

#define GV_PHASE(name) ::gv::MarkPhase(name)
#else
#define GV_PHASE(name) static_cast<void>(0)
#endif
