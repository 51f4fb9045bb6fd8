// The matcher: greedy search with give-back, atom by atom, as the pattern
// language defines it, on an explicit stack. Names and ordinary masks finish
// within a small budget of work; a search that goes beyond it is answered
// from sets of positions instead (same result, same captures), in time
// proportional to atoms times subject length, so that no mask or subject can
// make matching work without bound.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "text/pattern.h"
#include "text/pattern_glob.h"
#include "text/pattern_positions.h"
#include "text/pattern_simulate.h"

namespace qx::text {
namespace {

// Work (atoms entered plus characters scanned) the backtracking search may
// spend before the answer is computed from sets of positions instead: names
// and ordinary masks finish long before, without allocating.
constexpr long kSearchBudget = 4096;
std::atomic<long> g_search_budget{kSearchBudget};
// Counting the work of each match, for tests; off otherwise, so matching
// touches no shared state.
std::atomic<bool> g_count_steps{false};
std::atomic<long> g_last_steps{0};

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
  AlternativeMatcher(const Alternative& alt, const unsigned char* subject, char** captures)
      : alt_(alt), atoms_(alt.atoms), subject_(subject), captures_(captures),
        budget_(g_search_budget.load(std::memory_order_relaxed)) {}

  long work() const { return work_; }

  bool run() {
    Step first = enter(0, 0);
    if (over_budget_) return by_positions();
    if (first != Step::kPushed) return first == Step::kSuccess;
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.next < frame.lowest) {
        stack_.pop_back();
        continue;
      }
      size_t child = frame.atom + 1;
      size_t low = frame.pos + static_cast<size_t>(frame.lowest);
      size_t pos = frame.pos + static_cast<size_t>(frame.next);
      // A child that cannot take its first character fails without writing
      // anything; pass over such positions in one loop.
      const Atom& next = atoms_[child];
      if (next.kind == AtomKind::kRun && next.minimum > 0 && !next.any_but_null) {
        size_t from = pos;
        if (next.single > 0) {
          const void* found = memrchr(subject_ + low, next.single, pos - low + 1);
          pos = found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - subject_) : low;
        } else {
          while (pos > low && !next.set.has(subject_[pos])) --pos;
        }
        work_ += static_cast<long>(from - pos);
      }
      frame.next = static_cast<int32_t>(pos - frame.pos) - 1;  // `frame` may move once enter() pushes
      Step step = enter(child, pos);
      if (over_budget_) return by_positions();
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
  };

  // A long search: the answer, and the captures, come from sets of positions.
  // What the search wrote so far needs no undoing: the position search writes
  // every slot that the whole search would have written last.
  bool by_positions() {
    size_t length = length_known_ ? length_ : std::strlen(reinterpret_cast<const char*>(subject_));
    if (!captures_ || !alt_.has_markers) {
      work_ += static_cast<long>(alt_.atoms.size() * (length + 1));
      return simulate_alternative(alt_, subject_);
    }
    work_ += static_cast<long>(positions_work(alt_, length));
    return search_positions(alt_, subject_, length, captures_);
  }

  // Once, for a long subject: scanning it a couple of times is no more than
  // the position search costs, so names of any length that match without
  // much giving back stay with the backtracking search.
  bool more_budget() {
    if (budget_ == 0 || length_known_) return false;
    length_known_ = true;
    length_ = std::strlen(reinterpret_cast<const char*>(subject_));
    budget_ += 2 * static_cast<long>(length_ + 1);
    return work_ <= budget_;
  }

  Step enter(size_t index, size_t pos) {
    const Atom& atom = atoms_[index];
    if (++work_ > budget_ && !more_budget()) {
      over_budget_ = true;
      return Step::kFail;
    }
    // A character run that cannot take its first character fails at once.
    if (atom.kind == AtomKind::kRun && atom.minimum > 0 && !atom.set.has(subject_[pos])) return Step::kFail;
    int32_t taken = 0;
    bool took_null = false;
    if (atom.kind == AtomKind::kMarker) {
      if (captures_) captures_[atom.minimum] = const_cast<char*>(reinterpret_cast<const char*>(subject_ + pos));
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
      work_ += taken;
      if (taken < atom.minimum) return Step::kFail;
    }
    if (index + 1 == atoms_.size()) return took_null ? Step::kSuccess : Step::kFail;
    bool gives_back = atom.kind == AtomKind::kRun && !atom.no_backtrack;
    stack_.push_back(Frame{index, pos, taken, gives_back ? static_cast<int32_t>(atom.minimum) : taken});
    return Step::kPushed;
  }

  const Alternative& alt_;
  const std::vector<Atom>& atoms_;
  const unsigned char* subject_;
  char** captures_;
  long budget_;
  long work_ = 0;
  bool over_budget_ = false;
  bool length_known_ = false;
  size_t length_ = 0;
  SmallStack<Frame, 16> stack_;
};

}  // namespace

void set_search_budget(long work) { g_search_budget.store(work < 0 ? kSearchBudget : work); }

void count_exec_steps(bool on) { g_count_steps.store(on); }

long last_exec_steps() { return g_last_steps.load(); }

int exec_pattern(const QX_REGEX& pattern, const char* subject, char** captures) {
  if (!subject) subject = "";
  const auto* bytes = reinterpret_cast<const unsigned char*>(subject);
  int32_t depth = pattern.depth_check ? backslash_depth(subject) : 0;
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
    AlternativeMatcher matcher(alt, bytes, captures);
    bool matched = matcher.run();
    if (counting) steps += matcher.work();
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
