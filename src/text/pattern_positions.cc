#include "text/pattern_positions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace qx::text {
namespace {

// One bit per subject position 0..length, one row per atom: whether the
// search, entering that atom at that position, completes a match.
class Rows {
 public:
  Rows(size_t rows, size_t positions) : words_per_row_((positions + 63) / 64), bits_(rows * words_per_row_, 0) {}
  bool test(size_t row, size_t i) const { return (word(row, i) >> (i & 63)) & 1; }
  void set(size_t row, size_t i) { bits_[row * words_per_row_ + (i >> 6)] |= uint64_t{1} << (i & 63); }
  void copy(size_t to, size_t from) {
    std::copy_n(bits_.begin() + static_cast<ptrdiff_t>(from * words_per_row_), words_per_row_,
                bits_.begin() + static_cast<ptrdiff_t>(to * words_per_row_));
  }
  // Highest i in [low, high] whose bit is set in `row`; the caller knows one is.
  size_t highest(size_t row, size_t low, size_t high) const {
    for (size_t i = high + 1; i > low;) {
      size_t w = (i - 1) >> 6;
      size_t bit = (i - 1) & 63;
      uint64_t bits = bits_[row * words_per_row_ + w] & (bit == 63 ? ~uint64_t{0} : (uint64_t{2} << bit) - 1);
      if (bits) return (w << 6) + 63 - static_cast<size_t>(__builtin_clzll(bits));
      i = w << 6;
    }
    return low;  // not reached
  }

 private:
  uint64_t word(size_t row, size_t i) const { return bits_[row * words_per_row_ + (i >> 6)]; }
  size_t words_per_row_;
  std::vector<uint64_t> bits_;
};

// The counts the search tries for one atom entered at each position: from
// `taken` (its greedy count) down to `lowest`; none when it fails.
// Character runs only; markers and empty atoms always go on with count 0.
template <typename Pos>
class RunCounts {
 public:
  RunCounts(const unsigned char* subject, size_t length) : subject_(subject), length_(length), end_(length + 1) {}

  // Prepares the atom. A run stops at the terminator: only the end atom's set
  // holds it, and the end atom is not a run that goes on to another atom.
  void load(const Atom& atom) {
    atom_ = &atom;
    end_[length_] = static_cast<Pos>(length_);
    for (size_t p = length_; p-- > 0;) {
      end_[p] = atom.any_but_null || (subject_[p] != 0 && atom.set.has(subject_[p])) ? end_[p + 1] : static_cast<Pos>(p);
    }
  }
  size_t taken(size_t p) const { return std::min<size_t>(atom_->maximum, end_[p] - p); }
  // Fewer than the minimum fails before any count is tried.
  bool fails(size_t taken) const { return taken < atom_->minimum; }
  size_t lowest(size_t taken) const { return atom_->no_backtrack ? taken : atom_->minimum; }

 private:
  const unsigned char* subject_;
  size_t length_;
  std::vector<Pos> end_;
  const Atom* atom_ = nullptr;
};

// Whether the end atom, entered at p, takes the terminator within its counts.
bool end_atom_matches(const Atom& atom, size_t length, size_t p, bool run_to_end) {
  if (atom.kind != AtomKind::kRun || !atom.set.has(0) || !run_to_end) return false;
  size_t taken = length - p + 1;
  return taken <= atom.maximum && taken >= atom.minimum;
}

// How an atom moves the search along, from the cheapest to compute.
enum class Shape {
  kStays,    // markers and empty atoms: count 0
  kOne,      // exactly one character of its set
  kStar,     // any run of characters but null, from 0 up to its maximum, giving back
  kGeneral,  // any other run
};

Shape shape_of(const Atom& atom) {
  if (atom.kind != AtomKind::kRun) return Shape::kStays;
  if (atom.minimum == 1 && atom.maximum == 1) return Shape::kOne;
  if (atom.any_but_null && atom.minimum == 0 && !atom.no_backtrack) return Shape::kStar;
  return Shape::kGeneral;
}

template <typename Pos>
bool search(const Alternative& alt, const unsigned char* subject, size_t length, char** captures) {
  constexpr Pos kNone = std::numeric_limits<Pos>::max();
  const std::vector<Atom>& atoms = alt.atoms;
  const size_t count = atoms.size();
  const size_t positions = length + 1;
  Rows can_match(count, positions);
  RunCounts<Pos> runs(subject, length);
  std::vector<Pos> next(positions + 1);
  // Whether a one-character atom takes the character at p (never the terminator).
  auto takes_one = [&](const Atom& atom, size_t p) { return p < length && atom.set.has(subject[p]); };

  // The end atom: every character from p on is in its set, then the terminator.
  const Atom& last = atoms.back();
  bool run_to_end = true;
  for (size_t p = positions; p-- > 0;) {
    if (p < length && !last.set.has(subject[p])) run_to_end = false;
    if (end_atom_matches(last, length, p, run_to_end)) can_match.set(count - 1, p);
  }
  // Every other atom, backwards: it completes at p when one of the counts it
  // tries leads to a position where the next atom completes.
  for (size_t i = count - 1; i-- > 0;) {
    const Atom& atom = atoms[i];
    switch (shape_of(atom)) {
      case Shape::kStays: can_match.copy(i, i + 1); break;
      case Shape::kOne:
        for (size_t p = 0; p < length; ++p) {
          if (takes_one(atom, p) && can_match.test(i + 1, p + 1)) can_match.set(i, p);
        }
        break;
      case Shape::kStar: {
        size_t nearest = SIZE_MAX;  // lowest q >= p where atom i + 1 completes
        for (size_t p = positions; p-- > 0;) {
          if (can_match.test(i + 1, p)) nearest = p;
          if (nearest != SIZE_MAX && nearest - p <= atom.maximum) can_match.set(i, p);
        }
        break;
      }
      case Shape::kGeneral:
        next[positions] = kNone;  // next[x]: lowest q >= x where atom i + 1 completes
        for (size_t x = positions; x-- > 0;) next[x] = can_match.test(i + 1, x) ? static_cast<Pos>(x) : next[x + 1];
        runs.load(atom);
        for (size_t p = 0; p < positions; ++p) {
          size_t taken = runs.taken(p), lowest = runs.lowest(taken);
          if (!runs.fails(taken) && next[p + lowest] <= p + taken) can_match.set(i, p);
        }
        break;
    }
  }

  if (can_match.test(0, 0)) {
    // The first path the search completes: at every atom the greediest count
    // that still leads to a match.
    size_t p = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
      const Atom& atom = atoms[i];
      if (atom.kind == AtomKind::kMarker) captures[atom.minimum] = const_cast<char*>(reinterpret_cast<const char*>(subject + p));
      switch (shape_of(atom)) {
        case Shape::kStays: break;
        case Shape::kOne: ++p; break;
        case Shape::kStar: p = can_match.highest(i + 1, p, p + std::min<size_t>(atom.maximum, length - p)); break;
        case Shape::kGeneral: {
          runs.load(atom);
          size_t taken = runs.taken(p);
          p = can_match.highest(i + 1, p + runs.lowest(taken), p + taken);
          break;
        }
      }
    }
    return true;
  }

