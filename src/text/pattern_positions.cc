#include "text/pattern_positions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace qx::text {
namespace {

// One bit per subject position 0..length, one row per atom: whether the
// search, entering that atom at that position, completes a match.
class Rows {
 public:
  Rows(std::vector<uint64_t>& storage, size_t rows, size_t positions)
      : words_per_row_((positions + 63) / 64), bits_(storage) {
    bits_.assign(rows * words_per_row_, 0);
  }
  bool test(size_t row, size_t i) const { return (word(row, i) >> (i & 63)) & 1; }
  void set(size_t row, size_t i) { bits_[row * words_per_row_ + (i >> 6)] |= uint64_t{1} << (i & 63); }
  void copy(size_t to, size_t from) {
    std::copy_n(bits_.begin() + static_cast<ptrdiff_t>(from * words_per_row_), words_per_row_,
                bits_.begin() + static_cast<ptrdiff_t>(to * words_per_row_));
  }
  size_t words() const { return words_per_row_; }
  // Lowest i >= low whose bit is set in `row`, or SIZE_MAX.
  size_t lowest(size_t r, size_t low) const {
    for (size_t i = low; (i >> 6) < words_per_row_;) {
      uint64_t bits = bits_[r * words_per_row_ + (i >> 6)] & (~uint64_t{0} << (i & 63));
      if (bits) return ((i >> 6) << 6) + static_cast<size_t>(__builtin_ctzll(bits));
      i = ((i >> 6) + 1) << 6;
    }
    return SIZE_MAX;
  }
  uint64_t* row(size_t r) { return bits_.data() + r * words_per_row_; }
  // Highest set bit of `row`, or SIZE_MAX.
  size_t highest_set(size_t r) const {
    for (size_t w = words_per_row_; w-- > 0;) {
      uint64_t bits = bits_[r * words_per_row_ + w];
      if (bits) return (w << 6) + 63 - static_cast<size_t>(__builtin_clzll(bits));
    }
    return SIZE_MAX;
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
  std::vector<uint64_t>& bits_;
};

// Arrays kept per distinct character set, reused from one search to the next.
template <typename T>
class PerSet {
 public:
  // The array for `set`; `fresh` says it is new and must be filled.
  std::vector<T>& find(const CharSet& set, size_t size, bool& fresh) {
    for (size_t i = 0; i < used_; ++i) {
      if (entries_[i].first == set) {
        fresh = false;
        return entries_[i].second;
      }
    }
    if (used_ == entries_.size()) entries_.emplace_back();
    auto& entry = entries_[used_++];
    entry.first = set;
    entry.second.resize(size);
    fresh = true;
    return entry.second;
  }
  void reset() { used_ = 0; }
  size_t capacity_bytes() const {
    size_t bytes = 0;
    for (const auto& entry : entries_) bytes += entry.second.capacity() * sizeof(T);
    return bytes;
  }

 private:
  std::vector<std::pair<CharSet, std::vector<T>>> entries_;
  size_t used_ = 0;
};

// Which subject positions hold a character of a one-character atom's set,
// one bit each, kept per distinct set: masks repeat their letters.
class SetPositions {
 public:
  SetPositions(PerSet<uint64_t>& known, const unsigned char* subject, size_t length)
      : known_(known), subject_(subject), length_(length) {}
  const std::vector<uint64_t>& of(const CharSet& set) {
    bool fresh;
    std::vector<uint64_t>& bits = known_.find(set, (length_ + 1 + 63) / 64, fresh);
    if (fresh) {
      std::fill(bits.begin(), bits.end(), 0);
      for (size_t p = 0; p < length_; ++p) bits[p >> 6] |= uint64_t{set.has(subject_[p])} << (p & 63);
    }
    return bits;
  }

