// The date service beside the peers a user would otherwise pick:
// TEXT_TO_DATE against strptime, FORMAT_DATE against strftime, ADD_DAYS
// against std::chrono::sys_days arithmetic. Each pair does the same work:
// calendar text or date in, calendar date or text out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench_ratio.h"
#include "qx/date.h"

namespace {

// Opens the date service once per benchmark and closes it on destruction; slot, result and req are
// reused by every call the benchmark makes through it.
struct Service {
  RVSDATE_HANDLE* slot = nullptr;
  RVSDATE_RESULT result{};
  RVSDATE_REQUEST req{};
  Service() {
    unsetenv("QXI_DATEFMT");  // the installation's default, "MM/DD/YYYY"
    rvsdate(&slot, &result, RVSDATE_OPEN, &req);
  }
  ~Service() { rvsdate(&slot, &result, RVSDATE_CLOSE, &req); }
};

void BM_TextToDate_rvsdate(benchmark::State& state) {
  Service s;
  for (auto _ : state) {
    // The text is written again on each pass so every call parses the same input; 11 bytes are the
    // ten characters and their terminating NUL.
    std::memcpy(s.req.from_date.text, "12/04/1997", 11);
    rvsdate(&s.slot, &s.result, RVSDATE_TEXT_TO_DATE, &s.req);
    benchmark::DoNotOptimize(s.req.to_date.date);
  }
  // Only the last pass is checked: the service's date for 12/04/1997 must be 97338, the value the
  // FORMAT and ADD_DAYS benchmarks start from.
  if (s.req.to_date.date != 97338) state.SkipWithError("wrong date");
}
BENCHMARK(BM_TextToDate_rvsdate);

void BM_TextToDate_strptime(benchmark::State& state) {
  std::tm tm{};
  for (auto _ : state) {
    // Zeroed on each pass, as strptime writes only the fields its format names.
    tm = std::tm{};
    benchmark::DoNotOptimize(strptime("12/04/1997", "%m/%d/%Y", &tm));
    benchmark::DoNotOptimize(tm);
  }
}
BENCHMARK(BM_TextToDate_strptime);

void BM_FormatDate_rvsdate(benchmark::State& state) {
  Service s;
  char pattern[] = "MM/DD/YYYY";
  s.req.format = pattern;
  s.req.from_date.date = 97338;
  for (auto _ : state) {
    rvsdate(&s.slot, &s.result, RVSDATE_FORMAT_DATE, &s.req);
    benchmark::DoNotOptimize(s.req.to_date.text);
  }
  // The expected text ends in a blank after the year.
  if (std::strcmp(s.req.to_date.text, "12/04/1997 ") != 0) state.SkipWithError("wrong text");
}
BENCHMARK(BM_FormatDate_rvsdate);

// No pattern is set here, unlike FORMAT_DATE; main still pairs it with the same strftime peer.
void BM_FormatCurrent_rvsdate(benchmark::State& state) {
  Service s;
  s.req.from_date.date = 97338;
  for (auto _ : state) {
    rvsdate(&s.slot, &s.result, RVSDATE_FORMAT_CURRENT, &s.req);
    benchmark::DoNotOptimize(s.req.to_date.text);
  }
}
BENCHMARK(BM_FormatCurrent_rvsdate);

void BM_FormatDate_strftime(benchmark::State& state) {
  std::tm tm{};
  // The same date in std::tm terms: years since 1900, a zero-based month and a zero-based day of
  // the year.
  tm.tm_year = 97;
  tm.tm_mon = 11;
  tm.tm_mday = 4;
  tm.tm_yday = 337;
  char out[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strftime(out, sizeof out, "%m/%d/%Y", &tm));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FormatDate_strftime);

void BM_AddDays_rvsdate(benchmark::State& state) {
  Service s;
  int32_t n = 0;
  for (auto _ : state) {
    s.req.to_date.date = 97338;
    // Offsets cycle from 0 to 1023 so no call can be folded to a constant; the chrono peer uses
    // the same sequence.
    s.req.num_days = n++ & 1023;
    rvsdate(&s.slot, &s.result, RVSDATE_ADD_DAYS, &s.req);
    benchmark::DoNotOptimize(s.req.new_date.date);
  }
}
BENCHMARK(BM_AddDays_rvsdate);

void BM_AddDays_chrono(benchmark::State& state) {
  using namespace std::chrono;
  int32_t n = 0;
  for (auto _ : state) {
    year_month_day start{year{1997}, December, day{4}};
    // Keeps the compiler from computing the constant start date ahead of the loop.
    benchmark::DoNotOptimize(start);
    year_month_day moved{sys_days{start} + days{n++ & 1023}};
    benchmark::DoNotOptimize(moved);
  }
}
BENCHMARK(BM_AddDays_chrono);

}  // namespace

int main(int argc, char** argv) {
  return qxbench::run(argc, argv,
                      {{"BM_TextToDate_rvsdate", "BM_TextToDate_strptime"},
                       {"BM_FormatDate_rvsdate", "BM_FormatDate_strftime"},
                       {"BM_FormatCurrent_rvsdate", "BM_FormatDate_strftime"},
                       {"BM_AddDays_rvsdate", "BM_AddDays_chrono"}});
}
