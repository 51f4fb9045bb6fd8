// Name selection: QXRegExec (compiled once, exact case) and QXstrcmp against
// glibc fnmatch, on 100,000 file names of the kind a scheduler or a media
// manager sees, with the usual masks; and a mask of 20 stars against a
// 200-character name.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <random>
#include <string>
#include <vector>

#include "qx/text.h"
#include "bench_ratio.h"

namespace {

// Builds 100,000 names once from seed 42. Each name is a stem, then with even odds "_" and a
// number below 100000, then "sip" one time in four, then an extension, which may be empty. For
// example, "report_4711sip.log" is a possible name.
const std::vector<std::string>& names() {
  static const std::vector<std::string> list = [] {
    const char* stems[] = {"abc", "main", "report", "mississippi", "backup", "job", "sched", "util", "a", "cfg"};
    const char* exts[] = {".c", ".h", ".txt", ".log", ".dat", "", ".tar.gz", ".cpp", ".x", ".bak"};
    std::mt19937 random(42);
    std::vector<std::string> out;
    out.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      std::string name = stems[random() % 10];
      if (random() % 2) {
        name += '_';
        name += std::to_string(random() % 100000);
      }
      if (random() % 4 == 0) name += "sip";
      name += exts[random() % 10];
      out.push_back(name);
    }
    return out;
  }();
  return list;
}

// Indices 0 to 3 match DenseRange(0, 3) and the "/0" to "/3" names paired in main.
const char* kMasks[] = {"*.c", "abc*.*", "[a-c]*x", "*sip*"};

void BM_QXRegExec(benchmark::State& state) {
  QX_REGEX* regex = nullptr;
  // Compiled once outside the timed loop. The compile result is not checked.
  QXRegCompile(&regex, kMasks[state.range(0)], QX_REG_CASE);
  for (auto _ : state) {
    int selected = 0;
    // A name counts as selected when QXRegExec returns 0. Passing nullptr asks for no captures.
    for (const std::string& name : names()) selected += QXRegExec(regex, name.c_str(), nullptr) == 0;
    benchmark::DoNotOptimize(selected);
  }
  QXRegFree(regex);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names().size()));
  state.SetLabel(kMasks[state.range(0)]);
}

void BM_QXstrcmp(benchmark::State& state) {
  const char* mask = kMasks[state.range(0)];
  for (auto _ : state) {
    int selected = 0;
    // The mask is passed as text on every call, with no compiled form.
    for (const std::string& name : names()) selected += QXstrcmp(name.c_str(), mask, 0, 0);
    benchmark::DoNotOptimize(selected);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names().size()));
  state.SetLabel(mask);
}

void BM_fnmatch(benchmark::State& state) {
  const char* mask = kMasks[state.range(0)];
  for (auto _ : state) {
    int selected = 0;
    // fnmatch returns 0 on a match. Flags 0 means no FNM_PATHNAME or FNM_PERIOD.
    for (const std::string& name : names()) selected += fnmatch(mask, name.c_str(), 0) == 0;
    benchmark::DoNotOptimize(selected);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names().size()));
  state.SetLabel(mask);
}

// Twenty "*a" followed by "*b" makes a 42-character mask. A name made only of 'a' never matches
// it, so every way of placing the stars is tried.
std::string many_stars() {
  std::string mask;
  for (int i = 0; i < 20; ++i) mask += "*a";
  return mask + "*b";
}

void BM_QXRegExec_20stars(benchmark::State& state) {
  QX_REGEX* regex = nullptr;
  QXRegCompile(&regex, many_stars().c_str(), QX_REG_CASE);
  // 200 'a' characters and no 'b'.
  std::string name(200, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(QXRegExec(regex, name.c_str(), nullptr));
  QXRegFree(regex);
}

// The same mask with a position marker, captures wanted: not the glob loop
// but the greedy search, which soon hands over to the position search.
void BM_QXRegExec_20stars_captures(benchmark::State& state) {
  QX_REGEX* regex = nullptr;
  // The marker "%1" is appended after "*b", and a captures array is passed, which selects the
  // capturing search.
  QXRegCompile(&regex, (many_stars() + "%1").c_str(), QX_REG_CASE);
  std::string name(200, 'a');
  char* captures[10] = {};
  for (auto _ : state) benchmark::DoNotOptimize(QXRegExec(regex, name.c_str(), captures));
  QXRegFree(regex);
}

void BM_fnmatch_20stars(benchmark::State& state) {
  std::string mask = many_stars(), name(200, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(fnmatch(mask.c_str(), name.c_str(), 0));
}

BENCHMARK(BM_QXRegExec)->DenseRange(0, 3);
BENCHMARK(BM_QXstrcmp)->DenseRange(0, 3);
BENCHMARK(BM_fnmatch)->DenseRange(0, 3);
// Microsecond units keep these short single-name runs readable.
BENCHMARK(BM_QXRegExec_20stars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QXRegExec_20stars_captures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fnmatch_20stars)->Unit(benchmark::kMicrosecond);

}  // namespace

// Each mask's fnmatch run serves as the peer for both QXRegExec and QXstrcmp. For example, i = 2
// gives "BM_QXRegExec/2" and "BM_QXstrcmp/2", each against "BM_fnmatch/2".
int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 4; ++i) {
    std::string arg(1, '/');
    arg += std::to_string(i);
    pairs.emplace_back("BM_QXRegExec" + arg, "BM_fnmatch" + arg);
    pairs.emplace_back("BM_QXstrcmp" + arg, "BM_fnmatch" + arg);
  }
  pairs.emplace_back("BM_QXRegExec_20stars", "BM_fnmatch_20stars");
  pairs.emplace_back("BM_QXRegExec_20stars_captures", "BM_fnmatch_20stars");
  // No wall_too argument, so the default ratio reporting applies.
  return qxbench::run(argc, argv, pairs);
}
