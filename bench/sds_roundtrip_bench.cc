// Building a buffer of 20 mixed entries (16-bit, 32-bit, text) and reading
// every entry back by name: SDS against MessagePack (msgpack-cxx, header
// only), the serialiser a user would otherwise pick for typed, named values.
// Both sides look each name up by a linear scan, as SdsGetBufferEntry does.
// Ratios are printed in CPU and wall time. Without msgpack-cxx (Debian:
// libmsgpack-cxx-dev) there is no peer and the program says so.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qx/sds.h"
#include "bench_ratio.h"

#if __has_include(<msgpack.hpp>)
#define MSGPACK_NO_BOOST
#include <msgpack.hpp>
#define QX_BENCH_PEER_MSGPACK 1
#else
#define QX_BENCH_PEER_MSGPACK 0
#endif

namespace {
#if QX_BENCH_PEER_MSGPACK

struct Field {
  std::string name;
  unsigned char type;
  uint16_t s;
  uint32_t l;
  std::string text;
};

const std::vector<Field>& fields() {
  static const std::vector<Field> all = [] {
    std::vector<Field> f;
    for (int i = 0; i < 20; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "FIELD_%02d", i);
      Field x{name, 0, 0, 0, {}};
      switch (i % 3) {
        case 0: x.type = SDS_TYPE_SHORT; x.s = static_cast<uint16_t>(1000 + i); break;
        case 1: x.type = SDS_TYPE_LONG; x.l = 100000u * static_cast<uint32_t>(i) + 7; break;
        default: x.type = SDS_TYPE_TEXT; x.text = "value text " + std::to_string(i); break;
      }
      f.push_back(x);
    }
    return f;
  }();
  return all;
}

// --- SDS ---------------------------------------------------------------------

void* sds_build(uint32_t& size) {
  SDS_LIST* list = SdsInitList();
  for (const Field& f : fields()) {
    switch (f.type) {
      case SDS_TYPE_SHORT: SdsAddListEntry(list, f.name.c_str(), 2, &f.s, f.type); break;
      case SDS_TYPE_LONG: SdsAddListEntry(list, f.name.c_str(), 4, &f.l, f.type); break;
      default:
        SdsAddListEntry(list, f.name.c_str(), static_cast<uint32_t>(f.text.size()), f.text.data(), f.type);
    }
  }
  void* buffer = nullptr;
  SdsCreateBuffer(list, &size, &buffer);
  SdsFreeList(list);
  return buffer;
}

uint64_t sds_read(void* buffer) {
  uint64_t sum = 0;
  for (const Field& f : fields()) {
    uint32_t length = 0;
    void* value = nullptr;
    if (SdsGetBufferEntry(f.name.c_str(), buffer, &length, &value) != SDS_RC_SUCCESS) return 0;
    // memcpy copies the 2 or 4 bytes out of the buffer without assuming the value pointer is
    // aligned for uint16_t or uint32_t.
    if (f.type == SDS_TYPE_SHORT) {
      uint16_t v;
      std::memcpy(&v, value, 2);
      sum += v;
    } else if (f.type == SDS_TYPE_LONG) {
      uint32_t v;
      std::memcpy(&v, value, 4);
      sum += v;
    } else {
      // A text adds its length plus its first byte, so it needs a non-empty text, which every
      // generated one is. For example, FIELD_02 holds "value text 2", which adds 12 plus the code
      // of 'v'.
      sum += length + static_cast<unsigned char*>(value)[0];
    }
  }
  return sum;
}

// Each iteration builds a buffer and frees it. DoNotOptimize keeps the build from being discarded.
void BM_Sds_Build(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t size = 0;
    void* buffer = sds_build(size);
    benchmark::DoNotOptimize(buffer);
    SdsFreeBuffer(buffer);
  }
}

// Each iteration builds, reads all 20 names back and frees the buffer, so the read is never timed
// without its build.
void BM_Sds_BuildAndReadByName(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t size = 0;
    void* buffer = sds_build(size);
    benchmark::DoNotOptimize(sds_read(buffer));
    SdsFreeBuffer(buffer);
  }
}

// --- the peer ------------------------------------------------------------------

const char* const kPeerName = "msgpack-cxx";

