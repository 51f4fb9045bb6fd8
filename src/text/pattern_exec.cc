// The matcher: greedy search with give-back, atom by atom, as the pattern
// language defines it. The search itself is kept exactly (same results, same
// captures), but it runs on an explicit stack, and once it has taken more
// than a few thousand steps it starts remembering which (atom, position)
// pairs failed, together with the captures such a failed attempt leaves
// behind, so that a crafted mask cannot make it work without bound.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstring>
#include <optional>
#include <vector>

#include "text/pattern.h"
#include "text/pattern_glob.h"
#include "text/pattern_simulate.h"

namespace qx::text {
namespace {

// Steps taken before failures are remembered: ordinary masks never get there
// and so never allocate.
constexpr long kMemoAfterSteps = 512;
std::atomic<long> g_memo_after_steps{kMemoAfterSteps};
// Counting the work of each match, for tests; off otherwise, so matching
// touches no shared state.
std::atomic<bool> g_count_steps{false};
std::atomic<long> g_last_steps{0};

// Captures as the matcher writes them, with the order of the writes, so that
// the writes of a failed attempt can be told apart and replayed.
class CaptureLog {
 public:
  explicit CaptureLog(char** captures) : captures_(captures) {
    if (captures_) {
      std::fill(std::begin(written_at_), std::end(written_at_), 0);
      std::fill(std::begin(position_), std::end(position_), 0);
    }
  }
  bool active() const { return captures_ != nullptr; }
  void write(int slot, const unsigned char* subject, size_t pos) {
    if (!captures_) return;
    captures_[slot] = const_cast<char*>(reinterpret_cast<const char*>(subject + pos));
    position_[slot] = pos;
    written_at_[slot] = ++clock_;
  }
  uint64_t clock() const { return clock_; }
  bool written_since(int slot, uint64_t time) const { return written_at_[slot] > time; }
  size_t position(int slot) const { return position_[slot]; }

 private:
  char** captures_;
  uint64_t clock_ = 0;
  uint64_t written_at_[kCaptureSlots];  // set only when there are captures
  size_t position_[kCaptureSlots];
};

class Bits {
 public:
  void resize(size_t count) { words_.assign((count + 63) / 64, 0); }
  bool empty() const { return words_.empty(); }
  bool test(size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
  void set(size_t i) { words_[i >> 6] |= uint64_t{1} << (i & 63); }
  // Highest i in [low, high] whose bit is clear, or SIZE_MAX.
  size_t highest_clear(size_t low, size_t high) const {
    for (size_t i = high + 1; i > low;) {
      size_t word = (i - 1) >> 6;
      size_t bit = (i - 1) & 63;
      uint64_t clear = ~words_[word] & (bit == 63 ? ~uint64_t{0} : ((uint64_t{1} << (bit + 1)) - 1));
      size_t floor = word << 6;
      if (clear) {
        size_t found = floor + 63 - static_cast<size_t>(__builtin_clzll(clear));
        return found >= low ? found : SIZE_MAX;
      }
      i = floor;
    }
    return SIZE_MAX;
  }
  // Lowest i in [low, high] whose bit is set, or SIZE_MAX.
  size_t lowest_set(size_t low, size_t high) const {
    for (size_t i = low; i <= high;) {
      size_t word = i >> 6;
      uint64_t bits = words_[word] & (~uint64_t{0} << (i & 63));
      if (bits) {
        size_t found = (word << 6) + static_cast<size_t>(__builtin_ctzll(bits));
        return found <= high ? found : SIZE_MAX;
      }
      i = (word + 1) << 6;
    }
    return SIZE_MAX;
  }

 private:
  std::vector<uint64_t> words_;
};

// What the search knows about failed (atom, position) pairs of one
// alternative, and, where the caller wants captures, what each failed attempt
// wrote last into each slot.
class FailureMemo {
 public:
  FailureMemo(size_t atoms, size_t positions, bool with_captures, size_t last_marker, unsigned slots_used)
      : positions_(positions), failed_(atoms), with_captures_(with_captures), last_marker_(last_marker),
        slots_used_(slots_used) {
    if (with_captures_) {
      wrote_.resize((last_marker + 1) * kCaptureSlots);
      last_write_.resize(wrote_.size());
    }
  }

  bool failed(size_t atom, size_t pos) const { return !failed_[atom].empty() && failed_[atom].test(pos); }

  void record(size_t atom, size_t pos, const CaptureLog& log, uint64_t since) {
    row(failed_[atom]).set(pos);
    if (!tracks(atom)) return;
    for (int slot = 0; slot < kCaptureSlots; ++slot) {
      if (!(slots_used_ >> slot & 1) || !log.written_since(slot, since)) continue;
      size_t index = atom * kCaptureSlots + static_cast<size_t>(slot);
      row(wrote_[index]).set(pos);
      std::vector<size_t>& positions = last_write_[index];
      if (positions.empty()) positions.resize(positions_);
      positions[pos] = log.position(slot);
    }
  }

