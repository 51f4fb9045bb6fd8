#include "text/compress.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"

namespace qx::text {
namespace {

constexpr unsigned kLongestRun = 65535;

// The in-place work buffer: one for the process, grown on demand, never
// shrunk, freed by the clean-up call. Callers do not compress in place from
// two threads at once.
unsigned char* g_work = nullptr;
unsigned g_work_size = 0;

void put_run(unsigned char* out, unsigned char value, unsigned count) {
  out[0] = kRunMarker;
  out[1] = value;
  out[2] = static_cast<unsigned char>(count & 0xFF);
  out[3] = static_cast<unsigned char>(count >> 8);
}

uint32_t load32(const unsigned char* p) { return load_host<uint32_t>(p); }
uint64_t load64(const unsigned char* p) { return load_host<uint64_t>(p); }

// 0x80 in each byte of `x` that is zero, 0 elsewhere.
uint64_t zero_bytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// How many of the next five bytes at `in` (0..5) are plain literals: no
// 0xFE and no run of five starting there. Reads nine bytes.
size_t plain_bytes(const unsigned char* in) {
  if constexpr (std::endian::native != std::endian::little) return 0;
  uint64_t x = load64(in), next = load64(in + 1);
  uint64_t same = zero_bytes(x ^ next);  // byte j equals byte j + 1
  uint64_t runs = same & (same >> 8) & (same >> 16) & (same >> 24);
  uint64_t markers = zero_bytes(x ^ 0xFEFEFEFEFEFEFEFEULL);
  // Little-endian byte order: bytes 0..4 are the low five.
  uint64_t stops = (runs | markers) & 0x000000FFFFFFFFFFULL;
  return stops ? static_cast<size_t>(__builtin_ctzll(stops)) / 8 : 5;
}

}  // namespace

unsigned compress_into(const unsigned char* in, unsigned char* out, unsigned size) {
  if (size < 4) return kCompressTooShort;
  size_t i = 0, o = 0;
  while (i < size) {
    // Stretches of plain literals go up to five bytes at a time.
    while (i + 9 <= size && o + 5 <= size) {
      size_t plain = plain_bytes(in + i);
      if (plain < 5) {
        for (size_t k = 0; k < plain; ++k) out[o + k] = in[i + k];
        i += plain;
        o += plain;
        break;
      }
      std::memcpy(out + o, in + i, 5);
      i += 5;
      o += 5;
    }
    if (i >= size) break;
    const unsigned char c = in[i];
    // Five equal bytes make a run.
    if (i + 5 <= size && load32(in + i + 1) == c * 0x01010101u) {
      unsigned n = 5;
      i += 5;
      const uint64_t eight = c * 0x0101010101010101ULL;
      while (i + 8 <= size && n + 8 <= kLongestRun) {
        uint64_t differ = load64(in + i) ^ eight;
        if (differ) {
          unsigned same = static_cast<unsigned>(__builtin_ctzll(differ)) / 8;  // little-endian
          if constexpr (std::endian::native == std::endian::little) {
            n += same;
            i += same;
          }
          break;
        }
        n += 8;
        i += 8;
      }
      while (i < size && in[i] == c && n < kLongestRun) {
        ++n;
        ++i;
      }
      if (o + 4 > size) return kCompressNoFit;
      put_run(out + o, c, n);
      o += 4;
      continue;
    }
    if (o + 1 > size) return kCompressNoFit;
    out[o++] = c;
    ++i;
    if (c != kRunMarker) continue;
    // The marker never travels as a literal: a short run of it becomes a run
    // token. The room check counts the marker just written, so a token that
    // would end exactly at `size` is refused too; kept so that results stay
    // the same as the established compressor's.
    if (o + 4 > size) return kCompressNoFit;
    unsigned n = 1;
    while (i < size && in[i] == kRunMarker) {
      ++n;
      ++i;
    }
    put_run(out + o - 1, kRunMarker, n);
    o += 3;
  }
  return static_cast<unsigned>(o);
}

unsigned compress_in_place(unsigned char* buffer, unsigned size) {
  if (size < 4) return kCompressTooShort;
  if (size > g_work_size) {
    std::free(g_work);
    g_work = static_cast<unsigned char*>(std::calloc(size, 1));
    g_work_size = g_work ? size : 0;
    if (!g_work) return kCompressNoFit;
  }
  unsigned result = compress_into(buffer, g_work, size);
  if (result > kCompressCleanedUp) std::memcpy(buffer, g_work, result);
  return result;
}

void release_work_buffer() {
  std::free(g_work);
  g_work = nullptr;
  g_work_size = 0;
}

uint64_t expanded_length(const unsigned char* in, size_t size) {
  uint64_t total = 0;
  size_t i = 0;
  while (i < size) {
    const void* marker = std::memchr(in + i, kRunMarker, size - i);
    if (!marker) return total + (size - i);
    size_t at = static_cast<size_t>(static_cast<const unsigned char*>(marker) - in);
    total += at - i;
    if (at + 4 > size) return total;  // a token cut short stands for nothing
    total += in[at + 2] | (in[at + 3] << 8);
    i = at + 4;
  }
  return total;
}

uint64_t expand(const unsigned char* in, size_t size, unsigned char* out) {
  uint64_t o = 0;
  size_t i = 0;
  while (i < size) {
    const void* marker = std::memchr(in + i, kRunMarker, size - i);
    size_t at = marker ? static_cast<size_t>(static_cast<const unsigned char*>(marker) - in) : size;
    std::memcpy(out + o, in + i, at - i);
    o += at - i;
    if (!marker || at + 4 > size) break;
    unsigned n = in[at + 2] | (in[at + 3] << 8);
    std::memset(out + o, in[at + 1], n);
    o += n;
    i = at + 4;
  }
  return o;
}

}  // namespace qx::text
