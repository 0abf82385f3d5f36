// Marks the end of one stage of start-up. In the build that times start-up (compiled with
// GV_PHASE_CLOCK; the benchmarks run it) a mark writes "phase NAME NANOSECONDS" to the standard
// error, the moment read from the monotonic clock, which the benchmark that started the program
// reads too, and where the timed build counts what it sends to the X server (bench/xcounts.c),
// the requests sent and the round trips made so far: "phase NAME NANOSECONDS REQUESTS TRIPS".
// A NAME with a dot in it ends a step of the stage named before the dot. Every other build, the
// program that users get among them, has no mark at all.
#pragma once

#ifdef GV_PHASE_CLOCK
#include <time.h>
#include <unistd.h>

#include <cstdio>

extern "C" [[gnu::weak]] void gv_phase_counts(long long* requests, long long* roundTrips);

namespace gv {

inline long long PhaseClockNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline void MarkPhase(const char* name) {
  const long long nanos = PhaseClockNanos();
  long long requests = -1, trips = -1;
  if (gv_phase_counts) gv_phase_counts(&requests, &trips);
  char line[120];
  const int n = std::snprintf(line, sizeof line, "phase %s %lld %lld %lld\n", name, nanos, requests, trips);
  if (n > 0) (void)!write(2, line, static_cast<std::size_t>(n));
}

// What a window is drawn with, for the account of the first paint: "draw KIND WINDOW X Y
// WIDTH HEIGHT COUNT NANOSECONDS", the rectangle in the window's own coordinates (for a frame its
// outline, for points their bounds, COUNT the pixels set), and where a child window lies in its
// parent: "window WINDOW PARENT X Y WIDTH HEIGHT NANOSECONDS".
inline void MarkDrawn(const char* kind, unsigned long window, int x, int y, int width, int height,
                      long long count) {
  const long long nanos = PhaseClockNanos();
  char line[160];
  const int n = std::snprintf(line, sizeof line, "draw %s %lu %d %d %d %d %lld %lld\n", kind, window, x, y,
                              width, height, count, nanos);
  if (n > 0) (void)!write(2, line, static_cast<std::size_t>(n));
}

inline void MarkWindow(unsigned long window, unsigned long parent, int x, int y, int width, int height) {
  const long long nanos = PhaseClockNanos();
  char line[160];
  const int n = std::snprintf(line, sizeof line, "window %lu %lu %d %d %d %d %lld\n", window, parent, x, y,
                              width, height, nanos);
  if (n > 0) (void)!write(2, line, static_cast<std::size_t>(n));
}

}  // namespace gv

#define GV_PHASE(name) ::gv::MarkPhase(name)
#define GV_DRAWN(kind, window, x, y, width, height, count) \
  ::gv::MarkDrawn(kind, window, x, y, width, height, count)
#define GV_WINDOW(window, parent, x, y, width, height) ::gv::MarkWindow(window, parent, x, y, width, height)
#else
#define GV_PHASE(name) static_cast<void>(0)
#define GV_DRAWN(kind, window, x, y, width, height, count) static_cast<void>(0)
#define GV_WINDOW(window, parent, x, y, width, height) static_cast<void>(0)
#endif
