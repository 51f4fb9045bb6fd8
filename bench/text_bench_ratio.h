// Prints ours/peer CPU-time ratios for pairs of benchmarks after the usual
// console report. CPU time, because the build machines are shared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace textbench {

// Records each run's adjusted CPU time by benchmark name as the normal console report is printed.
// After Finalize it prints ours divided by peer for each configured pair.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // Names include arguments such as "/0". A later run with the same name overwrites the earlier
    // time.
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [ours, peer] : pairs_) {
      auto a = times_.find(ours), b = times_.find(peer);
      // A pair is skipped when either side did not run, for example because it was filtered out,
      // or when the peer time is not positive. This avoids dividing by zero.
      if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
      std::printf("ratio %-36s / %-36s = %.2f\n", ours.c_str(), peer.c_str(), a->second / b->second);
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> times_;
};

// Always returns 0, whatever the benchmarks reported.
inline int run(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace textbench
