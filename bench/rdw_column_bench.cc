// GetColData against a straightforward hand-written CSV split: split the
// header at commas into names, split the line into its quoted values, pick
// the column. Ratios ours/peer are printed after the table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qx/rdw.h"
#include "bench_ratio.h"

namespace {

// Fetches three columns (the first, a middle one and the last) from one fixed header and quoted
// line. This is done through GetColData and through a hand-written peer that re-splits both header
// and line on every call. The last value contains a comma inside its quotes, so a split at every
// comma would cut it.
const char* kHeader = "USER,ROLE,CREATED,EXPIRES,FLAGS,GROUP,HOME,SHELL,COMMENT";
const char* kLine =
    "\"jsmith\",\"staff\",\"2026-01-02\",\"2027-01-02\",\"YN\",\"ops\",\"/home/jsmith\",\"/bin/sh\","
    "\"John Smith, operations\"";
const char* kColumns[] = {"USER", "GROUP", "COMMENT"};

// The peer: what a caller would write by hand.
std::vector<std::string> split_header(const std::string& header) {
  std::vector<std::string> names;
  std::string cur;
  for (char c : header) {
    if (c == ',') {
      if (!cur.empty()) names.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) names.push_back(cur);
  return names;
}

// A value runs from a quote to the next quote that is followed by a comma or the end of the line.
// For example, "a,b","c" yields a,b and c. An unterminated value stops the scan and returns the
// values found so far.
std::vector<std::string> split_quoted(const std::string& line) {
  std::vector<std::string> values;
  size_t i = 0;
  while ((i = line.find('"', i)) != std::string::npos) {
    size_t j = i + 1;
    for (;;) {
      j = line.find('"', j);
      if (j == std::string::npos) return values;
      if (j + 1 == line.size() || line[j + 1] == ',') break;
      ++j;
    }
    values.push_back(line.substr(i + 1, j - i - 1));
    i = j + 1;
  }
  return values;
}

// Returns the value length, -1 for an unknown name, or -2 when the line has fewer values than the
// header has names. The line is split only once the name is found.
int peer_get(std::string& out, const std::string& name, const std::string& header, const std::string& line) {
  std::vector<std::string> names = split_header(header);
  for (size_t k = 0; k < names.size(); ++k) {
    if (names[k] != name) continue;
    std::vector<std::string> values = split_quoted(line);
    if (k >= values.size()) return -2;
    out = values[k];
    return static_cast<int>(out.size());
  }
  return -1;
}

void BM_Column_GetColData(benchmark::State& state) {
  char dest[256];
  for (auto _ : state) {
    for (const char* c : kColumns) benchmark::DoNotOptimize(GetColData(dest, c, kHeader, kLine));
  }
}

void BM_Column_HandSplit(benchmark::State& state) {
  std::string out, header = kHeader, line = kLine;
  for (auto _ : state) {
    for (const char* c : kColumns) benchmark::DoNotOptimize(peer_get(out, c, header, line));
  }
}

}  // namespace

BENCHMARK(BM_Column_GetColData);
BENCHMARK(BM_Column_HandSplit);

int main(int argc, char** argv) {
  return qxbench::run(argc, argv, {{"BM_Column_GetColData", "BM_Column_HandSplit"}});
}
