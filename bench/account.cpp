/*
 * Turns raw text about a running program into figures, and figures from several runs into printed
 * tables. One half reads: smaps is summed by group, and a timed build's output is parsed line by
 * line, with lines of other shapes passed over, so both parsers can be given the same text. What
 * ParseDrawing returns is replayed by AccountPaint on a grid of per-pixel counters. The other half
 * prints, taking medians over lists that hold one value a run. The functions share no state; they
 * meet only in the structs and maps handed between them.
 */
#include "bench/account.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

namespace gvbench {

// The tests run from special to general, and the first match wins. The executable is compared by
// its full path, so it must be given as smaps spells it.
std::string MappingGroup(std::string_view path, const std::string& executable) {
  if (path.empty()) return "anonymous";
  if (path == executable) return "executable";
  if (path.starts_with("[")) return std::string(path.substr(1, path.find(']') - 1));
  if (path.starts_with("/SYSV")) return "shared memory";
  std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.find(".cache-") != std::string_view::npos) return "fontconfig caches";
  for (std::string_view font : {".ttf", ".otf", ".pfb", ".pcf"})
    if (name.find(font) != std::string_view::npos) return "font files";
  // Cutting at ".so" drops the version, so a library keeps its group when its version changes.
  if (const auto so = name.find(".so"); so != std::string_view::npos) name = name.substr(0, so);
  return std::string(name);
}

