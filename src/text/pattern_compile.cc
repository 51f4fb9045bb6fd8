// The pattern compiler: turns the text of a wildcard pattern into chains of
// atoms, one chain per alternative.
#include <memory>
#include <new>
#include <string>

#include "common/alloc_fault.h"
#include "common/ascii.h"
#include "text/char_class.h"
#include "text/pattern.h"

namespace qx::text {
namespace {

// Every allocation of the compiler passes here first, so tests can make the
// n-th one fail.
void allocation_point() {
  if (alloc_fault::should_fail()) throw std::bad_alloc();
}

// Pattern characters are read modulo 128 as atoms are built; the raw bytes
// still decide where alternatives are cut and whether one is negated, so a
// byte such as 0xDE never acts as "^".
constexpr char kCharMask = 0x7F;

// Reads the atoms of one alternative. Characters are taken modulo 128, and
// reading past the end yields the null character, which every construct
// treats as the end of the text (as a byte 0x80, reduced, does too).
class AlternativeCompiler {
 public:
  AlternativeCompiler(std::string_view text, bool exact_case) : text_(text), exact_case_(exact_case) {}

  // Why and where (offset in the alternative's text) compiling stopped.
  const char* why() const { return why_; }
  size_t where() const { return where_; }

  bool compile(Alternative& alt) {
    for (;;) {
      // A trailing "*.*" means "*": "*.*" alone matches names without a dot.
      if (at(pos_) == '*' && at(pos_ + 1) == '.' && at(pos_ + 2) == '*' && at(pos_ + 3) == '\0') pos_ += 2;
      char c = at(pos_);
      if (c == '{' && !alt.atoms.empty()) {
        if (!count(alt.atoms.back())) return false;
        continue;
      }
      Atom atom;
      bool negate = false;
      switch (c) {
        case '\0':
          atom.set.add(0);
          append(alt, atom);
          alt.glob_like = is_glob_like(alt);
          return true;
        case '*':
          atom.set = CharSet::any_but_null();
          atom.minimum = 0;
          atom.maximum = 32767;
          ++pos_;
          break;
        case '?':
          atom.set = CharSet::any_but_null();
          ++pos_;
          break;
        case '[':
          if (!set(atom, negate)) return false;
          break;
        case '%':
          if (!percent(atom)) return false;
          break;
        case ',':
          atom.kind = AtomKind::kEmpty;
          ++pos_;
          break;
        case '`':
          // An escape of the terminating null is outside the language.
          if (at(pos_ + 1) == '\0') return fail("\"`\" at the end of the pattern");
          atom.set.add(static_cast<unsigned char>(at(pos_ + 1)));
          pos_ += 2;
          break;
        default:
          atom.set.add(static_cast<unsigned char>(c));
          ++pos_;
          break;
      }
      if (!exact_case_) fold_case(atom.set);
      if (negate) atom.set.invert();
      // Only the end atom takes the terminator, so the matcher never moves
      // past the end of a subject.
      atom.set.remove(0);
      if (atom.kind == AtomKind::kMarker) {
        alt.has_markers = true;
        alt.last_marker = alt.atoms.size();
      }
      atom.any_but_null = atom.set == CharSet::any_but_null();
      atom.single = static_cast<int16_t>(atom.set.single());
      append(alt, atom);
    }
  }

 private:
  char at(size_t i) const { return i < text_.size() ? static_cast<char>(text_[i] & kCharMask) : '\0'; }

  static bool is_glob_like(const Alternative& alt) {
    for (size_t i = 0; i + 1 < alt.atoms.size(); ++i) {
      const Atom& atom = alt.atoms[i];
      if (atom.kind != AtomKind::kRun) continue;
      bool single = atom.minimum == 1 && atom.maximum == 1;
      bool star = atom.any_but_null && atom.minimum == 0 && atom.maximum >= 32767 && !atom.no_backtrack;
      if (!single && !star) return false;
    }
    return true;
  }

  bool fail(const char* why) {
    why_ = why;
    where_ = pos_;
    return false;
  }

  static void append(Alternative& alt, const Atom& atom) {
    allocation_point();
    alt.atoms.push_back(atom);
  }

  // A number of a count or a marker: decimal unless prefixed 0b, 0d, 0o, 0x.
  // Stored in 16 bits, as the counts are.
  uint16_t number() {
    int base = 10;
    if (at(pos_) == '0') {
      switch (at(pos_ + 1)) {
        case 'b': case 'B': base = 2; break;
        case 'd': case 'D': base = 10; break;
        case 'o': case 'O': base = 8; break;
        case 'x': case 'X': base = 16; break;
        default: base = 0; break;
      }
      if (base) pos_ += 2; else base = 10;
    }
    uint16_t value = 0;
    for (int d; (d = ascii::digit_value(at(pos_))) >= 0 && d < base; ++pos_) {
      value = static_cast<uint16_t>(value * base + d);
    }
    return value;
  }

