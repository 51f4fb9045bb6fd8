// A console reporter that also prints ours/peer ratios for pairs of
// benchmarks named in the table given to it. The ratios use CPU time: the
// build machines are shared, and wall time there mostly measures the others.
// Where the work happens outside the calling process (a child, a server),
// CPU time says little, and wall-time ratios are printed as well.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qxbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Pairs of (ours, peer) benchmark names.
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs, bool wall_too = false)
      : pairs_(std::move(pairs)), wall_too_(wall_too) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
      wall_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    print("ratio", cpu_);
    if (wall_too_) print("wall ratio", wall_);
  }

 private:
  void print(const char* label, const std::map<std::string, double>& times) const {
    for (const auto& [ours, peer] : pairs_) {
      auto a = times.find(ours), b = times.find(peer);
      if (a == times.end() || b == times.end() || b->second <= 0) continue;
      std::printf("%s %-40s / %-32s = %.2f\n", label, ours.c_str(), peer.c_str(), a->second / b->second);
    }
  }

  std::vector<std::pair<std::string, std::string>> pairs_;
  bool wall_too_;
  std::map<std::string, double> cpu_;
  std::map<std::string, double> wall_;
};

inline int run(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs,
               bool wall_too = false) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(pairs), wall_too);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qxbench