 private:
  PerSet<uint64_t>& known_;
  const unsigned char* subject_;
  size_t length_;
};

bool bit(const std::vector<uint64_t>& bits, size_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }

// The counts the search tries for one atom entered at each position: from
// `taken` (its greedy count) down to `lowest`; none when it fails.
// Character runs only; markers and empty atoms always go on with count 0.
template <typename Pos>
class RunCounts {
 public:
  RunCounts(PerSet<Pos>& known, const unsigned char* subject, size_t length)
      : known_(known), subject_(subject), length_(length) {}

  // Prepares the atom. A run stops at the terminator: only the end atom's set
  // holds it, and the end atom is not a run that goes on to another atom.
  // Where runs end depends on the set alone, so it is kept per set.
  void load(const Atom& atom) {
    atom_ = &atom;
    end_ = nullptr;
    if (atom.any_but_null) return;  // every run ends at the terminator
    bool fresh;
    std::vector<Pos>& ends = known_.find(atom.set, length_ + 1, fresh);
    if (fresh) {
      ends[length_] = static_cast<Pos>(length_);
      for (size_t p = length_; p-- > 0;) {
        ends[p] = subject_[p] != 0 && atom.set.has(subject_[p]) ? ends[p + 1] : static_cast<Pos>(p);
      }
    }
    end_ = ends.data();
  }
  size_t taken(size_t p) const { return std::min<size_t>(atom_->maximum, (end_ ? end_[p] : length_) - p); }
  // Fewer than the minimum fails before any count is tried.
  bool fails(size_t taken) const { return taken < atom_->minimum; }
  size_t lowest(size_t taken) const { return atom_->no_backtrack ? taken : atom_->minimum; }

 private:
  PerSet<Pos>& known_;
  const unsigned char* subject_;
  size_t length_;
  const Pos* end_ = nullptr;
  const Atom* atom_ = nullptr;
};

// The arrays of a search, kept by each thread for its next search so that
// matching long subjects does not fault fresh pages in every time; beyond a
// few megabytes they are given back.
template <typename Pos>
struct Scratch {
  std::vector<uint64_t> rows;
  PerSet<uint64_t> set_positions;
  PerSet<Pos> run_ends;
  std::vector<Pos> last_write;