// Packs one map with 20 entries in the order of fields(). Each key is a str header followed by its
// body. Shorts go as uint16 and longs as uint32. Texts go as str without a terminator, matching
// the SDS lengths. It appends to out, so out must start empty to hold a single map.
void peer_build(msgpack::sbuffer& out) {
  msgpack::packer<msgpack::sbuffer> pk(&out);
  pk.pack_map(static_cast<uint32_t>(fields().size()));
  for (const Field& f : fields()) {
    pk.pack_str(static_cast<uint32_t>(f.name.size()));
    pk.pack_str_body(f.name.data(), static_cast<uint32_t>(f.name.size()));
    switch (f.type) {
      case SDS_TYPE_SHORT: pk.pack_uint16(f.s); break;
      case SDS_TYPE_LONG: pk.pack_uint32(f.l); break;
      default:
        pk.pack_str(static_cast<uint32_t>(f.text.size()));
        pk.pack_str_body(f.text.data(), static_cast<uint32_t>(f.text.size()));
    }
  }
}

uint64_t peer_read(const msgpack::sbuffer& in) {
  // The handle owns the unpacked objects, so root, map and every value pointer stay valid only
  // while the handle is alive in this function.
  msgpack::object_handle handle = msgpack::unpack(in.data(), in.size());
  const msgpack::object& root = handle.get();
  if (root.type != msgpack::type::MAP) return 0;
  const msgpack::object_map& map = root.via.map;
  uint64_t sum = 0;
  for (const Field& f : fields()) {
    const msgpack::object* value = nullptr;
    // Keys are compared by size first and then byte by byte. This is the same linear scan per name
    // that the SDS side performs.
    for (uint32_t i = 0; i < map.size; ++i) {
      const msgpack::object& key = map.ptr[i].key;
      if (key.type == msgpack::type::STR && key.via.str.size == f.name.size() &&
          std::memcmp(key.via.str.ptr, f.name.data(), f.name.size()) == 0) {
        value = &map.ptr[i].val;
        break;
      }
    }
    // A missing name returns 0, the same as an SDS lookup failure, and same_results rejects 0.
    if (!value) return 0;
    if (f.type == SDS_TYPE_TEXT) {
      const std::string_view text = value->as<std::string_view>();
      sum += text.size() + static_cast<unsigned char>(text[0]);
    } else {
      // as<uint32_t> reads both the uint16 and the uint32 values, so the sum matches what sds_read
      // adds for shorts and longs.
      sum += value->as<uint32_t>();
    }
  }
  return sum;
}

// Each iteration packs into a fresh sbuffer, so the cost of its allocation is counted, just as the
// SDS build counts its buffer.
void BM_Peer_Build(benchmark::State& state) {
  for (auto _ : state) {
    msgpack::sbuffer out;
    peer_build(out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Peer_BuildAndReadByName(benchmark::State& state) {
  for (auto _ : state) {
    msgpack::sbuffer out;
    peer_build(out);
    benchmark::DoNotOptimize(peer_read(out));
  }
}

// Both sides must read back the same values, or the comparison means nothing.
bool same_results() {
  // Builds and reads each side once. The result is true only when both sums agree and are
  // non-zero, so two failed reads, both 0, do not pass.
  uint32_t size = 0;
  void* buffer = sds_build(size);
  const uint64_t ours = sds_read(buffer);
  SdsFreeBuffer(buffer);
  msgpack::sbuffer out;
  peer_build(out);
  return ours != 0 && ours == peer_read(out);
}

BENCHMARK(BM_Sds_Build);
BENCHMARK(BM_Peer_Build);
BENCHMARK(BM_Sds_BuildAndReadByName);
BENCHMARK(BM_Peer_BuildAndReadByName);
#endif

}  // namespace

int main(int argc, char** argv) {
#if QX_BENCH_PEER_MSGPACK
  // This check runs before any benchmark, and the program exits with status 1 when the two sides
  // disagree.
  if (!same_results()) {
    std::fprintf(stderr, "sds and %s read back different values\n", kPeerName);
    return 1;
  }
  benchmark::AddCustomContext("peer", kPeerName);
  // Each pair is ours first and the peer second. wall_too asks for wall-time ratios as well as CPU
  // ratios.
  return qxbench::run(argc, argv,
                      {{"BM_Sds_Build", "BM_Peer_Build"}, {"BM_Sds_BuildAndReadByName", "BM_Peer_BuildAndReadByName"}},
                      /*wall_too=*/true);
#else
  (void)argc;
  (void)argv;
  std::puts("sds_roundtrip_bench: skipped, msgpack-cxx (libmsgpack-cxx-dev) is not installed");
  return 0;
#endif
}
