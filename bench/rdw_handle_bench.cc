// Writing and reading 1,000,000 records of five short fields through the RDW
// handle layer, side by side with raw fwrite/fread of the very same bytes.
// The ratios ours/peer are printed after the table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qx/rdw.h"
#include "bench_ratio.h"

namespace {

// Times writing and reading 1,000,000 five-field records through the RDW handle against stdio on
// identical bytes. data() builds its records once, on first use, holding both the field strings
// and the same rows pre-framed. write_raw dumps the descriptor and the framed records.
// write_handle passes each row to putRDWlist and then writeRDW. Read benchmarks write their file
// through the handle once, outside the timed loop, then read it per iteration and delete it at the
// end. main names the runs with the /iterations:5 suffix that Iterations(5) adds.
constexpr int kRecords = 1000000;
constexpr int kFields = 5;

// TMPDIR, or /tmp when TMPDIR is unset or empty, plus the tag and pid keeps concurrent runs from
// sharing a file.
std::string file_path(const char* tag) {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/qx_rdw_bench_" + tag + "_" + std::to_string(getpid());
}

// Five short fields per record, varying a little from record to record.
struct Data {
  std::vector<std::string> values;  // kRecords * kFields
  std::vector<std::string> records; // the same, framed as RDW records
  std::string descriptor;           // the descriptor record of the names
  Data() {
    descriptor = frame({"USER", "ROLE", "DATE", "FLAG", "GROUP"});
    values.reserve(static_cast<size_t>(kRecords) * kFields);
    for (int i = 0; i < kRecords; ++i) {
      std::string f[kFields] = {"user" + std::to_string(i % 10000), (i % 3) ? "staff" : "admin",
                                "2026-12-" + std::to_string(10 + i % 20), (i % 2) ? "Y" : "",
                                "grp" + std::to_string(i % 97)};
      records.push_back(frame(std::vector<std::string>(f, f + kFields)));
      for (auto& s : f) values.push_back(std::move(s));
    }
  }
  // A framed record is a 2-byte little-endian len, then a length word and the bytes of each field,
  // then len again. An empty field is stored as one zero byte of length 1. For fields "ab" and "",
  // len = 2 + (2+2) + (2+1) = 9, giving the 11 bytes 09 00 02 00 a b 01 00 00 09 00.
  static std::string frame(const std::vector<std::string>& fields) {
    std::string rec;
    int len = 2;
    for (auto& s : fields) len += 2 + static_cast<int>(s.empty() ? 1 : s.size());
    auto word = [&](int v) {
      rec += static_cast<char>(v & 0xFF);
      rec += static_cast<char>((v >> 8) & 0xFF);
    };
    word(len);
    for (auto& s : fields) {
      word(static_cast<int>(s.empty() ? 1 : s.size()));
      rec += s.empty() ? std::string(1, '\0') : s;
    }
    word(len);
    return rec;
  }
};

const Data& data() {
  static const Data d;
  return d;
}

// These are non-const pointers because openRDW_W takes char**.
char* kNames[kFields] = {const_cast<char*>("USER"), const_cast<char*>("ROLE"), const_cast<char*>("DATE"),
                         const_cast<char*>("FLAG"), const_cast<char*>("GROUP")};

void write_handle(const std::string& path) {
  const Data& d = data();
  RDW_HANDLE* h = openRDW_W(path.c_str(), kFields, 32, kNames);
  char* row[kFields];
  for (int i = 0; i < kRecords; ++i) {
    // The row points into d.values, so nothing is copied per record.
    for (int f = 0; f < kFields; ++f) row[f] = const_cast<char*>(d.values[static_cast<size_t>(i) * kFields + f].c_str());
    putRDWlist(h, row, nullptr);
    writeRDW(h);
  }
  closeRDW(h);
}

void write_raw(const std::string& path) {
  const Data& d = data();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(d.descriptor.data(), 1, d.descriptor.size(), f);
  for (const std::string& r : d.records) std::fwrite(r.data(), 1, r.size(), f);
  std::fclose(f);
}

void BM_Write_RawStdio(benchmark::State& state) {
  std::string path = file_path("raw");
  for (auto _ : state) write_raw(path);
  std::remove(path.c_str());
}

void BM_Write_Handle(benchmark::State& state) {
  std::string path = file_path("handle");
  for (auto _ : state) write_handle(path);
  std::remove(path.c_str());
}

void BM_Read_RawStdio(benchmark::State& state) {
  std::string path = file_path("rawread");
  write_handle(path);
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    long total = 0;
    unsigned char w[2];
    // Each 2-byte little-endian word is taken as a length, and that many bytes are read and
    // summed. The loop ends at end of file or on a short read. The 64 KiB buffer covers any 16-bit
    // length.
    while (std::fread(w, 1, 2, f) == 2) {
      size_t len = static_cast<size_t>(w[0] | (w[1] << 8));
      if (std::fread(buf.data(), 1, len, f) != len) break;
      total += static_cast<long>(len);
    }
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
  std::remove(path.c_str());
}

void BM_Read_Handle(benchmark::State& state) {
  std::string path = file_path("handleread");
  write_handle(path);
  for (auto _ : state) {
    RDW_HANDLE* h = openRDW_R(path.c_str(), kFields, 32);
    long total = 0;
    while (readRDW(h) == 0) total += h->values[0][0];
    closeRDW(h);
    benchmark::DoNotOptimize(total);
  }
  std::remove(path.c_str());
}

// Reading by field name, as most callers do.
void BM_Read_HandleGetByName(benchmark::State& state) {
  std::string path = file_path("handlename");
  write_handle(path);
  char user[33], role[33], date[33], flag[33], group[33];
  for (auto _ : state) {
    RDW_HANDLE* h = openRDW_R(path.c_str(), kFields, 32);
    long total = 0;
    while (readRDW(h) == 0) {
      // Each call copies all five fields by name into 33-byte buffers.
      getRDW(h, "USER", user, "ROLE", role, "DATE", date, "FLAG", flag, "GROUP", group, nullptr);
      total += user[0];
    }
    closeRDW(h);
    benchmark::DoNotOptimize(total);
  }
  std::remove(path.c_str());
}

}  // namespace

// Iterations are fixed at 5 because each one processes a million records.
BENCHMARK(BM_Write_RawStdio)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Write_Handle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Read_RawStdio)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Read_Handle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Read_HandleGetByName)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  return qxbench::run(argc, argv,
                       {{"BM_Write_Handle/iterations:5", "BM_Write_RawStdio/iterations:5"},
                        {"BM_Read_Handle/iterations:5", "BM_Read_RawStdio/iterations:5"},
                        {"BM_Read_HandleGetByName/iterations:5", "BM_Read_RawStdio/iterations:5"}});
}
