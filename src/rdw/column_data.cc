// The header is split in place without a work area or a tokenizer's hidden
// state, so headers of any length work and calls may run on several threads.
#include "rdw/column_data.h"

#include <cstring>

namespace qx::rdw {
namespace {

bool is_line_end(const char* p) noexcept {
  return *p == '\0' || *p == '\n' || (*p == '\r' && (p[1] == '\n' || p[1] == '\0'));
}

}  // namespace

int column_number(std::string_view header, std::string_view name) noexcept {
  while (!header.empty() && (header.back() == '\n' || header.back() == '\r')) header.remove_suffix(1);
  int column = 0;
  size_t pos = 0;
  while (pos < header.size()) {
    size_t comma = header.find(',', pos);
    if (comma == std::string_view::npos) comma = header.size();
    if (comma > pos) {
      ++column;
      if (header.substr(pos, comma - pos) == name) return column;
    }
    pos = comma + 1;
  }
  return 0;
}

bool quoted_value(const char* line, int n, std::string_view& value) noexcept {
  const char* p = line;
  for (int k = 1; k <= n; ++k) {
    const char* open = std::strchr(p, '"');
    if (!open) return false;
    const char* start = open + 1;
    const char* close = start;
    for (;;) {
      close = std::strchr(close, '"');
      if (!close) return false;
      if (close[1] == ',' || is_line_end(close + 1)) break;
      ++close;  // a quote inside the value
    }
    if (k == n) {
      value = std::string_view(start, static_cast<size_t>(close - start));
      return true;
    }
    p = close + 1;
  }
  return false;
}

int get_column(char* destination, const char* name, const char* header, const char* data) noexcept {
  if (!name || !header) return -1;
  int n = column_number(header, name);
  if (n == 0) return -1;
  std::string_view value;
  if (!data || !destination || !quoted_value(data, n, value)) return -2;
  std::memmove(destination, value.data(), value.size());
  destination[value.size()] = '\0';
  return static_cast<int>(value.size());
}

}  // namespace qx::rdw
