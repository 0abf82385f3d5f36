// One row of the benchmark table: a figure of ours beside its peer's from the same run, their
// ratio and the ratio we aim for. scripts/bench gathers the rows of every benchmark program
// (the lines that start with "row") into one table.
#pragma once

#include <cstdio>
#include <string>

namespace gvbench {

// Three significant digits, without an exponent.
inline std::string Figure(double value, const std::string& unit) {
  char text[64];
  std::snprintf(text, sizeof text,
                value >= 100  ? "%.0f %s"
                : value >= 10 ? "%.1f %s"
                              : "%.2f %s",
                value, unit.c_str());
  return text;
}

// The ratio ours / peer, and whether it is within target ("" for a figure without one).
inline void PrintRow(const std::string& figure, double ours, double peer, const std::string& unit,
                     const std::string& target, bool met) {
  const char* verdict = target.empty() ? "" : met ? "met" : "NOT met";
  std::printf("row\t%s\t%s\t%s\t%.2f\t%s\t%s\n", figure.c_str(), Figure(ours, unit).c_str(),
              Figure(peer, unit).c_str(), peer != 0 ? ours / peer : 0.0,
              target.empty() ? "-" : target.c_str(), verdict);
  std::fflush(stdout);
}

}  // namespace gvbench
