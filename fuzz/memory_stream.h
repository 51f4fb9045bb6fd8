// A read-only stdio stream over the fuzzer's bytes, for the readers that take
// a FILE*. The bytes are read in place; the span must outlive the stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qxfuzz {

struct Span {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

inline ssize_t span_read(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<Span*>(cookie);
  size_t n = s->size - s->pos < size ? s->size - s->pos : size;
  if (n) std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return static_cast<ssize_t>(n);
}

inline FILE* open_span(Span* span) {
  cookie_io_functions_t io{};
  io.read = span_read;
  return fopencookie(span, "r", io);
}

}  // namespace qxfuzz
