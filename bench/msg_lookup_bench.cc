// Message lookup and output against what a user would otherwise pick:
// qximsgv against glibc catgets on an equivalent gencat catalogue, and
// QXmsgf against fprintf of the same finished line with its strftime stamp.
// Ratios are printed in CPU time and in wall time, side by side. The goal
// for qximsgv with inserts is catgets + snprintf or better.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <nl_types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "msg/catalogue.h"
#include "qx/msg.h"
#include "qxmsgc/compiler.h"

namespace {

// Times message lookup and output through the library against glibc's catgets and fprintf, using
// the same 64 messages. Catalogues, built once per process, compiles a message source with qxmsgc
// into FAC001.dat. It writes this under a temporary directory exported as DPATH. It also runs
// gencat on an equivalent .msgs file and opens the result with catopen. Every benchmark calls
// catalogues() before its loop, so setup cost stays out of the timing. Each loop cycles through
// message numbers 1..64. main pairs each library benchmark with its peer and requests wall-time
// ratios as well.
constexpr int kMessages = 64;

struct Catalogues {
  std::string dir;
  // -1 is the value catopen returns on failure, checked below.
  nl_catd catd = reinterpret_cast<nl_catd>(-1);

  Catalogues() {
    char templ[] = "/tmp/qxbench.XXXXXX";
    dir = mkdtemp(templ);
    // The facility number 57 must match the 57 in every QX_MSGCODE below.
    std::string source = ".FACILITY QXBENCH 57\n.SEVERITY ERROR\n";
    std::ofstream gen(dir + "/bench.msgs");
    gen << "$set 1\n";
    for (int i = 1; i <= kMessages; ++i) {
      std::string text = "record " + std::to_string(i) + " of file %s has length %d, expected %d";
      source += "MSG" + std::to_string(i) + " " + text + "\n";
      // Each text carries %s, %d and %d, which the formatted benchmarks fill with one string and
      // two integers.
      gen << i << " %QXBENCH-E-MSG" << i << ", " << text << "\n";
    }
    source += ".END\n";
    gen.close();
    qxmsgc::Catalogue catalogue;
    qxmsgc::Diagnostic error;
    // Any setup failure aborts, since neither catalogue would be usable.
    if (!qxmsgc::parse_source(source, "bench.msg", catalogue, error)) std::abort();
    auto bytes = qxmsgc::build_catalogue(catalogue);
    std::ofstream(dir + "/FAC001.dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
    setenv("DPATH", dir.c_str(), 1);
    unsetenv("QX_QXIDEBUG");
    std::string cmd = "gencat " + dir + "/bench.cat " + dir + "/bench.msgs";
    // gencat has to be found on PATH, and a nonzero exit aborts.
    if (std::system(cmd.c_str()) != 0) std::abort();
    catd = catopen((dir + "/bench.cat").c_str(), 0);
    if (catd == reinterpret_cast<nl_catd>(-1)) std::abort();
  }
};

Catalogues& catalogues() {
  static Catalogues c;
  return c;
}

void BM_qximsgv(benchmark::State& state) {
  catalogues();
  QX_MSGBLOCK block{};
  int i = 0;
  for (auto _ : state) {
    // i = 0 gives message 1, i = 63 gives 64, and i = 64 wraps back to 1.
    block.code = QX_MSGCODE(57, 1 + i++ % kMessages, QX_SEV_ERROR);
    benchmark::DoNotOptimize(qximsgv("bench", 1, &block, nullptr, 2));
  }
}
BENCHMARK(BM_qximsgv);

void BM_catgets(benchmark::State& state) {
  nl_catd catd = catalogues().catd;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(catgets(catd, 1, 1 + i++ % kMessages, "missing"));
}
BENCHMARK(BM_catgets);

// The same finished text as the catalogue gives, with its inserts.
void BM_catgets_formatted(benchmark::State& state) {
  nl_catd catd = catalogues().catd;
  char area[512];
  int i = 0;
  for (auto _ : state) {
    const char* text = catgets(catd, 1, 1 + i++ % kMessages, "missing");
    benchmark::DoNotOptimize(snprintf(area, sizeof area, text, "users.rdw", 12, 14));
  }
}
BENCHMARK(BM_catgets_formatted);

void BM_qximsgv_formatted(benchmark::State& state) {
  catalogues();
  QX_MSGBLOCK block{};
  // Only the first three of the twelve slots are set; the rest are zero.
  intptr_t inserts[12] = {QX_INS("users.rdw"), 12, 14};
  int i = 0;
  for (auto _ : state) {
    block.code = QX_MSGCODE(57, 1 + i++ % kMessages, QX_SEV_ERROR);
    benchmark::DoNotOptimize(qximsgv("bench", 1, &block, inserts, 2));
  }
}
BENCHMARK(BM_qximsgv_formatted);

// Standard error goes to /dev/null for the output pair.
struct NullStderr {
  // This default member initializer runs before the constructor body, so the original fd 2 is
  // saved before it is redirected.
  int saved = dup(2);
  NullStderr() {
    int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 2);
    close(fd);
  }
  ~NullStderr() {
    dup2(saved, 2);
    close(saved);
  }
};

void BM_QXmsgf(benchmark::State& state) {
  catalogues();
  // The redirect lasts for the whole function, so every loop write goes to /dev/null.
  NullStderr quiet;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(QXmsgf(2, 1, "bench", QX_MSGCODE(57, 1 + i++ % kMessages, QX_SEV_ERROR), 0x8003,
                                    QX_INS("users.rdw"), QX_INS(12), QX_INS(14)));
  }
}
BENCHMARK(BM_QXmsgf);

void BM_fprintf_with_stamp(benchmark::State& state) {
  catalogues();
  NullStderr quiet;
  int i = 0;
  for (auto _ : state) {
    char text[512];
    // The message number is taken before ++i, so the prefix and the text use the same number.
    snprintf(text, sizeof text, "%%QXBENCH-E-MSG%d, record %d of file %s has length %d, expected %d", 1 + i % kMessages,
             1 + i % kMessages, "users.rdw", 12, 14);
    ++i;
    time_t now = time(nullptr);
    tm local{};
    // The stamp is rebuilt on every iteration, mirroring a fresh timestamp per output line.
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%a %b %e %Y %H:%M:%S", &local);
    benchmark::DoNotOptimize(fprintf(stderr, "%s  %s \n", text, stamp));
  }
}
BENCHMARK(BM_fprintf_with_stamp);

}  // namespace

int main(int argc, char** argv) {
  return qxbench::run(argc, argv,
                      {{"BM_qximsgv", "BM_catgets"},
                       {"BM_qximsgv_formatted", "BM_catgets_formatted"},
                       {"BM_QXmsgf", "BM_fprintf_with_stamp"}},
                      /*wall_too=*/true);
}
