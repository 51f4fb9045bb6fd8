// Masks with position markers, captures wanted, on a 30,000-character
// subject: QXRegExec against POSIX regcomp/regexec (REG_EXTENDED, one
// subexpression per marker) of the equivalent expression, compiled once, as
// a C programmer would. Each mask must run in well under 10 ms whatever it
// is; the masks that give the backtracking search the most to do are here.
// One mask without captures runs against glibc fnmatch.
#include <benchmark/benchmark.h>
#include <fnmatch.h>
#include <regex.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qx/text.h"
#include "bench_ratio.h"

namespace {

constexpr size_t kLength = 30000;

struct Case {
  const char* label;
  std::string mask;   // ours
  std::string regex;  // POSIX extended, anchored, one group per marker
  std::string subject;
  bool matches;
};

std::string stars_then(int stars, const char* tail, const char* between) {
  std::string s;
  for (int i = 0; i < stars; ++i) s += between;
  return s + tail;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    std::vector<Case> c;
    const std::string as(kLength, 'a');
    std::string name(kLength - 4, 'n');
    name += ".ext";
    // Name and extension: the usual split.
    c.push_back({"name_ext", "%1*.%2*", "^(.*)\\.(.*)$", name, true});
    // Twenty stars with a marker before a letter that is not there.
    c.push_back({"stars_nomatch", stars_then(20, "%1*b", "*a"), stars_then(20, "(.*)b$", ".*a").insert(0, "^"), as,
                 false});
    // Three markers, each before a star, then a letter that is not there.
    c.push_back({"three_markers_nomatch", "%1*%2*%3*x", "^(.*)(.*)(.*)x$", as, false});
    // Letters then digits, split by markers, matching.
    std::string letters_digits(kLength / 2, 'q');
    letters_digits += std::string(kLength / 2, '7');
    c.push_back({"class_runs", "%1%A%2%D%3", "^()[[:alpha:]]+()[[:digit:]]+()$", letters_digits, true});
    // A marker inside a run of stars that must give back all the way.
    std::string tail = as;
    tail.back() = 'z';
    c.push_back({"give_back", "*%1*%2?z", "^.*(.*)(.).z$", tail, true});
    // Counted class runs, each giving back, before a digit that is not there.
    c.push_back({"counted_classes_nomatch", stars_then(10, "%1%D", "%A{1-300}*"),
                 stars_then(10, "([[:digit:]])$", "[[:alpha:]]{1,300}.*").insert(0, "^"), as, false});
    // All ten slots, each marker before a star, then a letter that is not there.
    std::string ten_mask, ten_regex = "^";
    for (int slot = 0; slot < 10; ++slot) {
      ten_mask += "%" + std::to_string(slot) + "*a";
      ten_regex += "(.*a)";
    }
    c.push_back({"ten_slots_nomatch", ten_mask + "b", ten_regex + "b$", as, false});
    return c;
  }();
  return all;
}

void BM_QXRegExec(benchmark::State& state) {
  const Case& c = cases()[static_cast<size_t>(state.range(0))];
  QX_REGEX* regex = nullptr;
  if (QXRegCompile(&regex, c.mask.c_str(), QX_REG_CASE) != QX_REG_OK) {
    state.SkipWithError("mask did not compile");
    return;
  }
  char* captures[10] = {};
  for (auto _ : state) {
    int result = QXRegExec(regex, c.subject.c_str(), captures);
    if ((result == QX_REG_MATCH) != c.matches) {
      state.SkipWithError("unexpected result");
      break;
    }
    benchmark::DoNotOptimize(captures);
  }
  QXRegFree(regex);
  state.SetLabel(c.label);
}

void BM_regexec(benchmark::State& state) {
  const Case& c = cases()[static_cast<size_t>(state.range(0))];
  regex_t regex;
  if (regcomp(&regex, c.regex.c_str(), REG_EXTENDED) != 0) {
    state.SkipWithError("expression did not compile");
    return;
  }
  regmatch_t groups[10];
  for (auto _ : state) {
    int result = regexec(&regex, c.subject.c_str(), 10, groups, 0);
    if ((result == 0) != c.matches) {
      state.SkipWithError("unexpected result");
      break;
    }
    benchmark::DoNotOptimize(groups);
  }
  regfree(&regex);
  state.SetLabel(c.label);
}

// No captures: the plain name test against fnmatch.
void BM_QXRegExec_NoCaptures(benchmark::State& state) {
  QX_REGEX* regex = nullptr;
  QXRegCompile(&regex, "*.ext", QX_REG_CASE);
  const std::string& subject = cases()[0].subject;
  for (auto _ : state) benchmark::DoNotOptimize(QXRegExec(regex, subject.c_str(), nullptr));
  QXRegFree(regex);
}

void BM_fnmatch(benchmark::State& state) {
  const std::string& subject = cases()[0].subject;
  for (auto _ : state) benchmark::DoNotOptimize(fnmatch("*.ext", subject.c_str(), 0));
}

BENCHMARK(BM_QXRegExec)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_regexec)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXRegExec_NoCaptures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fnmatch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i < cases().size(); ++i) {
    std::string arg = "/" + std::to_string(i);
    pairs.emplace_back("BM_QXRegExec" + arg, "BM_regexec" + arg);
  }
  pairs.emplace_back("BM_QXRegExec_NoCaptures", "BM_fnmatch");
  return qxbench::run(argc, argv, pairs, /*wall_too=*/true);
}
