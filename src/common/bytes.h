// Byte order and bounded reading of outside bytes. Everything that parses a
// file or a buffer goes through ByteReader, which refuses to move past the
// end instead of trusting a length it has not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace qx {

inline uint16_t load_le16(const unsigned char* p) noexcept {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t load_le32(const unsigned char* p) noexcept {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t load_be16(const unsigned char* p) noexcept {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t load_be32(const unsigned char* p) noexcept {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void store_le16(unsigned char* p, uint16_t v) noexcept {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void store_le32(unsigned char* p, uint32_t v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void store_be16(unsigned char* p, uint16_t v) noexcept {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void store_be32(unsigned char* p, uint32_t v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Unaligned words in the host's own order: for data this process wrote
// itself, and for scanning bytes a machine word at a time.
template <class Word>
inline Word load_host(const unsigned char* p) noexcept {
  Word v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class Word>
inline void store_host(unsigned char* p, Word v) noexcept {
  std::memcpy(p, &v, sizeof v);
}

// A cursor over a span of bytes. Every read checks the remaining length
// first; a failed read leaves the cursor where it was and returns false.
class ByteReader {
 public:
  ByteReader(const void* data, size_t size) noexcept
      : data_(static_cast<const unsigned char*>(data)), size_(data ? size : 0) {}
  explicit ByteReader(std::span<const unsigned char> bytes) noexcept
      : ByteReader(bytes.data(), bytes.size()) {}

  size_t offset() const noexcept { return pos_; }
  size_t size() const noexcept { return size_; }
  size_t remaining() const noexcept { return size_ - pos_; }
  bool at_end() const noexcept { return pos_ == size_; }
  const unsigned char* here() const noexcept { return data_ + pos_; }

  bool seek(size_t offset) noexcept {
    if (offset > size_) return false;
    pos_ = offset;
    return true;
  }
  bool skip(size_t n) noexcept {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }
  bool le16(uint16_t& v) noexcept { return take(2, [&](auto p) { v = load_le16(p); }); }
  bool le32(uint32_t& v) noexcept { return take(4, [&](auto p) { v = load_le32(p); }); }
  bool be16(uint16_t& v) noexcept { return take(2, [&](auto p) { v = load_be16(p); }); }
  bool be32(uint32_t& v) noexcept { return take(4, [&](auto p) { v = load_be32(p); }); }
  bool bytes(size_t n, std::span<const unsigned char>& out) noexcept {
    return take(n, [&](auto p) { out = {p, n}; });
  }
  // A NUL-terminated text that must end within `limit` bytes (and the span).
  bool cstring(size_t limit, std::string_view& out) noexcept {
    size_t avail = remaining() < limit ? remaining() : limit;
    const void* nul = std::memchr(here(), 0, avail);
    if (!nul) return false;
    size_t n = static_cast<const unsigned char*>(nul) - here();
    out = {reinterpret_cast<const char*>(here()), n};
    pos_ += n + 1;
    return true;
  }

 private:
  template <class F>
  bool take(size_t n, F&& f) noexcept {
    if (n > remaining()) return false;
    f(data_ + pos_);
    pos_ += n;
    return true;
  }

  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace qx
