// Logical lookup against what a program would otherwise use: getenv of the
// same value. Ours takes a private copy under the service's lock, from the
// environment or from the logicals file (whose identity is looked at no more
// than once a second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "common/logical.h"
#include "qx/qxvenv.h"

namespace {

constexpr const char* kValue = "/opt/qx/share/qxvcomn/msg;/usr/local/share/qxvcomn/msg";

struct Setup {
  Setup() {
    char templ[] = "/tmp/qxbench.XXXXXX";
    std::string dir = mkdtemp(templ);
    std::string file = dir + "/logicals";
    std::ofstream(file) << "QX_BENCH_FILE=" << kValue << "\n";
    setenv("QX_LOGICALS_FILE", file.c_str(), 1);
    setenv("QX_BENCH_ENV", kValue, 1);
    unsetenv("QX_BENCH_FILE");
  }
};

void setup() { static Setup once; }

void BM_Getenv(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    const char* v = std::getenv("QX_BENCH_ENV");
    benchmark::DoNotOptimize(v ? std::strlen(v) : 0);
  }
}

void BM_LogicalValue_Environment(benchmark::State& state) {
  setup();
  for (auto _ : state) benchmark::DoNotOptimize(qx::logical_value("QX_BENCH_ENV"));
}

void BM_LogicalValue_File(benchmark::State& state) {
  setup();
  for (auto _ : state) benchmark::DoNotOptimize(qx::logical_value("QX_BENCH_FILE"));
}

void BM_LogicalDefined_File(benchmark::State& state) {
  setup();
  for (auto _ : state) benchmark::DoNotOptimize(qx::logical_defined("QX_BENCH_FILE"));
}

void BM_SharedText_File(benchmark::State& state) {
  setup();
  for (auto _ : state) benchmark::DoNotOptimize(qxvenv_logical("QX_BENCH_FILE"));
}

BENCHMARK(BM_Getenv);
BENCHMARK(BM_LogicalValue_Environment);
BENCHMARK(BM_LogicalValue_File);
BENCHMARK(BM_LogicalDefined_File);
BENCHMARK(BM_SharedText_File);

}  // namespace

int main(int argc, char** argv) {
  return qxbench::run(argc, argv,
                      {{"BM_LogicalValue_Environment", "BM_Getenv"},
                       {"BM_LogicalValue_File", "BM_Getenv"},
                       {"BM_LogicalDefined_File", "BM_Getenv"}});
}