  // Highest position in [low, high] not yet known to fail for `atom`.
  size_t highest_unknown(size_t atom, size_t low, size_t high) const {
    return failed_[atom].empty() ? high : failed_[atom].highest_clear(low, high);
  }

  // Replays what failed attempts at positions high, high-1, ..., low of
  // `atom` wrote: per slot, the write of the lowest such position wins.
  void replay(size_t atom, size_t low, size_t high, CaptureLog& log, const unsigned char* subject) const {
    if (!tracks(atom)) return;
    for (int slot = 0; slot < kCaptureSlots; ++slot) {
      size_t index = atom * kCaptureSlots + static_cast<size_t>(slot);
      const Bits& bits = wrote_[index];
      if (bits.empty()) continue;
      size_t pos = bits.lowest_set(low, high);
      if (pos != SIZE_MAX) log.write(slot, subject, last_write_[index][pos]);
    }
  }

 private:
  bool tracks(size_t atom) const { return with_captures_ && atom <= last_marker_; }
  Bits& row(Bits& bits) {
    if (bits.empty()) bits.resize(positions_);
    return bits;
  }

  size_t positions_;
  std::vector<Bits> failed_;
  bool with_captures_;
  size_t last_marker_;
  unsigned slots_used_;
  // Per (atom, slot): which failed positions wrote the slot, and the value
  // each of them left there.
  std::vector<Bits> wrote_;
  std::vector<std::vector<size_t>> last_write_;
};

// The search stack: a few frames inline, so ordinary masks do not allocate.
template <typename T, size_t kInline>
class SmallStack {
 public:
  bool empty() const { return size_ == 0; }
  T& back() { return at(size_ - 1); }
  void pop_back() { --size_; }
  void push_back(const T& value) {
    if (size_ >= kInline && spill_.size() < size_ + 1 - kInline) spill_.resize(size_ + 1 - kInline);
    at(size_++) = value;
  }

 private:
  T& at(size_t i) { return i < kInline ? inline_[i] : spill_[i - kInline]; }
  T inline_[kInline];
  std::vector<T> spill_;
  size_t size_ = 0;
};

class AlternativeMatcher {
 public:
  AlternativeMatcher(const Alternative& alt, const unsigned char* subject, CaptureLog& log)
      : alt_(alt), atoms_(alt.atoms), subject_(subject), log_(log),
        memo_after_steps_(g_memo_after_steps.load(std::memory_order_relaxed)) {}

  long steps() const { return steps_; }

  bool run() {
    Step first = enter(0, 0);
    if (switch_) return simulate_alternative(alt_, subject_);
    if (first != Step::kPushed) return first == Step::kSuccess;
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.next < frame.lowest) {
        if (memo_) memo_->record(frame.atom, frame.pos, log_, frame.since);
        stack_.pop_back();
        continue;
      }
      size_t child = frame.atom + 1;
      size_t low = frame.pos + static_cast<size_t>(frame.lowest);
      size_t pos = frame.pos + static_cast<size_t>(frame.next);
      if (memo_) {
        // Pass over the children already known to fail, replaying what they
        // would have written, down to the next one still to be tried.
        size_t unknown = memo_->highest_unknown(child, low, pos);
        size_t replay_low = unknown == SIZE_MAX ? low : unknown + 1;
        if (replay_low <= pos) memo_->replay(child, replay_low, pos, log_, subject_);
        if (unknown == SIZE_MAX) {
          frame.next = frame.lowest - 1;
          continue;
        }
        pos = unknown;
      } else {
        // A child that cannot take its first character fails without
        // writing anything; pass over such positions in one loop.
        const Atom& next = atoms_[child];
        if (next.kind == AtomKind::kRun && next.minimum > 0 && !next.any_but_null) {
          if (next.single > 0) {
            const void* found = memrchr(subject_ + low, next.single, pos - low + 1);
            pos = found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - subject_) : low;
          } else {
            while (pos > low && !next.set.has(subject_[pos])) --pos;
          }
        }
      }
      frame.next = static_cast<int32_t>(pos - frame.pos) - 1;  // `frame` may move once enter() pushes
      Step step = enter(child, pos);
      if (switch_) return simulate_alternative(alt_, subject_);
      if (step == Step::kSuccess) return true;
    }
    return false;
  }

 private:
  enum class Step { kFail, kSuccess, kPushed };
  struct Frame {
    size_t atom;
    size_t pos;
    int32_t next;    // the count to try next
    int32_t lowest;  // the smallest count to try
    uint64_t since;  // capture clock when the attempt began
  };

  Step fail_here(size_t atom, size_t pos, uint64_t since) {
    if (memo_) memo_->record(atom, pos, log_, since);
    return Step::kFail;
  }

