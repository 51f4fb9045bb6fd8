// Bounded text copies: the destination size is always known and respected.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace qx {

// Copies at most cap-1 characters of `src` into `dst` and terminates it.
// Returns the number of characters copied. Does nothing when cap is 0.
inline size_t copy_text(char* dst, size_t cap, std::string_view src) noexcept {
  if (!dst || cap == 0) return 0;
  size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  if (n) std::memmove(dst, src.data(), n);
  dst[n] = '\0';
  return n;
}

// Appends `src` to the NUL-terminated text in `dst` (capacity cap), cutting
// what does not fit. Returns the new length.
inline size_t append_text(char* dst, size_t cap, std::string_view src) noexcept {
  if (!dst || cap == 0) return 0;
  size_t len = strnlen(dst, cap - 1);
  return len + copy_text(dst + len, cap - len, src);
}

// Length of a text that may lack its NUL within `cap` bytes.
inline size_t bounded_length(const char* s, size_t cap) noexcept {
  return s ? strnlen(s, cap) : 0;
}

}  // namespace qx