  static constexpr size_t kKeepBytes = size_t{8} << 20;
  size_t capacity_bytes() const {
    return rows.capacity() * sizeof(uint64_t) + set_positions.capacity_bytes() + run_ends.capacity_bytes() +
           last_write.capacity() * sizeof(Pos);
  }
};

template <typename Pos>
class ScratchUse {
 public:
  ScratchUse() {
    scratch().set_positions.reset();
    scratch().run_ends.reset();
  }
  ~ScratchUse() {
    if (scratch().capacity_bytes() > Scratch<Pos>::kKeepBytes) scratch() = Scratch<Pos>{};
  }
  static Scratch<Pos>& scratch() {
    static thread_local Scratch<Pos> kept;
    return kept;
  }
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
  ScratchUse<Pos> use;
  Scratch<Pos>& scratch = use.scratch();
  Rows can_match(scratch.rows, count, positions);
  RunCounts<Pos> runs(scratch.run_ends, subject, length);
  // Where a one-character atom takes the character (never the terminator).
  SetPositions in_set(scratch.set_positions, subject, length);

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
      case Shape::kOne: {
        // Completes at p when it takes p and atom i + 1 completes at p + 1.
        const std::vector<uint64_t>& takes = in_set.of(atom.set);
        const uint64_t* after = can_match.row(i + 1);
        uint64_t* here = can_match.row(i);
        const size_t words = can_match.words();
        for (size_t w = 0; w < words; ++w) {
          uint64_t shifted = (after[w] >> 1) | (w + 1 < words ? after[w + 1] << 63 : 0);
          here[w] = takes[w] & shifted;
        }
        break;
      }
      case Shape::kStar: {
        if (atom.maximum >= length) {
          // Completes wherever atom i + 1 completes further on.
          size_t highest = can_match.highest_set(i + 1);
          if (highest == SIZE_MAX) break;
          uint64_t* here = can_match.row(i);
          for (size_t w = 0; w < (highest >> 6); ++w) here[w] = ~uint64_t{0};
          here[highest >> 6] = (highest & 63) == 63 ? ~uint64_t{0} : (uint64_t{2} << (highest & 63)) - 1;
          break;
        }
        size_t nearest = SIZE_MAX;  // lowest q >= p where atom i + 1 completes
        for (size_t p = positions; p-- > 0;) {
          if (can_match.test(i + 1, p)) nearest = p;
          if (nearest != SIZE_MAX && nearest - p <= atom.maximum) can_match.set(i, p);
        }
        break;
      }
      case Shape::kGeneral:
        runs.load(atom);
        if (atom.no_backtrack) {
          // The one count it tries is the greedy one.
          for (size_t p = 0; p < positions; ++p) {
            size_t taken = runs.taken(p);
            if (!runs.fails(taken) && can_match.test(i + 1, p + taken)) can_match.set(i, p);
          }
          break;
        }
        // The counts reach from p + minimum, which grows with p, to p + taken:
        // one lowest completing position at or after p + minimum serves.
        for (size_t p = 0, nearest = can_match.lowest(i + 1, atom.minimum); p < positions; ++p) {
          size_t taken = runs.taken(p);
          if (runs.fails(taken)) continue;
          if (nearest < p + atom.minimum) nearest = can_match.lowest(i + 1, p + atom.minimum);
          if (nearest <= p + taken) can_match.set(i, p);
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
  // else the atom's own marker write. Atoms after a slot's last marker do not
  // write it.
  unsigned slots = 0;
  size_t last_of_slot[kCaptureSlots] = {};
  for (size_t i = 0; i < count; ++i) {
    if (atoms[i].kind != AtomKind::kMarker) continue;
    slots |= 1u << atoms[i].minimum;
    last_of_slot[atoms[i].minimum] = i;
  }
  std::vector<Pos>& last_write = scratch.last_write;  // for the atom after the current one
  last_write.resize(positions);
  for (int slot = 0; slot < kCaptureSlots; ++slot) {
    if (!(slots >> slot & 1)) continue;
    std::fill(last_write.begin(), last_write.end(), kNone);
    for (size_t i = last_of_slot[slot] + 1; i-- > 0;) {
      const Atom& atom = atoms[i];
      switch (shape_of(atom)) {
        case Shape::kStays:
          if (atom.kind == AtomKind::kMarker && atom.minimum == slot) {
            for (size_t p = 0; p < positions; ++p) {
              if (last_write[p] == kNone) last_write[p] = static_cast<Pos>(p);
            }
          }
          break;
        case Shape::kOne: {
          // In place from the left: position p reads only p + 1.
          const std::vector<uint64_t>& takes = in_set.of(atom.set);
          for (size_t p = 0; p < length; ++p) last_write[p] = bit(takes, p) ? last_write[p + 1] : kNone;
          last_write[length] = kNone;
          break;
        }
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
          runs.load(atom);
          // In place from the left: position p reads only positions from p on,
          // none of them written yet.
          if (atom.no_backtrack) {
            for (size_t p = 0; p < positions; ++p) {
              size_t taken = runs.taken(p);
              last_write[p] = runs.fails(taken) ? kNone : last_write[p + taken];
            }
            break;
          }
          for (size_t p = 0, nearest = 0; p < positions; ++p) {
            size_t taken = runs.taken(p);
            if (runs.fails(taken)) {
              last_write[p] = kNone;
              continue;
            }
            // The lowest q >= p + minimum from which atom i + 1 writes.
            if (nearest < p + atom.minimum) nearest = p + atom.minimum;
            while (nearest < positions && last_write[nearest] == kNone) ++nearest;
            last_write[p] = nearest <= p + taken ? last_write[nearest] : kNone;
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
