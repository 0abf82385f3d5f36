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
};

// The lines "phase NAME NANOSECONDS" of a timed build's standard error, the first of each name,
// in the order of their moments.
std::vector<Mark> ParseMarks(std::string_view text);

// Medians over runs, by name, for a table.
using Figures = std::map<std::string, std::vector<double>>;
double Median(std::vector<double> v);

// The memory table: each group's median resident kilobytes in each program, the largest
// difference first, and the totals.
void PrintMappings(const std::string& ours, const Figures& ourMaps, const std::string& floor,
                   const Figures& floorMaps);

// The start-up table: each stage's median milliseconds in each program, in the order given.
void PrintStages(const std::vector<std::pair<std::string, std::string>>& stages, const std::string& ours,
                 const Figures& ourStages, const std::string& floor, const Figures& floorStages);

}  // namespace gvbench
