// Compiled wildcard patterns: the data the compiler builds and the matcher
// walks. The C interface hands these out as the opaque QX_REGEX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qx/text.h"
#include "text/char_set.h"

namespace qx::text {

enum class AtomKind : int32_t { kRun = 0, kEmpty = 1, kMarker = 2 };

struct Atom {
  AtomKind kind = AtomKind::kRun;
  uint16_t minimum = 1;  // for a marker: its slot, 0..9
  uint16_t maximum = 1;
  CharSet set;
  bool no_backtrack = false;
  bool any_but_null = false;  // the set holds every code but null ("*", "?")
  int16_t single = -1;        // the only code in the set, or -1
};

struct Alternative {
  std::vector<Atom> atoms;  // always ends with the end atom (null character only)
  bool negated = false;
  bool depth_check = false;
  int32_t depth = 0;
  bool has_markers = false;
  size_t last_marker = 0;  // index of the last position marker, if any
  // Only single-character atoms, unbounded "*" runs, empty atoms and
  // markers: a file-name mask, which a plain glob loop answers.
  bool glob_like = false;
};

inline constexpr int kCaptureSlots = 10;

// Options and result codes of the C interface.
inline constexpr int kOptionCase = 1;
inline constexpr int kOptionAlternatives = 2;
inline constexpr int kOptionDepth = 4;
inline constexpr int kCompileOk = 0;
inline constexpr int kCompileMalformed = 2;
inline constexpr int kCompileNoMemory = 3;
inline constexpr int kExecMatch = 0;
inline constexpr int kExecNoMatch = 1;
inline constexpr int kExecNoAtoms = 2;
static_assert(kOptionCase == QX_REG_CASE && kOptionAlternatives == QX_REG_ALTERNATIVES &&
              kOptionDepth == QX_REG_DEPTH);
static_assert(kCompileOk == QX_REG_OK && kCompileMalformed == QX_REG_MALFORMED &&
              kCompileNoMemory == QX_REG_NOMEM);
static_assert(kExecMatch == QX_REG_MATCH && kExecNoMatch == QX_REG_NOMATCH && kExecNoAtoms == QX_REG_NOATOMS);

// Number of backslashes that follow some other character of the text; the
// depth of an alternative and of a subject are counted alike.
int32_t backslash_depth(std::string_view text);

}  // namespace qx::text

// The opaque compiled pattern of the C interface.
struct QX_REGEX {
  std::vector<qx::text::Alternative> alternatives;
  bool depth_check = false;  // compiled with the depth option
};

namespace qx::text {

// Why a pattern did not compile, and the offset in the pattern text where the
// compiler stopped.
struct CompileError {
  const char* why;
  size_t offset;
};

// Compiles `pattern` with the options of QXRegCompile (1 case, 2
// alternatives, 4 depth). On success stores the pattern in `out` and returns
// kCompileOk; otherwise leaves `out` null, returns 2 or 3 and, if `error` is
// given, says why.
int compile_pattern(std::string_view pattern, int options, QX_REGEX*& out, CompileError* error = nullptr);

// Matches the whole of `subject` (a C string) against a compiled pattern.
int exec_pattern(const QX_REGEX& pattern, const char* subject, char** captures);

// Test seam: how much work (atoms entered plus characters scanned) the
// backtracking search may do before the answer comes from sets of positions
// instead (negative restores the default; 0 always uses the positions).
void set_search_budget(long work);

// Test seam: while counting is on, last_exec_steps() gives the work of the
// last match (atoms entered and characters scanned, or atoms times positions).
void count_exec_steps(bool on);
long last_exec_steps();

}  // namespace qx::text