  // No match: the search tried everything from atom 0 at position 0. What it
  // wrote last into a slot is, per atom and position, the last write of the
  // last count tried (the smallest) whose attempt wrote the slot at all, or
  // else the atom's own marker write. Atoms after the last marker write nothing.
  unsigned slots = 0;
  for (const Atom& atom : atoms) {
    if (atom.kind == AtomKind::kMarker) slots |= 1u << atom.minimum;
  }
  std::vector<Pos> last_write(positions);  // for the atom after the current one
  for (int slot = 0; slot < kCaptureSlots; ++slot) {
    if (!(slots >> slot & 1)) continue;
    std::fill(last_write.begin(), last_write.end(), kNone);
    for (size_t i = alt.last_marker + 1; i-- > 0;) {
      const Atom& atom = atoms[i];
      switch (shape_of(atom)) {
        case Shape::kStays:
          if (atom.kind == AtomKind::kMarker && atom.minimum == slot) {
            for (size_t p = 0; p < positions; ++p) {
              if (last_write[p] == kNone) last_write[p] = static_cast<Pos>(p);
            }
          }
          break;
        case Shape::kOne:
          // In place from the left: position p reads only p + 1.
          for (size_t p = 0; p < positions; ++p) last_write[p] = takes_one(atom, p) ? last_write[p + 1] : kNone;
          break;
        case Shape::kStar: {
          // In place from the right: the lowest q >= p that writes, if near enough.
          size_t nearest = SIZE_MAX;
          Pos value = kNone;
          for (size_t p = positions; p-- > 0;) {
            if (last_write[p] != kNone) {
              nearest = p;
              value = last_write[p];
            }
            last_write[p] = nearest != SIZE_MAX && nearest - p <= atom.maximum ? value : kNone;
          }
          break;
        }
        case Shape::kGeneral:
          next[positions] = kNone;  // next[x]: lowest q >= x from which atom i + 1 writes
          for (size_t x = positions; x-- > 0;) next[x] = last_write[x] != kNone ? static_cast<Pos>(x) : next[x + 1];
          runs.load(atom);
          // In place from the left: position p reads only positions from p on.
          for (size_t p = 0; p < positions; ++p) {
            size_t taken = runs.taken(p), lowest = runs.lowest(taken);
            Pos from = runs.fails(taken) ? kNone : next[p + lowest];
            last_write[p] = from != kNone && from <= p + taken ? last_write[from] : kNone;
          }
          break;
      }
    }
    if (last_write[0] != kNone) captures[slot] = const_cast<char*>(reinterpret_cast<const char*>(subject + last_write[0]));
  }
  return false;
}

}  // namespace

bool search_positions(const Alternative& alt, const unsigned char* subject, size_t length, char** captures) {
  if (length < std::numeric_limits<uint32_t>::max() - 1) return search<uint32_t>(alt, subject, length, captures);
  return search<size_t>(alt, subject, length, captures);
}

size_t positions_work(const Alternative& alt, size_t length) { return alt.atoms.size() * (length + 1); }

}  // namespace qx::text
