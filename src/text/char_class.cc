#include "text/char_class.h"

#include <cstring>

namespace qx::text {
namespace {

// The "C" locale's classification, spelt out so that the caller's locale
// never changes what a class means.
bool upper(int c) { return c >= 'A' && c <= 'Z'; }
bool lower(int c) { return c >= 'a' && c <= 'z'; }
bool digit(int c) { return c >= '0' && c <= '9'; }
bool alpha(int c) { return upper(c) || lower(c); }
bool graph(int c) { return c > 0x20 && c < 0x7F; }
bool punct(int c) { return graph(c) && !alpha(c) && !digit(c); }
bool space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool xdigit(int c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool file_char(int c) { return alpha(c) || digit(c) || (c && std::strchr("$%&-_@:./\\()%#!", c)); }
bool path_char(int c) { return file_char(c) && c != ':' && c != '\\'; }

}  // namespace

bool class_set(char letter, CharSet& set) {
  bool (*member)(int) = nullptr;
  switch (letter) {
    case 'A': member = alpha; break;
    case 'D': member = digit; break;
    case 'F': member = file_char; break;
    case 'G': member = graph; break;
    case 'L': member = lower; break;
    case 'M': member = path_char; break;
    case 'N': member = [](int c) { return alpha(c) || digit(c); }; break;
    case 'P': member = punct; break;
    case 'U': member = upper; break;
    case 'W': member = space; break;
    case 'X': member = xdigit; break;
    default: return false;
  }
  for (int c = 0; c < 128; ++c) {
    if (member(c)) set.add(static_cast<unsigned char>(c));
  }
  return true;
}

void fold_case(CharSet& set) {
  for (int c = 'A'; c <= 'Z'; ++c) {
    unsigned char up = static_cast<unsigned char>(c), low = static_cast<unsigned char>(c + 32);
    if (set.has(up)) set.add(low);
    if (set.has(low)) set.add(up);
  }
}

}  // namespace qx::text
