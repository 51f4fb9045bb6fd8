// qx msg: print a message as QXmsgf would, or list a catalogue.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msg/conversion.h"
#include "qx/command.h"
#include "qx/msg.h"

namespace {

constexpr const char* kName = "msg";

bool parse_word(const char* text, long long& out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text, &end, 0);
  return errno == 0 && end && *end == '\0';
}

// Makes the facility's catalogue current and returns its record, or null.
const QX_FACILITY_RECORD* load_facility(int facility) {
  QX_MSGBLOCK block{};
  block.code = QX_MSGCODE(facility, 0, 5);
  qximsgv("qx", __LINE__, &block, nullptr, 2);
  return QX_get_facility(facility);
}

int list(int argc, char** argv) {
  long long facility = 0;
  if (argc != 3 || !parse_word(argv[2], facility) || facility <= 0 || facility > 0x7FF) {
    return qxtool::usage_error(kName, "--list takes one facility number");
  }
  const QX_FACILITY_RECORD* record = load_facility(static_cast<int>(facility));
  if (!record) return qxtool::failure(kName, "facility " + std::to_string(facility) + " is in no catalogue on DPATH");
  for (int number = 0; number <= 0xFFF; ++number) {
    if (!QX_get_msg_ptr(record, number)) continue;
    QX_MSGBLOCK block{};
    block.code = QX_MSGCODE(facility, number, 5);  // severity 5 matches any text
    if (qximsgv("qx", __LINE__, &block, nullptr, 2) != QX_STS_SUCCESS) continue;
    size_t name = strnlen(record->name, sizeof record->name);
    static constexpr char kLetters[] = "WSEIF";
    const char* letter = std::strchr(kLetters, block.text[name + 2]);
    int severity = letter && *letter ? static_cast<int>(letter - kLetters) : 5;
    std::printf("0x%08X  %s\n", QX_MSGCODE(facility, number, severity), block.text);
  }
  return 0;
}

// Reads the command-line inserts as the message's conversions ask: a string
// for %s, a number for every integer conversion.
bool build_inserts(uint32_t code, int argc, char** argv, intptr_t (&words)[QX_MSG_INSERTS], std::string& error) {
  QX_MSGBLOCK block{};
  block.code = code;
  if (qximsgv("qx", __LINE__, &block, nullptr, 2) != QX_STS_SUCCESS) return true;  // printed as its failure text
  int facility = static_cast<int32_t>(code & ~(1u << 27)) >> 16;
  const QX_FACILITY_RECORD* record = QX_get_facility(facility);
  const QX_MSG_ENTRY* entry = QX_get_msg_ptr(record, static_cast<int>((code >> 3) & 0xFFF));
  if (!record || !entry) return true;
  std::string_view text(block.text, strnlen(block.text, sizeof block.text));
  text.remove_prefix(1 + strnlen(record->name, sizeof record->name));
  size_t k = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    qx::msg::Conversion c;
    if (text[i] != '%' || !qx::msg::parse_conversion(text, i, c)) continue;
    i += c.length - 1;
    if (c.type == '%') continue;
    int insert = entry->order[0] == '0' ? static_cast<int>(k) + 1 : (k < 12 ? entry->order[k] : 0);
    ++k;
    if (insert < 1 || insert > QX_MSG_INSERTS) continue;
    if (insert + 1 >= argc) {
      error = "the message takes insert " + std::to_string(insert) + ", which is missing";
      return false;
    }
    const char* arg = argv[insert + 1];
    long long number = 0;
    if (c.type == 's') {
      words[insert - 1] = QX_INS(arg);
    } else if (parse_word(arg, number)) {
      words[insert - 1] = static_cast<intptr_t>(number);
    } else {
      error = "insert " + std::to_string(insert) + " must be a number: " + arg;
      return false;
    }
  }
  return true;
}

int run(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "--list")) return list(argc, argv);
  long long code = 0;
  if (argc < 2 || !parse_word(argv[1], code) || code < 0 || code > 0xFFFFFFFFLL) {
    return qxtool::usage_error(kName, "give a message code (hex 0x... or decimal)");
  }
  if (argc - 2 > QX_MSG_INSERTS) return qxtool::usage_error(kName, "at most 12 inserts");
  intptr_t w[QX_MSG_INSERTS] = {};
  std::string error;
  if (!build_inserts(static_cast<uint32_t>(code), argc, argv, w, error)) return qxtool::usage_error(kName, error);
  ToggleSTDOUTOption(1);
  QXmsgf(2, __LINE__, "qx", static_cast<uint32_t>(code), QX_MSGF_LINE | QX_MSG_INSERTS, w[0], w[1], w[2], w[3],
         w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11]);
  return 0;
}

}  // namespace

QX_COMMAND("msg", "CODE [INSERT...] | --list FACILITY   print a message, or list a catalogue", run);
