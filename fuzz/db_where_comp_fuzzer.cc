// BldWhereCompN with arbitrary values, operators and room: it never writes
// past its room, appends nothing when it refuses, and every quote of the
// value lands doubled inside one literal.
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
    return 0;
  }
  std::string text(where.data());
  if (text.size() >= capacity || text.compare(0, before.size(), before) != 0) std::abort();
  if (flags & RVMDB_WHERE_QUOTED) {
    // The literal is the text from the first quote after the operator to the end.
    size_t open = text.find('\'', before.size());
    if (open == std::string::npos || text.back() != '\'') std::abort();
    std::string inner = text.substr(open + 1, text.size() - open - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '\'' && (i + 1 >= inner.size() || inner[++i] != '\'')) std::abort();
    }
  }
  return 0;
}
