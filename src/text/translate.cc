/*
 * Rewrites a byte buffer in place, either through a 256-entry map built from the caller's from and
 * to strings, or, when from is null, through the operation that to names; a name it does not know
 * returns false and leaves the buffer untouched.
 */
#include "text/translate.h"

#include <cctype>
#include <cstring>

#include "common/ascii.h"

namespace qx::text {
namespace {

void through(unsigned char* buffer, size_t length, const unsigned char* table) {
  for (size_t i = 0; i < length; ++i) buffer[i] = table[buffer[i]];
}

bool graphic_ascii(unsigned char c) { return ascii::is_print(c) && c != ' '; }

}  // namespace

bool translate(unsigned char* buffer, size_t length, const char* to, const char* from, char pad) {
  if (from) {
    unsigned char table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
    size_t to_length = std::strlen(to);
    for (size_t i = 0; from[i]; ++i) {
      // A from character past the end of to maps to pad, and a repeated one keeps its last
      // mapping: to "xy", from "abcx" and pad '.' give a→x, b→y, c→'.' and x→'.'.
      table[static_cast<unsigned char>(from[i])] = static_cast<unsigned char>(i < to_length ? to[i] : pad);
    }
    through(buffer, length, table);
    return true;
  }
  if (!std::strcmp(to, "toascii")) {
    through(buffer, length, kEbcdicToAscii);
  } else if (!std::strcmp(to, "toebcdic")) {
    through(buffer, length, kAsciiToEbcdic);
  } else if (!std::strcmp(to, "toupper")) {
    for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>(std::toupper(buffer[i]));
  } else if (!std::strcmp(to, "tolower")) {
    for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>(std::tolower(buffer[i]));
  } else if (!std::strcmp(to, "tograph")) {
    for (size_t i = 0; i < length; ++i) {
      if (!graphic_ascii(buffer[i])) buffer[i] = static_cast<unsigned char>(pad);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace qx::text
