// BldWhereCompN with arbitrary values, operators and room: it never writes
// past its room, appends nothing only for an empty value, never leaves a
// refused or oversized criterion out (the text then holds the criterion no
// row meets), and a quoted value ends the text as one literal with its
// quotes doubled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qx/db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int flags = data[0] & 0x0F;
  size_t capacity = 1 + data[1];
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  size_t cut = rest.find('\x01');
  std::string value = rest.substr(0, cut);
  std::string op = cut == std::string::npos ? "" : rest.substr(cut + 1, 3);
  value = value.substr(0, std::strlen(value.c_str()));
  op = op.substr(0, std::strlen(op.c_str()));
  std::vector<char> where(capacity + 16, '#');
  const char* start = capacity > 6 && (data[0] & 0x10) ? "a = 1" : "";
  std::memcpy(where.data(), start, std::strlen(start) + 1);
  std::string before(where.data());
  char* r = BldWhereCompN(where.data(), capacity, "col", value.c_str(), op.c_str(), flags);
  for (size_t i = capacity; i < where.size(); ++i) {
    if (where[i] != '#') std::abort();  // written past the room
  }
  if (!r) {
    if (before != where.data()) std::abort();
    if (!value.empty() && capacity >= sizeof RVMDB_WHERE_FALSE) std::abort();  // left out
    return 0;
  }
  std::string text(where.data());
  if (text.size() >= capacity) std::abort();
  if (text == RVMDB_WHERE_FALSE) return 0;
  if (text.compare(0, before.size(), before) != 0) std::abort();
  std::string refused = std::string(before.empty() ? "" : (flags & RVMDB_WHERE_OR) ? " or " : " and ") + RVMDB_WHERE_FALSE;
  if (text.size() >= refused.size() && text.compare(text.size() - refused.size(), refused.size(), refused) == 0 &&
      !(flags & RVMDB_WHERE_QUOTED)) {
    return 0;
  }
  if (flags & RVMDB_WHERE_QUOTED) {
    // The text ends with the value as one literal: quotes doubled, and
    // wildcards made LIKE patterns when asked for.
    bool like = (flags & 5) == 5 && value.find_first_of("*?") != std::string::npos;
    std::string literal = "'";
    for (char ch : value) {
      literal += like && ch == '*' ? '%' : like && ch == '?' ? '_' : ch;
      if (ch == '\'') literal += '\'';
    }
    literal += '\'';
    if (text.size() < literal.size() || text.compare(text.size() - literal.size(), literal.size(), literal) != 0) {
      std::abort();
    }
  }
  return 0;
}
