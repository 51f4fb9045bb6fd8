#include "date/formatter.h"

#include <cstring>

#include "date/calendar.h"

namespace qx::date {
namespace {

// A template value: a number, or a month name (for "%3.3s").
struct Value {
  const char* text;  // null for a number
  int32_t number;
};

// Appends to a small bounded buffer; what does not fit is dropped.
struct Sink {
  char buf[48];
  size_t len = 0;
  void put(char c) {
    if (len < sizeof buf - 1) buf[len++] = c;
  }
};

void put_number(Sink& out, int64_t v, int width, bool zero_pad) {
  char digits[24];
  int n = 0;
  bool negative = v < 0;
  uint64_t u = negative ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  int body = n + (negative ? 1 : 0);
  if (!zero_pad) {
    for (int i = body; i < width; ++i) out.put(' ');
  }
  if (negative) out.put('-');
  if (zero_pad) {
    for (int i = body; i < width; ++i) out.put('0');
  }
  while (n) out.put(digits[--n]);
}

void put_text(Sink& out, const char* s, int width, int precision) {
  size_t len = std::strlen(s);
  if (precision >= 0 && len > static_cast<size_t>(precision)) len = precision;
  for (size_t i = len; static_cast<int>(i) < width; ++i) out.put(' ');
  for (size_t i = 0; i < len; ++i) out.put(s[i]);
}

// Prints a template with up to three values, in order, and leaves 11
// characters, blank-padded, and a NUL in `out`. The templates come from
// the table and the pattern parser: %d and %s with a zero flag, a width
// and a precision; each conversion takes the next value.
void render(const char* tmpl, const Value* values, int count, char out[12]) {
  Sink sink;
  int next = 0;
  for (const char* f = tmpl; *f; ++f) {
    if (*f != '%') {
      sink.put(*f);
      continue;
    }
    const char* start = f++;
    bool zero = false;
    if (*f == '0') {
      zero = true;
      ++f;
    }
    int width = 0, precision = -1;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    if (*f == '.') {
      precision = 0;
      ++f;
      while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
    }
    if (*f != 'd' && *f != 's') {  // not a conversion of ours: copy it as it stands
      for (const char* c = start; c <= f && *c; ++c) sink.put(*c);
      if (!*f) break;
      continue;
    }
    Value v = next < count ? values[next] : Value{nullptr, 0};
    ++next;
    if (v.text) {
      put_text(sink, v.text, width, precision);
    } else {
      put_number(sink, v.number, width, zero);
    }
  }
  size_t n = sink.len < static_cast<size_t>(kPatternWidth) ? sink.len : kPatternWidth;
  std::memcpy(out, sink.buf, n);
  std::memset(out + n, ' ', kPatternWidth - n);
  out[kPatternWidth] = '\0';
}

}  // namespace

const FormatEntry* find_form(const RVSDATE_HANDLE& handle, int32_t date) {
  if (handle.current.covers(date)) return &handle.current;
  for (const FormatEntry& entry : kKeywordTable) {
    if (entry.covers(date)) return &entry;
  }
  return nullptr;
}

void print_keyword(const FormatEntry& entry, int32_t day, char out[12]) {
  Value v{nullptr, day};
  render(entry.output, &v, 1, out);
}

void print_date(const FormatEntry& entry, int32_t date, char out[12]) {
  int32_t year_part = date / 1000, day_of_year = date % 1000;
  Value values[3] = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}};
  auto slot = [](int32_t pos) { return (pos >= 0 && pos <= 2) ? pos : 2; };
  values[slot(entry.year_pos)].number = year_part + ((entry.flags & kFlagYYYY) ? 1900 : 0);
  if (entry.flags & kFlagDDD) {
    values[slot(entry.day_pos)].number = day_of_year;
  } else {
    MonthDay md = month_and_day(day_of_year, is_leap_year(static_cast<int64_t>(year_part) + 1900));
    values[slot(entry.day_pos)].number = md.day;
    if (entry.flags & kFlagMMM) {
      values[slot(entry.month_pos)].text = kMonths[md.month].name;
    } else {
      values[slot(entry.month_pos)].number = md.month;
    }
  }
  render(entry.output, values, 3, out);
}

}  // namespace qx::date