  // "{" [min] ["-"] [max] [">"] "}" after an atom.
  bool count(Atom& atom) {
    ++pos_;
    uint16_t minimum = atom.minimum, maximum = atom.maximum;
    if (ascii::is_digit(at(pos_))) minimum = number();
    if (at(pos_) == '-') ++pos_;
    if (ascii::is_digit(at(pos_))) maximum = number();
    if (at(pos_) == '>') {
      atom.no_backtrack = true;
      ++pos_;
    }
    if (at(pos_) != '}') return fail("count not closed by \"}\"");
    ++pos_;
    // A marker keeps its slot: a count there would send the capture outside
    // the caller's ten slots.
    if (atom.kind != AtomKind::kMarker) {
      atom.minimum = minimum;
      atom.maximum = maximum;
    }
    return true;
  }

  bool set(Atom& atom, bool& negate) {
    ++pos_;
    if (at(pos_) == '^' || at(pos_) == '~') {
      negate = true;
      ++pos_;
    }
    int lower = '[';
    for (;;) {
      char c = at(pos_);
      if (c == '\0') return fail("set not closed by \"]\"");
      if (c == ']') {
        ++pos_;
        return true;
      }
      if (c == '\\' || c == '`' || c == '-') {
        char next = at(pos_ + 1);
        if (next == '\0') return fail("set not closed by \"]\"");
        if (c == '-') {
          atom.set.add_range(lower, next);
          lower = next + 1;
        } else {
          atom.set.add(static_cast<unsigned char>(next));
          lower = next;
        }
        pos_ += 2;
        continue;
      }
      atom.set.add(static_cast<unsigned char>(c));
      lower = c;
      ++pos_;
    }
  }

  bool percent(Atom& atom) {
    char c = at(pos_ + 1);
    if (ascii::is_digit(c)) {
      ++pos_;
      uint16_t slot = number();
      if (slot >= kCaptureSlots) return fail("position marker slot above 9");
      atom.kind = AtomKind::kMarker;
      atom.minimum = slot;
      return true;
    }
    if (!class_set(c, atom.set)) return fail("\"%\" not followed by a digit or a class letter (A D F G L M N P U W X)");
    atom.minimum = 1;
    atom.maximum = 32767;
    pos_ += 2;
    return true;
  }

  std::string_view text_;
  bool exact_case_;
  size_t pos_ = 0;
  const char* why_ = "malformed";
  size_t where_ = 0;
};

}  // namespace

int32_t backslash_depth(std::string_view text) {
  int32_t depth = 0;
  for (size_t i = 1; i < text.size(); ++i) depth += text[i] == '\\';
  return depth;
}

int compile_pattern(std::string_view pattern, int options, QX_REGEX*& out, CompileError* error) {
  out = nullptr;
  std::string copy;
  try {
    allocation_point();
    copy.assign(pattern);
  } catch (const std::bad_alloc&) {
    if (error) *error = {"out of memory", 0};
    return kCompileNoMemory;
  }
  try {
    allocation_point();
    auto compiled = std::make_unique<QX_REGEX>();
    compiled->depth_check = options & kOptionDepth;
    std::string_view rest = copy;
    for (bool more = true; more;) {
      std::string_view text = rest;
      more = false;
      if (options & kOptionAlternatives) {
        size_t cut = rest.find('^');
        if (cut != std::string_view::npos) {
          text = rest.substr(0, cut);
          rest = rest.substr(cut + 1);
          more = true;
        }
      }
      Alternative alt;
      if (!text.empty() && (text[0] == '^' || text[0] == '~')) {
        alt.negated = true;
        text.remove_prefix(1);
      }
      if (options & kOptionDepth) {
        alt.depth_check = true;
        alt.depth = backslash_depth(text);
      }
      AlternativeCompiler compiler(text, options & kOptionCase);
      if (!compiler.compile(alt)) {
        if (error) *error = {compiler.why(), static_cast<size_t>(text.data() - copy.data()) + compiler.where()};
        return kCompileMalformed;
      }
      allocation_point();
      compiled->alternatives.push_back(std::move(alt));
    }
    out = compiled.release();
    return kCompileOk;
  } catch (const std::bad_alloc&) {
    if (error) *error = {"out of memory", 0};
    return kCompileMalformed;
  }
}

}  // namespace qx::text
