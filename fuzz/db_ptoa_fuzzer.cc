// rvsdb_ptoa on arbitrary packed bytes: a literal of digits, at most one
// point and a leading sign, within its stated room, or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/ascii.h"
#include "db/packed_text.h"
#include "qx/db.h"

// The packed buffer is sized by packed_bytes for the stated precision and filled from the bytes
// after the first two; any it lacks stay zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  RVMDB_DECDESC desc{};
  desc.precision = data[0];
  desc.scale = data[1];
  std::vector<unsigned char> bytes(qx::db::packed_bytes(desc.precision));
  for (size_t i = 0; i < bytes.size() && i + 2 < size; ++i) bytes[i] = data[i + 2];
  desc.data_p = bytes.data();
  // Eight '#' guard bytes sit past the text room and its terminator, so a write beyond room shows
  // up in the check below.
  std::vector<char> out(qx::db::packed_text_room(desc.precision) + 1 + 8, '#');
  uint32_t rc = rvsdb_ptoa(nullptr, &desc, out.data());
  size_t room = qx::db::packed_text_room(desc.precision) + 1;
  for (size_t i = room; i < out.size(); ++i) {
    if (out[i] != '#') std::abort();
  }
  // strnlen is bounded by room, so len == room means no terminator was written within the room.
  size_t len = strnlen(out.data(), room);
  if (len == room) std::abort();
  if (rc != RVMDB_RC_SUCCESS) {
    if (len != 0) std::abort();
    return 0;
  }
  int points = 0, digits = 0;
  for (size_t i = 0; i < len; ++i) {
    char c = out[i];
    if (c == '.') ++points;
    else if (qx::ascii::is_digit(c)) ++digits;
    else if (!(c == '-' && i == 0)) std::abort();
  }
  // A success must print exactly precision digits, and one point exactly when scale is nonzero.
  if (digits != desc.precision || points != (desc.scale ? 1 : 0)) std::abort();
  return 0;
}
