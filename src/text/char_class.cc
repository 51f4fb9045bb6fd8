/*
 * Builds the pattern language's character classes as bit sets over codes 0..127 from
 * locale-independent ASCII tests, and widens sets to both letter cases.
 */
#include "text/char_class.h"

#include <cstring>

#include "common/ascii.h"

namespace qx::text {
namespace {

// The "C" locale's classification, spelt out so that the caller's locale
// never changes what a class means.
using ascii::is_alnum;
using ascii::is_alpha;
using ascii::is_digit;
using ascii::is_lower;
using ascii::is_space;
using ascii::is_upper;
using ascii::is_xdigit;
bool is_graph(int c) { return ascii::is_print(c) && c != ' '; }
bool is_punct(int c) { return is_graph(c) && !is_alnum(c); }
// The `c &&` test is needed because strchr also finds the terminating null, which would otherwise
// make code 0 a file character.
bool is_file_char(int c) { return is_alnum(c) || (c && std::strchr("$%&-_@:./\\()%#!", c)); }
bool is_path_char(int c) { return is_file_char(c) && c != ':' && c != '\\'; }

}  // namespace

// An unknown letter returns false before anything is added, so `set` is left unchanged.
bool class_set(char letter, CharSet& set) {
  bool (*member)(int) = nullptr;
  switch (letter) {
    case 'A': member = is_alpha; break;
    case 'D': member = is_digit; break;
    case 'F': member = is_file_char; break;
    case 'G': member = is_graph; break;
    case 'L': member = is_lower; break;
    case 'M': member = is_path_char; break;
    case 'N': member = is_alnum; break;
    case 'P': member = is_punct; break;
    case 'U': member = is_upper; break;
    case 'W': member = is_space; break;
    case 'X': member = is_xdigit; break;
    default: return false;
  }
  // Only codes below 128 are tested, so the upper half of the set stays as it was.
  for (int c = 0; c < 128; ++c) {
    if (member(c)) set.add(static_cast<unsigned char>(c));
  }
  return true;
}

void fold_case(CharSet& set) {
  for (int c = 'A'; c <= 'Z'; ++c) {
    // The other case is 32 codes away, e.g. 'A' (65) pairs with 'a' (97); both directions are
    // checked so a set holding only 'a' also gains 'A'.
    unsigned char up = static_cast<unsigned char>(c), low = static_cast<unsigned char>(c + 32);
    if (set.has(up)) set.add(low);
    if (set.has(low)) set.add(up);
  }
}

}  // namespace qx::text
