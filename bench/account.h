// What a program's start-up is made of: its resident memory by mapping, grouped by the file
// mapped (a library, the executable, font caches) or by kind (heap, stack, anonymous, shared
// memory), and its start-up by stage, from the marks its timed build writes.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gvbench {

// Resident kilobytes by group, from /proc/PID/smaps. The program's own file is "executable".
std::map<std::string, long> ResidentByMapping(pid_t pid, const std::string& executable);

// The name a mapping's path is grouped under: "libstdc++" for .../libstdc++.so.6.0.30, "heap"
// for [heap], "shared memory" for a System V segment, "anonymous" for no path at all.
std::string MappingGroup(std::string_view path, const std::string& executable);

struct Mark {
  std::string name;
  long long nanos = 0;  // on the monotonic clock
  // What the program had sent to the X server by then (bench/xcounts.c); -1 when not counted.
  long long requests = -1;
  long long trips = -1;
};

// The lines "phase NAME NANOSECONDS [REQUESTS TRIPS]" of a timed build's standard error, the
// first of each name, in the order of their moments.
std::vector<Mark> ParseMarks(std::string_view text);

// One drawing request of a timed build, as its "draw" line tells it.
struct Drawn {
  std::string kind;  // fill, frame (the rectangle's outline), points, pixels, text
  unsigned long window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  long long count = 0;  // pixels set
  long long nanos = 0;
};

// Where a child window lies in its parent, from a "window" line.
struct Placed {
  unsigned long parent = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

struct Drawing {
  std::vector<Drawn> draws;
  std::map<unsigned long, Placed> children;
};
Drawing ParseDrawing(std::string_view text);

// What the drawing requests before `until` set on the top-level of width by height that the
// drawing is on: requests and pixels by kind, and how many of the window's pixels were set once,
// twice, or more often, each child's requests placed where it lies and each top-level request
// only where no child covers it, as the server clips it.
struct PaintAccount {
  std::map<std::string, std::pair<long long, long long>> byKind;  // requests, pixels set
  long long once = 0, twice = 0, more = 0, never = 0;
};
PaintAccount AccountPaint(const Drawing& drawing, long long until, int width, int height);

// Medians over runs, by name, for a table.
using Figures = std::map<std::string, std::vector<double>>;
double Median(std::vector<double> v);

// The memory table: each group's median resident kilobytes in each program, the largest
// difference first, and the totals.
void PrintMappings(const std::string& ours, const Figures& ourMaps, const std::string& floor,
                   const Figures& floorMaps);

// A table of stages down and programs across: each stage's median in each program ("-" where a
// program has none), in the order given, and with `sum` the sum of the medians.
struct Column {
  std::string name;
  const Figures* figures;
};
void PrintStages(const std::string& title, const std::vector<std::pair<std::string, std::string>>& stages,
                 const std::vector<Column>& columns, const char* format, bool sum);

}  // namespace gvbench
