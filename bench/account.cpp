/*
 * Reduces raw readings of a program to the figures of two tables. ResidentByMapping sums resident
 * memory under the names MappingGroup gives, and ParseMarks picks timed marks out of text. The
 * printers take lists of values by name and reduce each to its median. They treat gaps
 * differently: a mapping absent from a run counts as zero there, while a stage with no entry
 * prints as a dash.
 */
#include "bench/account.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

namespace gvbench {

// The first match wins, so the tests on the whole path come before those on the file name.
std::string MappingGroup(std::string_view path, const std::string& executable) {
  if (path.empty()) return "anonymous";
  if (path == executable) return "executable";
  // For "[heap]" the bracket is found at 5, so four characters from position 1 are taken.
  if (path.starts_with("[")) return std::string(path.substr(1, path.find(']') - 1));
  if (path.starts_with("/SYSV")) return "shared memory";
  // With no slash rfind gives npos, and adding 1 wraps to 0: the whole path is the name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.find(".cache-") != std::string_view::npos) return "fontconfig caches";
  for (std::string_view font : {".ttf", ".otf", ".pfb", ".pcf"})
    if (name.find(font) != std::string_view::npos) return "font files";
  if (const auto so = name.find(".so"); so != std::string_view::npos) name = name.substr(0, so);
  return std::string(name);
}

// Returns an empty map when the process's smaps cannot be opened.
std::map<std::string, long> ResidentByMapping(pid_t pid, const std::string& executable) {
  std::map<std::string, long> kb;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, group;
  while (std::getline(smaps, line)) {
    // A mapping's first line: "start-end perms offset dev inode [path]"; then "Key: value kB".
    const auto colon = line.find(':');
    const auto space = line.find(' ');
    // In a header the first space precedes any colon, as in "7f00-7f10 r-xp 00000000 08:01 12
    // /lib/a.so"; in "Rss: 12 kB" the colon comes first.
    if (colon == std::string::npos || space < colon) {
      std::size_t at = 0;
      // Stops at the fifth space, the one after the inode. What follows is padding and the path,
      // and is blank for an anonymous mapping.
      for (int field = 0; field < 5 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
      std::string_view path;
      if (at != std::string::npos) {
        path = std::string_view(line).substr(at);
        path.remove_prefix(std::min(path.find_first_not_of(' '), path.size()));
      }
      group = MappingGroup(path, executable);
    } else if (line.starts_with("Rss:")) {
      // atol skips the blanks after "Rss:" and stops before "kB". The amount goes to the group of
      // the latest header line.
      kb[group] += std::atol(line.c_str() + 4);
    }
  }
  return kb;
}

std::vector<Mark> ParseMarks(std::string_view text) {
  std::vector<Mark> marks;
  std::set<std::string> seen;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    const std::string line(text.substr(0, end));
    // Clamped because a last line without a newline has end equal to the size, and one more would
    // pass the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    char name[64];
    long long nanos = 0;
    // The 63 leaves room for the terminator in name. The name is recorded as seen only after both
    // fields were read, so a malformed line does not block a later good one.
    if (std::sscanf(line.c_str(), "phase %63s %lld", name, &nanos) == 2 && seen.insert(name).second)
      marks.push_back({name, nanos});
  }
  std::stable_sort(marks.begin(), marks.end(),
                   [](const Mark& a, const Mark& b) { return a.nanos < b.nanos; });
  return marks;
}

// Sorts its own copy. An even count averages the middle two: 1, 2, 3, 10 gives 2.5. No values give
// 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

namespace {

// The median over all runs, a run without the group counting as none of it.
double MedianOf(const Figures& figures, const std::string& name, std::size_t runs) {
  const auto it = figures.find(name);
  if (it == figures.end()) return 0;
  std::vector<double> v = it->second;
  // Pads with zeros for the missing runs: 40 and 60 over three runs become 40, 60, 0, whose median
  // is 40.
  v.resize(std::max(v.size(), runs), 0.0);
  return Median(v);
}

// Takes the longest list as the number of runs, which holds as long as some group is present in
// every run.
std::size_t Runs(const Figures& figures) {
  std::size_t runs = 0;
  for (const auto& [name, v] : figures) runs = std::max(runs, v.size());
  return runs;
}

}  // namespace

void PrintMappings(const std::string& ours, const Figures& ourMaps, const std::string& floor,
                   const Figures& floorMaps) {
  struct Line {
    std::string group;
    double ours, floor;
  };
  std::vector<Line> lines;
  // The union of both programs' groups, so one found in a single program still gets a row.
  std::set<std::string> groups;
  for (const auto& [g, v] : ourMaps) groups.insert(g);
  for (const auto& [g, v] : floorMaps) groups.insert(g);
  const std::size_t ourRuns = Runs(ourMaps), floorRuns = Runs(floorMaps);
  double ourTotal = 0, floorTotal = 0;
  for (const std::string& g : groups) {
    lines.push_back({g, MedianOf(ourMaps, g, ourRuns), MedianOf(floorMaps, g, floorRuns)});
    ourTotal += lines.back().ours;
    floorTotal += lines.back().floor;
  }
  // Sorts by signed difference, so groups where ours is smaller come last. Ties stay in the set's
  // alphabetical order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.ours - a.floor > b.ours - b.floor; });
  std::printf("%-24s %10s %10s %10s\n", "mapping (resident KiB)", ours.c_str(), floor.c_str(), "difference");
  for (const Line& l : lines)
    if (l.ours != 0 || l.floor != 0)
      std::printf("%-24s %10.0f %10.0f %+10.0f\n", l.group.c_str(), l.ours, l.floor, l.ours - l.floor);
  std::printf("%-24s %10.0f %10.0f %+10.0f\n", "total", ourTotal, floorTotal, ourTotal - floorTotal);
}

void PrintStages(const std::vector<std::pair<std::string, std::string>>& stages, const std::string& ours,
                 const Figures& ourStages, const std::string& floor, const Figures& floorStages) {
  std::printf("%-34s %10s %10s\n", "stage of start-up (ms)", ours.c_str(), floor.c_str());
  double ourTotal = 0, floorTotal = 0;
  // Adds the median to total as a side effect; a dash adds nothing.
  auto cell = [](const Figures& f, const std::string& name, double& total) {
    const auto it = f.find(name);
    if (it == f.end()) return std::string("-");
    const double ms = Median(it->second);
    total += ms;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ms);
    return std::string(text);
  };
  for (const auto& [name, label] : stages) {
    const std::string a = cell(ourStages, name, ourTotal), b = cell(floorStages, name, floorTotal);
    std::printf("%-34s %10s %10s\n", label.c_str(), a.c_str(), b.c_str());
  }
  // Need not equal the median of whole start-ups, as each stage's median may come from a different
  // run.
  std::printf("%-34s %10.2f %10.2f\n", "sum of the medians", ourTotal, floorTotal);
}

}  // namespace gvbench
