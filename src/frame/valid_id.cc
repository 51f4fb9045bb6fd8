/*
 * Returns 0 when an examined character is a blank, ", %, ', * or ?, else 1.
 */
#include "frame/valid_id.h"

#include <cstring>

namespace qx {

int valid_id(const char* id, int length) noexcept {
  if (!id) return 1;
  size_t examined = length < 1 ? std::strlen(id) : strnlen(id, static_cast<size_t>(length));
  for (size_t i = 0; i < examined; ++i) {
    if (std::strchr(" \"%'*?", id[i])) return 0;
  }
  return 1;
}

}  // namespace qx
