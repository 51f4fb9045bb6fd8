// qxcompress and qxdecompress throughput against memcpy of the same bytes,
// on 512-byte records with runs (blank- and zero-padded fields) and without
// (text with no five equal bytes in a row).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qx/text.h"
#include "bench_ratio.h"

namespace {

constexpr size_t kRecord = 512;
// 512 bytes times 2048 records gives 1,048,576 bytes.
constexpr size_t kRecords = 2048;  // 1 MiB in all

// Fixed seeds, 1 with runs and 2 without, give the same bytes on every call. Each field has 4 to
// 31 uppercase letters. With runs, a field is followed by 8 to 47 blanks or zeros. The last field
// is cut by the resize so the result is exactly 1 MiB.
std::vector<unsigned char> records(bool with_runs) {
  std::mt19937 random(with_runs ? 1 : 2);
  std::vector<unsigned char> out;
  out.reserve(kRecord * kRecords);
  while (out.size() < kRecord * kRecords) {
    size_t field = 4 + random() % 28;
    for (size_t i = 0; i < field; ++i) out.push_back(static_cast<unsigned char>('A' + random() % 26));
    if (with_runs) out.insert(out.end(), 8 + random() % 40, random() % 2 ? ' ' : 0);
  }
  out.resize(kRecord * kRecords);
  return out;
}

void BM_qxcompress(benchmark::State& state) {
  // range(0) converts to bool: Arg(0) gives records without runs and Arg(1) gives records with
  // them.
  auto input = records(state.range(0));
  // One record-sized output buffer is reused for every record.
  std::vector<unsigned char> output(kRecord);
  for (auto _ : state) {
    for (size_t r = 0; r < kRecords; ++r) {
      benchmark::DoNotOptimize(qxcompress(input.data() + r * kRecord, output.data(), kRecord));
    }
    // ClobberMemory makes the writes into output count as observable, so the work inside the loop
    // cannot be dropped.
    benchmark::ClobberMemory();
  }
  // Bytes are counted uncompressed, so the throughput compares directly with the memcpy peer.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.SetLabel(state.range(0) ? "records with runs" : "records without runs");
}

// The peer of both directions: copying the uncompressed records.
void BM_memcpy_records(benchmark::State& state) {
  auto input = records(state.range(0));
  std::vector<unsigned char> output(kRecord);
  for (auto _ : state) {
    for (size_t r = 0; r < kRecords; ++r) std::memcpy(output.data(), input.data() + r * kRecord, kRecord);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

// Compressed records stored back to back in bytes. Each records entry gives the start offset and
// the compressed length of one record.
struct Packed {
  std::vector<unsigned char> bytes;
  std::vector<std::pair<size_t, unsigned>> records;  // offset, length
};

// Done once before timing. Each record is compressed into out, and only its first n bytes are
// appended.
Packed packed(bool with_runs) {
  auto input = records(with_runs);
  Packed p;
  std::vector<unsigned char> out(kRecord);
  for (size_t r = 0; r < kRecords; ++r) {
    unsigned n = qxcompress(input.data() + r * kRecord, out.data(), kRecord);
    p.records.emplace_back(p.bytes.size(), n);
    p.bytes.insert(p.bytes.end(), out.begin(), out.begin() + n);
  }
  return p;
}

void BM_qxdecompress(benchmark::State& state) {
  // Packing happens outside the timed loop, so only decompression is measured.
  Packed p = packed(state.range(0));
  std::vector<unsigned char> output(kRecord);
  for (auto _ : state) {
    for (const auto& [offset, length] : p.records) {
      benchmark::DoNotOptimize(qxdecompress(p.bytes.data() + offset, output.data(), length));
    }
    benchmark::ClobberMemory();
  }
  // Counts the 1 MiB of restored bytes, not the compressed size, so the figure matches the memcpy
  // and qxcompress runs.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRecord * kRecords));
  state.SetLabel(state.range(0) ? "records with runs" : "records without runs");
}

BENCHMARK(BM_qxcompress)->Arg(0)->Arg(1);
BENCHMARK(BM_qxdecompress)->Arg(0)->Arg(1);
// Arg(0) and Arg(1) produce the names ending in "/0" and "/1" that main pairs.
BENCHMARK(BM_memcpy_records)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  // Both directions for a record kind are compared against the same memcpy run.
  return qxbench::run(argc, argv,
                        {{"BM_qxcompress/0", "BM_memcpy_records/0"},
                         {"BM_qxcompress/1", "BM_memcpy_records/1"},
                         {"BM_qxdecompress/0", "BM_memcpy_records/0"},
                         {"BM_qxdecompress/1", "BM_memcpy_records/1"}});
}
