#include "text/pattern_simulate.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qx::text {
namespace {

class Positions {
 public:
  explicit Positions(size_t count) : words_((count + 63) / 64, 0) {}
  void clear() { std::fill(words_.begin(), words_.end(), 0); }
  bool empty() const {
    return std::all_of(words_.begin(), words_.end(), [](uint64_t w) { return w == 0; });
  }
  void set(size_t i) { words_[i >> 6] |= uint64_t{1} << (i & 63); }
  void set_range(size_t low, size_t high) {  // inclusive
    for (size_t i = low; i <= high;) {
      if ((i & 63) == 0 && i + 63 <= high) {
        words_[i >> 6] = ~uint64_t{0};
        i += 64;
      } else {
        set(i++);
      }
    }
  }
  template <typename Fn>
  bool each(Fn fn) const {  // ascending; stops when fn returns true
    for (size_t w = 0; w < words_.size(); ++w) {
      for (uint64_t bits = words_[w]; bits; bits &= bits - 1) {
        if (fn((w << 6) + static_cast<size_t>(__builtin_ctzll(bits)))) return true;
      }
    }
    return false;
  }
  void swap(Positions& other) { words_.swap(other.words_); }

 private:
  std::vector<uint64_t> words_;
};

}  // namespace

bool simulate_alternative(const Alternative& alt, const unsigned char* subject) {
  const size_t length = std::strlen(reinterpret_cast<const char*>(subject));
  Positions current(length + 1), next(length + 1);
  current.set(0);
  std::vector<size_t> run_end(length + 1);

  for (size_t index = 0; index < alt.atoms.size(); ++index) {
    const Atom& atom = alt.atoms[index];
    if (index + 1 == alt.atoms.size()) {
      // The last atom must take the terminator.
      return current.each([&](size_t pos) {
        size_t taken = 0;
        bool took_null = false;
        while (atom.kind == AtomKind::kRun && taken < atom.maximum && atom.set.has(subject[pos + taken])) {
          if (subject[pos + taken++] == 0) {
            took_null = true;
            break;
          }
        }
        return took_null && taken >= atom.minimum;
      });
    }
    if (atom.kind != AtomKind::kRun) continue;  // markers and empty atoms take nothing

    // Where a greedy run of this atom's set starting at each position stops
    // (the terminator is never in the set of an atom but the last).
    run_end[length] = length;
    for (size_t pos = length; pos-- > 0;) {
      run_end[pos] = atom.any_but_null || atom.set.has(subject[pos]) ? run_end[pos + 1] : pos;
    }
    next.clear();
    // Both ends of [pos + minimum, pos + taken] grow with pos, so the union
    // of these ranges is built from left to right without overlap.
    size_t covered = 0;
    bool any_covered = false;
    current.each([&](size_t pos) {
      size_t taken = std::min<size_t>(atom.maximum, run_end[pos] - pos);
      if (taken < atom.minimum) return false;
      if (atom.no_backtrack) {
        next.set(pos + taken);
        return false;
      }
      size_t low = pos + atom.minimum, high = pos + taken;
      if (any_covered && high <= covered) return false;
      next.set_range(any_covered ? std::max(low, covered + 1) : low, high);
      covered = high;
      any_covered = true;
      return false;
    });
    if (next.empty()) return false;
    current.swap(next);
  }
  return false;  // an alternative always ends with its end atom
}

}  // namespace qx::text
