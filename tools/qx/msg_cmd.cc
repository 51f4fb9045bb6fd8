// qx msg: print a message as QXmsgf would, or list a catalogue.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "msg/conversion.h"
#include "msg/message_code.h"
#include "qx/cli.h"
#include "qx/command.h"
#include "qx/msg.h"

namespace {

constexpr const char* kName = "msg";
// Largest facility number --list accepts (2047, as its usage error says); facility numbers start
// at 1.
constexpr int kMaxFacility = 0x7FF;
// Largest message number; --list tries every number from 0 up to it, 4096 numbers in all.
constexpr int kMaxMessage = 0xFFF;
constexpr int kAnySeverity = 5;  // severities 5 to 7 match whatever letter a text has

// Makes the facility's catalogue current and returns its record, or null.
const QX_FACILITY_RECORD* load_facility(int facility) {
  QX_MSGBLOCK block{};
  block.code = QX_MSGCODE(facility, 0, kAnySeverity);
  // The status is not checked: message 0 need not exist, and only the record fetched next decides
  // the result.
  qximsgv("qx", __LINE__, &block, nullptr, 2);
  return QX_get_facility(facility);
}

// The block's text area as a view: up to the first NUL or the area's end, with trailing blanks cut
// but one character always kept, so an area of "AB  " gives "AB" and one of three blanks gives a
// single blank.
std::string_view area_text(const QX_MSGBLOCK& block) {
  std::string_view text(block.text, strnlen(block.text, sizeof block.text));
  while (text.size() > 1 && text.back() == ' ') text.remove_suffix(1);
  return text;
}

int list(const qxtool::ScannedArguments& args) {
  if (const char* extra = args.surplus(1)) return qxtool::unexpected_argument(kName, extra);
  // Exactly one operand is needed, a number in 1..kMaxFacility; a second operand was already
  // refused above.
  auto facility = args.operands.size() == 1 ? qxtool::parse_number(args.operands[0], 1, kMaxFacility) : std::nullopt;
  if (!facility) return qxtool::usage_error(kName, "--list takes one facility number, 1 to 2047");
  int f = static_cast<int>(*facility);
  const QX_FACILITY_RECORD* record = load_facility(f);
  if (!record) return qxtool::nothing_found(kName, "facility " + std::to_string(f) + " is in no catalogue on DPATH");
  size_t name = strnlen(record->name, sizeof record->name);
  for (int number = 0; number <= kMaxMessage; ++number) {
    // Numbers with no entry in the catalogue are skipped without formatting.
    if (!QX_get_msg_ptr(record, number)) continue;
    QX_MSGBLOCK block{};
    block.code = QX_MSGCODE(f, number, kAnySeverity);
    // A number whose text cannot be formatted is left out of the list rather than ending it.
    if (qximsgv("qx", __LINE__, &block, nullptr, 2) != QX_STS_SUCCESS) continue;
    // "%NAME-L-...": the severity letter follows the name and a '-'.
    const char* letter = std::strchr(qx::msg::kSeverityLetters, block.text[name + 2]);
    // strchr also matches the terminating NUL, so *letter rules out a NUL at that position. With
    // name "AB", index 4 of "%AB-E-..." is read, and the letter's position in kSeverityLetters is
    // the severity; a letter not found keeps kAnySeverity.
    int severity = letter && *letter ? static_cast<int>(letter - qx::msg::kSeverityLetters) : kAnySeverity;
    // The code is rebuilt with the severity found, so each printed code carries the letter its
    // text shows.
    std::printf("0x%08X  %s\n", QX_MSGCODE(f, number, severity), block.text);
  }
  return qxtool::kExitOk;
}

// Reads the command-line inserts as the message's conversions ask: a text
// for %s, a number for every other conversion. Returns an exit status for a
// message that cannot be printed, or -1 when the inserts are ready.
int build_inserts(uint32_t code, const std::vector<const char*>& inserts, intptr_t (&words)[QX_MSG_INSERTS]) {
  QX_MSGBLOCK block{};
  block.code = code;
  // On failure the block's text area holds the reason, which decides the status below.
  if (qximsgv("qx", __LINE__, &block, nullptr, 2) != QX_STS_SUCCESS) {
    std::string_view why = area_text(block);
    // A reason ending in this phrase goes to failure and any other to nothing_found, the two
    // statuses the help gives for an unreadable catalogue and a missing message.
    bool unreadable = why.ends_with("cannot open the data");
    return unreadable ? qxtool::failure(kName, why) : qxtool::nothing_found(kName, why);
  }
  const QX_FACILITY_RECORD* record = QX_get_facility(qx::msg::facility_of(code));
  const QX_MSG_ENTRY* entry = QX_get_msg_ptr(record, qx::msg::number_of(code));
  // Both are fetched after formatting succeeded; either one missing ends the command before
  // anything is read through it.
  if (!record || !entry) return qxtool::failure(kName, "the catalogue changed while it was read");
  std::string_view text = area_text(block);
  // Drops the leading '%' and the facility name, so a text like "%AB-E-..." is scanned from
  // "-E-..." and the '%' before the name is not taken for a conversion.
  text.remove_prefix(1 + strnlen(record->name, sizeof record->name));
  qx::msg::InsertUses uses = qx::msg::insert_uses(text, entry->order);
  size_t k = 0;
  // When no '%' is left, find returns npos, which is past the end and ends the loop.
  for (size_t i = text.find('%'); i < text.size(); i = text.find('%', i)) {
    qx::msg::Conversion c;
    if (!qx::msg::parse_conversion(text, i, c)) {
      // A '%' that starts no valid conversion is stepped over alone, and the search goes on from
      // the next character.
      ++i;
      continue;
    }
    i += c.length;
    // "%%" consumes no insert and does not advance k.
    if (c.type == '%') continue;
    // k counts the conversions in the order they appear; entry->order maps that position to an
    // insert number, and a result of 0 gets no argument.
    int insert = qx::msg::insert_number(k++, entry->order);
    if (insert == 0) continue;
    std::string which = "insert " + std::to_string(insert);
    // insert_uses judged each insert over the whole text, so one read both as %s and as a number
    // is refused before its argument is looked at.
    if (uses[static_cast<size_t>(insert - 1)] == qx::msg::kAsBoth) {
      return qxtool::failure(kName, "the catalogue's text reads " + which + " both as a text and as a number");
    }
    // Inserts are numbered from 1: a message naming insert 3 with only two given stops here.
    if (static_cast<size_t>(insert) > inserts.size()) {
      return qxtool::usage_error(kName, "the message takes " + which + ", which is missing");
    }
    const char* arg = inserts[static_cast<size_t>(insert - 1)];
    if (c.type == 's') {
      words[insert - 1] = QX_INS(arg);
      continue;
    }
    // A plain conversion reads 32 bits: signed as typed, or up to 0xFFFFFFFF.
    auto number = c.long_int ? qxtool::parse_number(arg) : qxtool::parse_number(arg, INT32_MIN, UINT32_MAX);
    if (!number) return qxtool::usage_error(kName, which + " must be a number: " + arg);
    words[insert - 1] = static_cast<intptr_t>(*number);
  }
  // -1 because every exit status is 0 or more; run tells the two apart by sign.
  return -1;
}

int run(int argc, char** argv) {
  // Options stop at CODE: a negative number is an insert.
  static constexpr qxtool::OptionSpec kOptions[] = {{"--list"}};
  qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 1, {kOptions, {}, true});
  if (args.error) return qxtool::usage_error(kName, *args.error);
  if (args.has("--list")) return list(args);
  const std::vector<const char*>& ops = args.operands;
  // Any code in 0..UINT32_MAX, decimal or 0x hex; a missing and a bad CODE give the same usage
  // error.
  auto code = !ops.empty() ? qxtool::parse_unsigned(ops[0], UINT32_MAX) : std::nullopt;
  if (!code) return qxtool::usage_error(kName, "give a message code (decimal, or hex after 0x)");
  if (const char* extra = args.surplus(1 + QX_MSG_INSERTS)) return qxtool::unexpected_argument(kName, extra);
  const std::vector<const char*> inserts(ops.begin() + 1, ops.end());
  // Zero-filled, so slots that no conversion reads are passed to QXmsgf as 0.
  intptr_t w[QX_MSG_INSERTS] = {};
  if (int status = build_inserts(static_cast<uint32_t>(*code), inserts, w); status >= 0) return status;
  ToggleSTDOUTOption(1);
  QXmsgf(2, __LINE__, "qx", static_cast<uint32_t>(*code), QX_MSGF_LINE | QX_MSG_INSERTS, w[0], w[1], w[2], w[3],
         w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11]);
  return qxtool::kExitOk;
}

constexpr const char* kHelp =
    "CODE is a message code: decimal, or hex after 0x (0x0808800A). Each INSERT fills the\n"
    "conversions that name it: a number (decimal or 0x hex, a sign allowed) for %d, %x and\n"
    "the other number conversions, any text for %s. The line goes to standard output as\n"
    "QXmsgf writes it, time stamp and all.\n"
    "--list FACILITY prints every message of a facility with the code that names it.\n"
    "Catalogues are found on the logical DPATH, or else the installed ones.\n"
    "Exit status: 0 printed, 1 no such message or facility, 2 a bad argument or a\n"
    "catalogue that cannot be read.";

}  // namespace

QX_COMMAND("msg", "CODE [INSERT...] | --list FACILITY   print a message, or list a catalogue", run, kHelp);
