/*
 * Expands a catalogue text into either a growing string or a caller's bounded area. The walk is a
 * single template used by both sinks, so both give the same characters. Literal runs are copied
 * whole, and each '%' is parsed. The k-th real conversion reads the insert named by the insert
 * order, and its word is converted by hand or through snprintf. The walk stops once the sink
 * reaches the limit: format_text then trims its string, and format_into caps the limit at cap - 1
 * and terminates the area.
 */
#include "msg/formatter.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "msg/catalogue_format.h"
#include "msg/conversion.h"

namespace qx::msg {
namespace {

// Where formatted text goes: a growing string, or a caller's bounded area.
struct StringSink {
  // This is the caller's string; the sink appends to it and does not own it.
  std::string& out;
  size_t size() const { return out.size(); }
  void append(std::string_view part) { out.append(part); }
  void append(const char* p, size_t n) { out.append(p, n); }
  void push(char c) { out += c; }
};

// Keeps at most `cap` characters; what does not fit is dropped.
struct AreaSink {
  char* area;
  size_t cap;
  size_t n = 0;
  size_t size() const { return n; }
  void append(const char* p, size_t len) {
    // n never passes cap, so room never wraps around.
    size_t room = cap - n;
    size_t k = len < room ? len : room;
    std::memcpy(area + n, p, k);
    n += k;
  }
  void append(std::string_view part) { append(part.data(), part.size()); }
  void push(char c) {
    if (n < cap) area[n++] = c;
  }
};

template <typename Sink>
void append_converted(Sink& out, const Conversion& c, intptr_t word) {
  bool integer = c.type != 's' && c.type != 'p' && c.type != 'c';
  // The common plain conversions need no printf.
  bool plain_length = c.length_mod.empty() || c.long_int;
  // The fast path covers only conversions with no flags or width and with no length or a
  // whole-word length. For example, "%ld" with word -5 gives "-5", while "%d" reads only the int
  // part of the word.
  if (c.flags.empty() && plain_length) {
    if (c.type == 's') {
      const char* s = reinterpret_cast<const char*>(word);
      out.append(std::string_view(s ? s : "(null)"));
      return;
    }
    if (c.type == 'd' || c.type == 'i' || c.type == 'u') {
      // 24 characters hold any 64-bit decimal with its sign, so to_chars cannot run out of room.
      char digits[24];
      std::to_chars_result r;
      if (c.type == 'u') {
        r = c.long_int ? std::to_chars(digits, digits + sizeof digits, static_cast<uintptr_t>(word))
                       : std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(word));
      } else {
        r = c.long_int ? std::to_chars(digits, digits + sizeof digits, static_cast<long long>(word))
                       : std::to_chars(digits, digits + sizeof digits, static_cast<int>(word));
      }
      out.append(digits, static_cast<size_t>(r.ptr - digits));
      return;
    }
  }
  // "%" + flags + the length the word is passed with + type.
  char fmt[32] = "%";
  size_t n = 1;
  auto put = [&](std::string_view part) {
    for (char ch : part) {
      // Stopping four short leaves room for "ll", the type and the NUL. Flags hold at most 14
      // characters, so nothing is cut in practice.
      if (n < sizeof fmt - 4) fmt[n++] = ch;
    }
  };
  put(c.flags);
  // Every whole-word length becomes "ll" to match the long long argument, so "%zd" is printed as
  // "%lld". h and hh are kept; L, and l on %s or %c, are dropped.
  if (integer && c.long_int) {
    put("ll");
  } else if (c.length_mod == "h" || c.length_mod == "hh") {
    put(c.length_mod);
  }
  fmt[n++] = c.type;
  fmt[n] = '\0';
  // A width of up to 9999 can exceed this buffer. snprintf then cuts the output but reports the
  // full length, which is why the append below clamps.
  char buf[1100];
  int written = 0;
  switch (c.type) {
    case 's': {
      const char* s = reinterpret_cast<const char*>(word);
      written = snprintf(buf, sizeof buf, fmt, s ? s : "(null)");
      break;
    }
    case 'p':
      written = snprintf(buf, sizeof buf, fmt, reinterpret_cast<void*>(word));
      break;
    case 'd':
    case 'i':
      written = c.long_int ? snprintf(buf, sizeof buf, fmt, static_cast<long long>(word))
                           : snprintf(buf, sizeof buf, fmt, static_cast<int>(word));
      break;
    case 'c':
      written = snprintf(buf, sizeof buf, fmt, static_cast<int>(word));
      break;
    default:  // o u x X
      written = c.long_int ? snprintf(buf, sizeof buf, fmt, static_cast<unsigned long long>(static_cast<uintptr_t>(word)))
                           : snprintf(buf, sizeof buf, fmt, static_cast<unsigned>(word));
      break;
  }
  if (written > 0) out.append(buf, static_cast<size_t>(written) < sizeof buf ? static_cast<size_t>(written) : sizeof buf - 1);
}

template <typename Sink>
void format_to(Sink& out, size_t limit, std::string_view text, const unsigned char* order, const intptr_t* inserts) {
  // A word that the text also reads as a number is never followed as a string
  // pointer. In natural order every insert fills one conversion only.
  InsertUses uses{};
  // In natural order, conversion k reads insert k + 1, so no word is read two ways. Otherwise the
  // uses are needed to catch a %s whose insert is also read as a number.
  if (order[0] != layout::kNaturalOrder) uses = insert_uses(text, order);
  size_t k = 0;
  for (size_t i = 0; i < text.size() && out.size() < limit;) {
    if (text[i] != '%') {
      size_t next = text.find('%', i);
      if (next == std::string_view::npos) next = text.size();
      out.append(text.substr(i, next - i));
      i = next;
      continue;
    }
    Conversion c;
    // An unparsed '%' is copied alone and scanning resumes after it. "%n" therefore comes out as
    // "%" followed by the literal "n", and it consumes no insert.
    if (!parse_conversion(text, i, c)) {
      out.push(text[i++]);
      continue;
    }
    std::string_view written = text.substr(i, c.length);
    i += c.length;
    if (c.type == '%') {
      out.push('%');
      continue;
    }
    // k advances even for a %s left as written, matching how insert_uses counts. A result of 0
    // means the order names no insert, or this is the 13th or a later conversion; such a
    // conversion reads word 0, so a %s prints "(null)".
    int n = insert_number(k++, order);
    if (n > 0 && c.type == 's' && uses[static_cast<size_t>(n - 1)] == kAsBoth) {
      out.append(written);
      continue;
    }
    append_converted(out, c, n > 0 ? inserts[n - 1] : 0);
  }
}

}  // namespace

std::string format_text(std::string_view text, const unsigned char* order, const intptr_t* inserts) {
  std::string out;
  out.reserve(text.size() + 64);
  StringSink sink{out};
  format_to(sink, layout::kMaxTextLength, text, order, inserts);
  // A single append can pass the limit, so the string is trimmed here.
  if (out.size() > layout::kMaxTextLength) out.resize(layout::kMaxTextLength);
  return out;
}

size_t format_into(char* area, size_t cap, std::string_view text, const unsigned char* order,
                   const intptr_t* inserts) {
  // A null area or a zero capacity writes nothing and returns 0.
  if (!area || cap == 0) return 0;
  // With cap 80, the limit is 79 characters, and the NUL below lands at most at index 79.
  size_t limit = cap - 1 < layout::kMaxTextLength ? cap - 1 : layout::kMaxTextLength;
  AreaSink sink{area, limit};
  format_to(sink, limit, text, order, inserts);
  area[sink.n] = '\0';
  return sink.n;
}

}  // namespace qx::msg
