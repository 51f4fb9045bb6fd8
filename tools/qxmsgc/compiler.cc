/*
 * Compiles message source text into an in-memory Catalogue of facilities and messages, and from
 * that into a binary catalogue image. parse_source feeds each line to a Parser working on a copy
 * of the catalogue. The Parser tracks whether a facility is open, its current severity and the
 * next message number. The copy replaces the caller's catalogue only when every line and the final
 * check pass. check_destination tests the output file name against each facility, and
 * build_catalogue lays out the header, the records and entries, an end record and the
 * NUL-terminated texts.
 */
#include "qxmsgc/compiler.h"

#include <cstdio>
#include <set>
#include <string>

#include "common/ascii.h"
#include "common/bytes.h"
#include "msg/catalogue_format.h"
#include "msg/conversion.h"
#include "msg/io_errors.h"
#include "msg/message_code.h"

namespace qxmsgc {
namespace {

namespace layout = qx::msg::layout;
using qx::msg::kNoEnd;
using qx::msg::kNoFacility;
using qx::msg::kNoSeverity;
using qx::msg::kNoBaseGiven;
using qx::msg::kNoSeverityGiven;
using qx::msg::kOutOfSequence;

// Message numbers run from 1 to 0xFFF.
constexpr uint32_t kMaxNumber = 0xFFF;
constexpr uint32_t kMaxFacility = 0x7FF;  // bits 16-26: bit 27 is the library's own
// Names keep one byte of the fixed record field free; build_catalogue relies on the zero-filled
// buffer to terminate them.
constexpr size_t kMaxName = layout::kRecordNameSize - 1;

std::string_view trim(std::string_view s) {
  while (!s.empty() && qx::ascii::is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && qx::ascii::is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first blank-delimited word of `s`.
std::string_view next_word(std::string_view& s) {
  s = trim(s);
  size_t end = 0;
  while (end < s.size() && !qx::ascii::is_space(s[end])) ++end;
  std::string_view word = s.substr(0, end);
  s = trim(s.substr(end));
  return word;
}

bool parse_number(std::string_view word, uint32_t limit, uint32_t& out) {
  // At most 10 digits fit in uint64_t without overflow: 9999999999 is well within range. "0042"
  // gives 42.
  if (word.empty() || word.size() > 10) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (!qx::ascii::is_digit(c)) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = qx::ascii::to_upper(c);
  return u;
}

// A text in double quotes loses them, and a '!' comment after the closing
// quote is dropped; an unquoted text stands whole, '!' and all.
std::string_view unquoted(std::string_view text) {
  if (text.size() < 2 || text.front() != '"') return text;
  // Quotes are tried from the last backwards, taking the first after which only blanks or a '!'
  // comment remain. For `"say "hi"" ! note`, the last quote qualifies and `say "hi"` is returned.
  // For `"abc" def`, none does, and the text stands whole.
  for (size_t q = text.rfind('"'); q > 0; q = text.rfind('"', q - 1)) {
    std::string_view after = trim(text.substr(q + 1));
    if (after.empty() || after.front() == '!') return text.substr(1, q - 1);
  }
  return text;
}

bool valid_ident(std::string_view s) {
  // Identifiers are 1 to 31 letters, digits, '_' or '$'.
  if (s.empty() || s.size() > 31) return false;
  for (char c : s) {
    if (!qx::ascii::is_alnum(c) && c != '_' && c != '$') return false;
  }
  return true;
}

class Parser {
 public:
  Parser(std::string_view file, Catalogue& catalogue, Diagnostic& error)
      : file_(file), catalogue_(catalogue), error_(error) {
    // Numbers of facilities already in the catalogue are seeded here, so reusing one in a later
    // source is caught.
    for (const Facility& f : catalogue.facilities) numbers_.insert(f.number);
  }

  bool line(std::string_view raw, int number) {
    line_ = number;
    std::string_view text = trim(raw);
    // Blank lines and lines starting with '!' are accepted and ignored.
    if (text.empty() || text.front() == '!') return true;
    if (text.front() == '.') return directive(text);
    return message(text);
  }

  bool refuse_nul(int number) {
    line_ = number;
    return fail_with("a NUL byte in the line");
  }

  bool finish() {
    // A facility left without .END, or a source with no .FACILITY at all, fails.
    if (open_) return fail(kNoEnd, current().name);
    if (!seen_facility_) return fail(kNoFacility, file_);
    return true;
  }

 private:
  // Only valid once a facility has been pushed; callers reach it only after open_ has been set.
  Facility& current() { return catalogue_.facilities.back(); }

  bool fail(int index, std::string_view argument) {
    return refuse(index, io_error_text(index, argument));
  }
  // A fault the I/O error table has no text for.
  bool fail_with(std::string_view text) { return refuse(kNoTableEntry, text); }

  bool refuse(int index, std::string_view text) {
    error_.file = std::string(file_);
    error_.line = line_;
    error_.index = index;
    // The text takes the form "file:line: reason", with the same file and line kept apart for the
    // caller.
    error_.text = error_.file + ":" + std::to_string(line_) + ": " + std::string(text);
    return false;
  }

  // Names where the facility number was given first, in this source or in
  // one compiled before it into the same catalogue.
  bool repeated_facility(std::string_view name, uint32_t facility) {
    std::string where;
    for (const Facility& f : catalogue_.facilities) {
      if (f.number == facility) where = " as " + f.name + " at " + f.file + ":" + std::to_string(f.line);
    }
    return fail_with("facility " + std::string(name) + " (" + std::to_string(facility) + ") is defined twice; first" +
                     (where.empty() ? std::string(" in an earlier source") : where));
  }

  bool directive(std::string_view text) {
    // Everything from the first '!' is cut before the words are split.
    text = trim(text.substr(0, text.find('!')));  // no directive takes a '!'
    std::string_view rest = text;
    std::string keyword = upper(next_word(rest));
    if (keyword == ".FACILITY") {
      if (open_) return fail(kNoEnd, current().name);
      std::string_view name = next_word(rest);
      std::string_view num = next_word(rest);
      uint32_t facility = 0;
      // Exactly a name and a number from 1 to kMaxFacility are required, with nothing after them.
      if (name.empty() || name.size() > kMaxName || !rest.empty() ||
          !parse_number(num, kMaxFacility, facility) || facility == 0) {
        return fail(kNoFacility, file_);
      }
      if (qx::msg::catalogue_base_name(static_cast<int>(facility)).empty()) {
        return fail_with("facility " + std::to_string(facility) +
                         " can have no catalogue: 1 to 99 share FAC001.dat, 101 and up have one each");
      }
      // A false second from insert means the number was already taken.
      if (!numbers_.insert(facility).second) return repeated_facility(name, facility);
      catalogue_.facilities.push_back(Facility{std::string(name), facility, {}, std::string(file_), line_});
      open_ = seen_facility_ = true;
      // Each facility must state its own severity, and its numbering restarts at 1.
      severity_ = -1;
      next_number_ = 1;
      return true;
    }
    // Every other directive needs an open facility.
    if (!open_) return fail(kOutOfSequence, keyword);
    if (keyword == ".SEVERITY") {
      static constexpr std::string_view kNames[] = {"WARNING", "SUCCESS", "ERROR", "INFORMATIONAL",
                                                    "FATAL"};
      std::string_view written = next_word(rest);
      if (written.empty()) return fail(kNoSeverityGiven, written);
      std::string level = upper(written);
      for (int i = 0; i < 5; ++i) {
        if (kNames[i] != level) continue;
        if (!rest.empty()) return fail_with("'" + std::string(rest) + "' after the severity " + level);
        // The index into kNames is the stored severity, and kSeverityLetters is indexed by it
        // later: "error" becomes "ERROR", which is 2.
        severity_ = i;
        return true;
      }
      return fail_with("unknown severity '" + std::string(written) +
                       "': WARNING, SUCCESS, ERROR, INFORMATIONAL or FATAL");
    }
    if (keyword == ".BASE") {
      uint32_t base = 0;
      if (!parse_number(next_word(rest), kMaxNumber, base) || !rest.empty()) {
        return fail(kNoBaseGiven, text);
      }
      // .BASE only moves forward. After messages 1 to 7 (next 8), ".BASE 5" fails while ".BASE 8"
      // is accepted.
      if (base < next_number_) return fail(kOutOfSequence, text);
      next_number_ = base;
      return true;
    }
    if (keyword == ".END") {
      // A facility may not end without messages.
      if (current().messages.empty()) return fail(kOutOfSequence, keyword);
      open_ = false;
      return true;
    }
    return fail(kOutOfSequence, keyword);
  }

  bool message(std::string_view text) {
    std::string_view rest = text;
    std::string_view ident = next_word(rest);
    if (!open_ || !valid_ident(ident)) return fail(kOutOfSequence, ident);
    if (severity_ < 0) return fail(kNoSeverity, current().name);
    // After message 0xFFF, next_number_ becomes 0x1000, so any further message is refused here.
    if (next_number_ > kMaxNumber) {
      return fail_with("message " + std::string(ident) + " would be number " + std::to_string(next_number_) +
                       ", past the last, " + std::to_string(kMaxNumber));
    }
    rest = unquoted(rest);
    Message m;
    m.number = next_number_++;
    m.order.fill(layout::kNaturalOrder);
    // The stored text starts with "-X-IDENT, ", where X is the severity letter.
    m.text = std::string("-") + qx::msg::kSeverityLetters[severity_] + "-" + std::string(ident) + ", ";
    size_t conversions = 0;
    bool positional = false;
    for (size_t i = 0; i < rest.size();) {
      qx::msg::Conversion c;
      // A '%' that does not parse as a conversion is copied as a plain character.
      if (rest[i] != '%' || !qx::msg::parse_conversion(rest, i, c)) {
        m.text += rest[i++];
        continue;
      }
      i += c.length;
      m.text += '%';
      // The conversion goes into the text as '%' plus c.unpositioned; the position it was written
      // with is kept only in m.order.
      m.text += c.unpositioned;
      // "%%" uses no insert.
      if (c.type == '%') continue;
      std::string_view written = rest.substr(i - c.length, c.length);
      if (conversions == layout::kEntryOrderSize) {
        return fail_with("more than 12 inserts in " + std::string(ident) + " at '" + std::string(written) + "'");
      }
      if (c.position > static_cast<int>(layout::kEntryOrderSize)) {
        return fail_with("'" + std::string(written) + "' in " + std::string(ident) +
                         ": inserts are numbered 1 to 12");
      }
      if (c.position > 0) positional = true;
      // order[k] holds the insert used by the k-th conversion. An unpositioned conversion gets
      // k+1, so "%2$s %1$d" gives {2, 1, ...}.
      m.order[conversions] =
          static_cast<unsigned char>(c.position > 0 ? c.position : static_cast<int>(conversions) + 1);
      ++conversions;
    }
    // When no conversion carried a position, the order is reset to natural order for every slot.
    if (!positional) m.order.fill(layout::kNaturalOrder);
    qx::msg::InsertUses uses = qx::msg::insert_uses(m.text, m.order.data());
    for (size_t n = 0; n < uses.size(); ++n) {
      // An insert read by one conversion as text and by another as a number is refused.
      if (uses[n] == qx::msg::kAsBoth) {
        return fail_with("insert " + std::to_string(n + 1) + " of " + std::string(ident) +
                         " is read both as a text (%s) and as a number");
      }
    }
    // The limit applies to the whole text, prefix included.
    if (m.text.size() > layout::kMaxTextLength) {
      return fail_with("text of " + std::string(ident) + " is longer than " +
                       std::to_string(layout::kMaxTextLength) + " characters");
    }
    current().messages.push_back(std::move(m));
    return true;
  }

  std::string_view file_;
  Catalogue& catalogue_;
  Diagnostic& error_;
  std::set<uint32_t> numbers_;
  int line_ = 0;
  bool open_ = false;
  bool seen_facility_ = false;
  int severity_ = -1;
  uint32_t next_number_ = 1;
};

}  // namespace

std::string io_error_text(int index, std::string_view argument) {
  // An out-of-range index falls back to entry 0 of the table.
  if (index < 0 || index >= static_cast<int>(qx::msg::kIoErrors.size())) index = 0;
  std::string arg(argument);
  char buf[1024];
  // Text beyond 1023 bytes is cut by snprintf.
  snprintf(buf, sizeof buf, qx::msg::kIoErrors[static_cast<size_t>(index)], qx::msg::kIoErrorProgram,
           arg.c_str());
  std::string text = buf;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool parse_source(std::string_view source, std::string_view file_name, Catalogue& catalogue,
                  Diagnostic& error) {
  Catalogue work = catalogue;  // nothing of a faulty source is kept
  Parser parser(file_name, work, error);
  int number = 0;
  while (!source.empty()) {
    size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    // A final line without a newline is still parsed. A trailing newline adds no empty line, and
    // an empty source fails in finish with kNoFacility.
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    // The line number is advanced first, so a NUL is reported on its own line.
    if (line.find('\0') != std::string_view::npos) return parser.refuse_nul(++number);
    if (!parser.line(line, ++number)) return false;
  }
  if (!parser.finish()) return false;
  catalogue = std::move(work);
  return true;
}

bool check_destination(const Catalogue& catalogue, std::string_view output, Diagnostic& error) {
  size_t slash = output.rfind('/');
  // Only the last path component is compared.
  std::string_view name = slash == std::string_view::npos ? output : output.substr(slash + 1);
  for (const Facility& f : catalogue.facilities) {
    std::string wanted = qx::msg::catalogue_base_name(static_cast<int>(f.number)) + qx::msg::kCatalogueExtension;
    // Every facility must match the one output name. Since 1 to 99 share FAC001.dat, a source
    // mixing, say, facilities 5 and 101 cannot pass.
    if (name == wanted) continue;
    error.file = f.file;
    error.line = f.line;
    error.index = kNoTableEntry;
    error.text = f.file + ":" + std::to_string(f.line) + ": facility " + f.name + " (" + std::to_string(f.number) +
                 ") belongs in " + wanted + ", not in " + std::string(name);
    return false;
  }
  return true;
}

std::vector<unsigned char> build_catalogue(const Catalogue& catalogue) {
  // One record per facility, one entry per message, and the end record. Facilities with 3 and 1
  // messages take 3 records and 4 entries.
  size_t index_size = layout::kRecordSize;  // the end record
  for (const Facility& f : catalogue.facilities) {
    index_size += layout::kRecordSize + layout::kEntrySize * f.messages.size();
  }
  // The texts follow the index, and the offsets stored for them count from the start of the image.
  size_t text_offset = layout::kIndexStart + index_size;

  std::vector<unsigned char> out(layout::kIndexStart + index_size, 0);
  std::copy(std::begin(layout::kMagic), std::end(layout::kMagic), out.begin());
  qx::store_le32(&out[layout::kVersionOffset], layout::kVersion);
  qx::store_le32(&out[layout::kFacilityCountOffset], static_cast<uint32_t>(catalogue.facilities.size()));

  std::vector<unsigned char> texts;
  size_t at = layout::kIndexStart;
  for (const Facility& f : catalogue.facilities) {
    std::copy(f.name.begin(), f.name.end(), out.begin() + static_cast<long>(at + layout::kRecordNameOffset));
    qx::store_le32(&out[at + layout::kRecordNumberOffset], f.number);
    qx::store_le32(&out[at + layout::kRecordCountOffset], static_cast<uint32_t>(f.messages.size()));
    at += layout::kRecordSize;
    for (const Message& m : f.messages) {
      qx::store_le32(&out[at + layout::kEntryNumberOffset], m.number);
      std::copy(m.order.begin(), m.order.end(), out.begin() + static_cast<long>(at + layout::kEntryOrderOffset));
      // Each entry points at its text's absolute offset, taken before the text and its terminating
      // 0 are appended.
      qx::store_le32(&out[at + layout::kEntryTextOffset], static_cast<uint32_t>(text_offset + texts.size()));
      texts.insert(texts.end(), m.text.begin(), m.text.end());
      texts.push_back(0);
      at += layout::kEntrySize;
    }
  }
  // After the loop, at points at the end record that index_size reserved.
  qx::store_le32(&out[at + layout::kRecordNumberOffset], layout::kIndexEndMark);
  out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

}  // namespace qxmsgc