  Step enter(size_t index, size_t pos) {
    const Atom& atom = atoms_[index];
    uint64_t since = log_.clock();
    ++steps_;
    if (!memo_ && steps_ > memo_after_steps_) {
      // A long search. Without captures to keep, the answer comes faster
      // from sets of positions; with them, the search goes on remembering
      // its failures.
      if (!log_.active() || !alt_.has_markers) {
        switch_ = true;
        return Step::kFail;
      }
      size_t length = std::strlen(reinterpret_cast<const char*>(subject_));
      unsigned slots_used = 0;
      for (const Atom& atom : atoms_) {
        if (atom.kind == AtomKind::kMarker) slots_used |= 1u << atom.minimum;
      }
      memo_.emplace(atoms_.size(), length + 2, true, alt_.last_marker, slots_used);
    }
    // A character run that cannot take its first character fails at once.
    if (atom.kind == AtomKind::kRun && atom.minimum > 0 && !atom.set.has(subject_[pos])) {
      return fail_here(index, pos, since);
    }
    if (memo_ && memo_->failed(index, pos)) {
      memo_->replay(index, pos, pos, log_, subject_);
      return Step::kFail;
    }
    int32_t taken = 0;
    bool took_null = false;
    if (atom.kind == AtomKind::kMarker) {
      log_.write(atom.minimum, subject_, pos);
    } else if (atom.kind == AtomKind::kRun) {
      if (atom.any_but_null) {
        // Everything up to the terminator, within the maximum.
        taken = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(subject_ + pos), atom.maximum));
      } else {
        // Only the end atom holds the terminator, and it stops there, so no
        // run reads past the end of the subject.
        while (taken < atom.maximum) {
          unsigned char c = subject_[pos + static_cast<size_t>(taken)];
          if (!atom.set.has(c)) break;
          ++taken;
          if (c == 0) {
            took_null = true;
            break;
          }
        }
      }
      if (taken < atom.minimum) return fail_here(index, pos, since);
    }
    if (index + 1 == atoms_.size()) {
      return took_null ? Step::kSuccess : fail_here(index, pos, since);
    }
    bool gives_back = atom.kind == AtomKind::kRun && !atom.no_backtrack;
    stack_.push_back(Frame{index, pos, taken, gives_back ? static_cast<int32_t>(atom.minimum) : taken, since});
    return Step::kPushed;
  }

  const Alternative& alt_;
  const std::vector<Atom>& atoms_;
  const unsigned char* subject_;
  CaptureLog& log_;
  long memo_after_steps_;
  long steps_ = 0;
  bool switch_ = false;  // left to simulate_alternative()
  SmallStack<Frame, 16> stack_;
  std::optional<FailureMemo> memo_;
};

}  // namespace

void set_memo_after_steps(long steps) { g_memo_after_steps.store(steps < 0 ? kMemoAfterSteps : steps); }

void count_exec_steps(bool on) { g_count_steps.store(on); }

long last_exec_steps() { return g_last_steps.load(); }

int exec_pattern(const QX_REGEX& pattern, const char* subject, char** captures) {
  if (!subject) subject = "";
  const auto* bytes = reinterpret_cast<const unsigned char*>(subject);
  int32_t depth = pattern.depth_check ? backslash_depth(subject) : 0;
  CaptureLog log(captures);
  const bool counting = g_count_steps.load(std::memory_order_relaxed);
  long steps = 0;

  auto attempt = [&](const Alternative& alt) -> int {
    if (alt.depth_check && alt.depth != 0 && alt.depth != depth) return kExecNoMatch;
    if (alt.atoms.empty()) return kExecNoAtoms;
    // Most names fail on their first character; decide those before setting
    // up a search.
    const Atom& first = alt.atoms.front();
    if (first.kind == AtomKind::kRun && first.minimum > 0 && !first.set.has(bytes[0])) return kExecNoMatch;
    if (alt.glob_like && !(captures && alt.has_markers)) {
      GlobResult glob = glob_alternative(alt, bytes);
      if (glob != GlobResult::kTooLong) return glob == GlobResult::kMatch ? kExecMatch : kExecNoMatch;
    }
    AlternativeMatcher matcher(alt, bytes, log);
    bool matched = matcher.run();
    if (counting) steps += matcher.steps();
    return matched ? kExecMatch : kExecNoMatch;
  };

  struct Report {  // publishes the step count however the match ends
    bool on;
    const long& steps;
    ~Report() {
      if (on) g_last_steps.store(steps, std::memory_order_relaxed);
    }
  } report{counting, steps};
  bool any_plain = false, matched = false;
  for (const Alternative& alt : pattern.alternatives) {
    if (alt.negated) continue;
    any_plain = true;
    int result = attempt(alt);
    if (result == kExecNoAtoms) return result;
    if (result == kExecMatch) {
      matched = true;
      break;
    }
  }
  if (any_plain && !matched) return kExecNoMatch;
  for (const Alternative& alt : pattern.alternatives) {
    if (!alt.negated) continue;
    int result = attempt(alt);
    if (result == kExecNoAtoms) return result;
    if (result == kExecMatch) return kExecNoMatch;
  }
  return kExecMatch;
}

}  // namespace qx::text
