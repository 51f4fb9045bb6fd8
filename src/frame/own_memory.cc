#include "frame/own_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace qx {

namespace {

constexpr size_t kPage = 4096;  // the smallest page size; reads never cross one needlessly

size_t to_page_end(const void* p) { return kPage - reinterpret_cast<uintptr_t>(p) % kPage; }

}  // namespace

bool read_own_memory(const void* from, void* to, size_t length) noexcept {
  if (length == 0) return true;
  if (!from) return false;
  // The kernel copies from our own address space and answers EFAULT where a
  // plain read would fault.
  iovec local{to, length};
  iovec remote{const_cast<void*>(from), length};
  ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  if (got == static_cast<ssize_t>(length)) return true;
  if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
    std::memcpy(to, from, length);  // a sandbox without the call: unguarded as a last resort
    return true;
  }
  return false;
}

bool text_readable(const void* text, size_t unit, size_t max_units) noexcept {
  const auto* p = static_cast<const unsigned char*>(text);
  unsigned char chunk[256];
  const size_t chunk_units = sizeof chunk / unit;
  while (max_units > 0) {
    // Whole characters up to the page end, so that a text ending just before
    // an unreadable page is read without touching it.
    size_t units = to_page_end(p) / unit;
    if (units == 0) units = 1;
    if (units > chunk_units) units = chunk_units;
    if (units > max_units) units = max_units;
    if (!read_own_memory(p, chunk, units * unit)) return false;
    for (size_t i = 0; i < units; ++i) {
      bool zero = true;
      for (size_t b = 0; b < unit; ++b) zero = zero && chunk[i * unit + b] == 0;
      if (zero) return true;
    }
    p += units * unit;
    max_units -= units;
  }
  return true;
}

std::optional<std::string> read_own_text(const char* text) {
  if (!text || !text_readable(text, 1, SIZE_MAX)) return std::nullopt;
  return std::string(text);
}

bool format_arguments_readable(const char* format, va_list args) noexcept {
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (*++p == '%') continue;
    while (*p && std::strchr("-+ #0'I", *p)) ++p;
    if (*p == '*') {
      (void)va_arg(args, int);
      ++p;
    }
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '$') return false;
    size_t precision = SIZE_MAX;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        int given = va_arg(args, int);
        if (given >= 0) precision = static_cast<size_t>(given);
        ++p;
      } else {
        precision = 0;
        for (; *p >= '0' && *p <= '9'; ++p) precision = precision * 10 + static_cast<size_t>(*p - '0');
      }
    }
    int longs = 0;
    bool long_double = false;
    char size = 0;  // j, z, Z or t
    for (;; ++p) {
      if (*p == 'l') {
        ++longs;
      } else if (*p == 'q' || *p == 'L') {
        longs = 2;
        long_double = true;
      } else if (*p == 'j' || *p == 'z' || *p == 'Z' || *p == 't') {
        size = *p;
      } else if (*p != 'h') {
        break;
      }
    }
    switch (*p) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        if (size == 'j') (void)va_arg(args, intmax_t);
        else if (size) (void)va_arg(args, size_t);
        else if (longs >= 2) (void)va_arg(args, long long);
        else if (longs == 1) (void)va_arg(args, long);
        else (void)va_arg(args, int);
        break;
      case 'c': case 'C':
        (void)va_arg(args, int);  // wint_t and int travel alike
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (long_double) (void)va_arg(args, long double);
        else (void)va_arg(args, double);
        break;
      case 'p':
        (void)va_arg(args, void*);
        break;
      case 'm':
        break;
      case 's': case 'S': {
        const void* text = va_arg(args, const void*);
        bool wide = *p == 'S' || longs > 0;
        // printf shows a null text as "(null)" when no precision cuts it.
        if (!text) break;
        if (!text_readable(text, wide ? sizeof(wchar_t) : 1, precision)) return false;
        break;
      }
      case '\0':  // a lone '%' at the end, which printf leaves out
        return true;
      default:  // %n, or a conversion printf does not know
        return false;
    }
  }
  return true;
}

}  // namespace qx