std::map<std::string, long> ResidentByMapping(pid_t pid, const std::string& executable) {
  std::map<std::string, long> kb;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, group;
  while (std::getline(smaps, line)) {
    // A mapping's first line: "start-end perms offset dev inode [path]"; then "Key: value kB".
    const auto colon = line.find(':');
    const auto space = line.find(' ');
    // An address range is followed by a space before the colon of its device number, while a key
    // such as "Rss:" has its colon first. That order alone tells the two kinds of line apart.
    if (colon == std::string::npos || space < colon) {
      std::size_t at = 0;
      // Stops at the fifth space, the one after the inode; what follows is padding and then the
      // path, which may itself contain spaces.
      for (int field = 0; field < 5 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
      std::string_view path;
      if (at != std::string::npos) {
        path = std::string_view(line).substr(at);
        path.remove_prefix(std::min(path.find_first_not_of(' '), path.size()));
      }
      group = MappingGroup(path, executable);
    } else if (line.starts_with("Rss:")) {
      // Adds up, since one file usually has several mappings. atol skips the blanks before the
      // number and stops at " kB".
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
    // The last line may lack its newline; the min keeps the removal within the text, and the loop
    // ends.
    text.remove_prefix(std::min(end + 1, text.size()));
    char name[64];
    long long nanos = 0, requests = -1, trips = -1;
    // Two conversions are enough: without the counts, requests and trips stay at -1. The name
    // enters the set only once the line has parsed, so a malformed line cannot displace a later
    // good one.
    if (std::sscanf(line.c_str(), "phase %63s %lld %lld %lld", name, &nanos, &requests, &trips) >= 2 &&
        seen.insert(name).second)
      marks.push_back({name, nanos, requests, trips});
  }
  std::stable_sort(marks.begin(), marks.end(),
                   [](const Mark& a, const Mark& b) { return a.nanos < b.nanos; });
  return marks;
}

Drawing ParseDrawing(std::string_view text) {
  Drawing drawing;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    const std::string line(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    char kind[16];
    Drawn d;
    Placed p;
    unsigned long window = 0;
    long long nanos = 0;
    // All eight fields must convert; d is made anew for each line, so a partial match leaves
    // nothing behind.
    if (std::sscanf(line.c_str(), "draw %15s %lu %d %d %d %d %lld %lld", kind, &d.window, &d.x, &d.y,
                    &d.width, &d.height, &d.count, &d.nanos) == 8) {
      d.kind = kind;
      drawing.draws.push_back(d);
    } else if (std::sscanf(line.c_str(), "window %lu %lu %d %d %d %d %lld", &window, &p.parent, &p.x, &p.y,
                           &p.width, &p.height, &nanos) == 7) {
      // A later line for the same window replaces the earlier place. The time is read only to
      // require the field.
      drawing.children[window] = p;
    }
  }
  return drawing;
}

PaintAccount AccountPaint(const Drawing& drawing, long long until, int width, int height) {
  PaintAccount a;
  if (width <= 0 || height <= 0) return a;
  std::vector<int> times(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  // Built from all the children before any request is replayed, whatever the time of their window
  // lines.
  std::vector<char> covered(times.size(), 0);  // under a child window
  for (const auto& [id, p] : drawing.children)
    for (int y = std::max(0, p.y); y < std::min(height, p.y + p.height); ++y)
      for (int x = std::max(0, p.x); x < std::min(width, p.x + p.width); ++x)
        covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
            1;
  const auto set = [&](int x, int y, bool child) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const std::size_t i =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    if (child || !covered[i]) ++times[i];
  };
  for (const Drawn& d : drawing.draws) {
    // A request at exactly `until` still counts.
    if (d.nanos > until) continue;
    auto& kind = a.byKind[d.kind];
    ++kind.first;
    // The pixel total by kind comes from the request's own count, not from the grid, so it
    // includes pixels that are clipped or hidden.
    kind.second += d.count;
    int ox = 0, oy = 0;
    const auto child = drawing.children.find(d.window);
    const bool isChild = child != drawing.children.end();
    if (isChild) ox = child->second.x, oy = child->second.y;
    if (d.kind == "points") continue;  // dots along a rectangle: counted, not placed
    for (int y = d.y; y < d.y + d.height; ++y)
      for (int x = d.x; x < d.x + d.width; ++x) {
        // A frame touches only its one-pixel outline: 4 by 3 sets 10 of its 12 pixels.
        const bool edge = x == d.x || y == d.y || x == d.x + d.width - 1 || y == d.y + d.height - 1;
        if (d.kind != "frame" || edge) set(ox + x, oy + y, isChild);
      }
  }
  // The conditional picks the counter to raise, so the four add up to width times height.
  for (const int t : times) (t == 0 ? a.never : t == 1 ? a.once : t == 2 ? a.twice : a.more) += 1;
  return a;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const std::size_t n = v.size();
  // For an even number of values, the mean of the middle two: 1, 2, 4, 9 gives 3.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

namespace {

// The median over all runs, a run without the group counting as none of it.
double MedianOf(const Figures& figures, const std::string& name, std::size_t runs) {
  const auto it = figures.find(name);
  if (it == figures.end()) return 0;
  std::vector<double> v = it->second;
  // Pads with zeros and never shortens: a group seen once, at 40, in three runs becomes 40, 0, 0,
  // and its median is 0.
  v.resize(std::max(v.size(), runs), 0.0);
  return Median(v);
}

// The longest list stands for the number of runs, which holds as long as some group turns up in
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
  std::set<std::string> groups;
  for (const auto& [g, v] : ourMaps) groups.insert(g);
  for (const auto& [g, v] : floorMaps) groups.insert(g);
  const std::size_t ourRuns = Runs(ourMaps), floorRuns = Runs(floorMaps);
  double ourTotal = 0, floorTotal = 0;
  for (const std::string& g : groups) {
    lines.push_back({g, MedianOf(ourMaps, g, ourRuns), MedianOf(floorMaps, g, floorRuns)});
    // The totals are sums of the medians, not the median of each run's total.
    ourTotal += lines.back().ours;
    floorTotal += lines.back().floor;
  }
  // The difference is signed, so groups where the floor uses more come last; ties stay in name
  // order, as the set gave them.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.ours - a.floor > b.ours - b.floor; });
  std::printf("%-24s %10s %10s %10s\n", "mapping (resident KiB)", ours.c_str(), floor.c_str(), "difference");
  for (const Line& l : lines)
    if (l.ours != 0 || l.floor != 0)
      std::printf("%-24s %10.0f %10.0f %+10.0f\n", l.group.c_str(), l.ours, l.floor, l.ours - l.floor);
  std::printf("%-24s %10.0f %10.0f %+10.0f\n", "total", ourTotal, floorTotal, ourTotal - floorTotal);
}

// Each stage pairs the name looked up in the figures with the label printed. The format must take
// exactly one double.
void PrintStages(const std::string& title, const std::vector<std::pair<std::string, std::string>>& stages,
                 const std::vector<Column>& columns, const char* format, bool sum) {
  std::printf("%-44s", title.c_str());
  for (const Column& c : columns) std::printf(" %12s", c.name.c_str());
  std::printf("\n");
  std::vector<double> totals(columns.size(), 0.0);
  for (const auto& [name, label] : stages) {
    std::printf("%-44s", label.c_str());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const auto it = columns[i].figures->find(name);
      // A missing stage adds nothing to its column's sum. Unlike the memory table, runs without a
      // stage are not counted as zero.
      if (it == columns[i].figures->end() || it->second.empty()) {
        std::printf(" %12s", "-");
        continue;
      }
      const double m = Median(it->second);
      totals[i] += m;
      char text[32];
      std::snprintf(text, sizeof text, format, m);
      std::printf(" %12s", text);
    }
    std::printf("\n");
  }
  if (!sum) return;
  std::printf("%-44s", "sum of the medians");
  for (const double t : totals) {
    char text[32];
    std::snprintf(text, sizeof text, format, t);
    std::printf(" %12s", text);
  }
  std::printf("\n");
}

}  // namespace gvbench
