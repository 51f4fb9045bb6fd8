// A set of byte codes with one bit per code. Patterns describe codes 0..127;
// the upper half is filled only by the "any character" atoms and by negated
// sets, so that bytes 128..255 of a subject (UTF-8 names, for instance) are
// matched by "*", "?" and "[~...]" and by nothing else.
#pragma once

#include <cstdint>

namespace qx::text {

class CharSet {
 public:
  bool has(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
  void add(unsigned char c) { bits_[c >> 6] |= uint64_t{1} << (c & 63); }
  void remove(unsigned char c) { bits_[c >> 6] &= ~(uint64_t{1} << (c & 63)); }
  void add_range(int low, int high) {
    for (int c = low; c <= high; ++c) add(static_cast<unsigned char>(c));
  }
  void invert() {
    for (auto& word : bits_) word = ~word;
  }
  bool operator==(const CharSet&) const = default;

  // The one code in the set, or -1 if it holds none or several.
  int single() const {
    int found = -1;
    for (int w = 0; w < 4; ++w) {
      if (!bits_[w]) continue;
      if (found >= 0 || (bits_[w] & (bits_[w] - 1))) return -1;
      found = w * 64 + __builtin_ctzll(bits_[w]);
    }
    return found;
  }

  // Every code but the null character.
  static CharSet any_but_null() {
    CharSet set;
    set.invert();
    set.remove(0);
    return set;
  }

 private:
  uint64_t bits_[4] = {0, 0, 0, 0};
};

}  // namespace qx::text
