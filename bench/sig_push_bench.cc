// Pushing and popping a signal array, with nothing else pushed and with
// seven arrays already on the stack, against what a C programmer writes
// instead: sigaction to install the same two handlers and sigaction again to
// put the old ones back. The goal is a push and pop in 10 microseconds
// whatever the stack holds; both wall and CPU ratios are printed.
#include <signal.h>

#include <cstdlib>
#include <vector>

#include "bench_ratio.h"
#include "qx/sig.h"

namespace {

void on_signal(int) {}
void on_exit(int) {}

// Each array handles two signals and names an exit function, as a component
// that cleans up on its way out would.
QXSIGA resident[8][4];
QXSIGA pushed[] = {{SIGTERM, on_signal}, {SIGUSR2, on_signal}, {QXSIG_EXIT, on_exit}, {QXSIG_END, nullptr}};

void BM_QXsig_push_pop(benchmark::State& state) {
  const int residents = static_cast<int>(state.range(0)) - 1;
  for (int i = 0; i < residents; ++i) {
    resident[i][0] = {SIGTERM, on_signal};
    resident[i][1] = {SIGUSR1, on_signal};
    resident[i][2] = {QXSIG_EXIT, on_exit};
    resident[i][3] = {QXSIG_END, nullptr};
    if (QXsig(QXSIG_PUSH, resident[i]) != QXSIG_OK) state.SkipWithError("resident push failed");
  }
  for (auto _ : state) {
    if (QXsig(QXSIG_PUSH, pushed) != QXSIG_OK || QXsig(QXSIG_POP, pushed) != QXSIG_OK) {
      state.SkipWithError("push or pop failed");
      break;
    }
  }
  for (int i = residents - 1; i >= 0; --i) QXsig(QXSIG_POP, resident[i]);
}

void BM_sigaction_install_restore(benchmark::State& state) {
  const int signals[] = {SIGTERM, SIGUSR2};
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  struct sigaction old[2];
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) sigaction(signals[i], &action, &old[i]);
    for (int i = 0; i < 2; ++i) sigaction(signals[i], &old[i], nullptr);
  }
}

BENCHMARK(BM_QXsig_push_pop)->ArgName("arrays")->Arg(1)->Arg(8);
BENCHMARK(BM_sigaction_install_restore);

}  // namespace

int main(int argc, char** argv) {
  // The reports are rendered from the build's catalogues, as in a component.
  setenv("DPATH", QX_BENCH_MSG_DIR, 1);
  QXsig(QXSIG_PUSH, nullptr);  // the defaults, once, outside the measurement
  return qxbench::run(argc, argv,
                      {{"BM_QXsig_push_pop/arrays:1", "BM_sigaction_install_restore"},
                       {"BM_QXsig_push_pop/arrays:8", "BM_sigaction_install_restore"}},
                      /*wall_too=*/true);
}
