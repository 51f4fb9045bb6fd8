// Building a chain by ADD at the end: QXchain against the intrusive tail
// queue a C programmer would write (sys/queue.h TAILQ_INSERT_TAIL), for 100k
// and 1M blocks. Adding at the end is constant time, so 1M must cost about
// ten times 100k; the ratios print that and the cost beside the tail queue.
#include <benchmark/benchmark.h>
#include <sys/queue.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qx/chain.h"
#include "bench_ratio.h"

namespace {

// A caller's block: some data before the link pair, as in the signal stack.
struct Block {
  uint64_t id;
  QXCHAIN_LINK link;
};

void BM_QXchain_AddEnd(benchmark::State& state) {
  std::vector<Block> blocks(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    QXCHAIN_ANCHOR anchor{nullptr, nullptr};
    for (Block& b : blocks) {
      if (QXchain(&anchor, &b, nullptr, &b.link, QXCHAIN_ADD | QXCHAIN_END, 0) != QXCHAIN_OK) {
        state.SkipWithError("QXchain ADD failed");
        return;
      }
    }
    benchmark::DoNotOptimize(anchor.last_p);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct PeerBlock {
  uint64_t id;
  TAILQ_ENTRY(PeerBlock) link;
};
TAILQ_HEAD(PeerHead, PeerBlock);

void BM_TailQueue_InsertTail(benchmark::State& state) {
  std::vector<PeerBlock> blocks(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    PeerHead head;
    TAILQ_INIT(&head);
    for (PeerBlock& b : blocks) TAILQ_INSERT_TAIL(&head, &b, link);
    benchmark::DoNotOptimize(TAILQ_LAST(&head, PeerHead));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_QXchain_AddEnd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TailQueue_InsertTail)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qxbench::run(argc, argv,
                      {{"BM_QXchain_AddEnd/1000000", "BM_QXchain_AddEnd/100000"},
                       {"BM_QXchain_AddEnd/100000", "BM_TailQueue_InsertTail/100000"},
                       {"BM_QXchain_AddEnd/1000000", "BM_TailQueue_InsertTail/1000000"}},
                      /*wall_too=*/true);
}
