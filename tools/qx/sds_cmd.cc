// qx sds: look into an SDS buffer held in a file, or write one from the
// command line.
//   qx sds dump FILE
//   qx sds build NAME=TYPE:VALUE... -o FILE
// TYPE is short (16-bit), long (32-bit), text, or a type code (0x77 or 119)
// whose VALUE is given as hex bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/hex.h"
#include "qx/cli.h"
#include "qx/command.h"
#include "qx/sds.h"
#include "qx/whole_file.h"

namespace {

constexpr const char* kName = "sds";

const char* describe(unsigned rc) {
  switch (rc) {
    case SDS_RC_NO_MEMORY: return "out of memory";
    case SDS_RC_EMPTY_NAME: return "entry name is empty";
    case SDS_RC_ZERO_LENGTH: return "value is empty or too short for its type";
    case SDS_RC_NOT_SDS: return "not an SDS buffer (no eye-catcher)";
    case SDS_RC_BAD_VERSION: return "unknown SDS buffer version";
    case SDS_RC_DAMAGED: return "damaged SDS buffer";
    default: return "SDS error";
  }
}

std::string result(unsigned rc) { return std::string(describe(rc)) + " (code " + std::to_string(rc) + ")"; }

std::string type_label(unsigned char type) {
  switch (type) {
    case SDS_TYPE_SHORT: return "short";
    case SDS_TYPE_LONG: return "long";
    case SDS_TYPE_TEXT: return "text";
    default: {
      char b[8];
      std::snprintf(b, sizeof b, "0x%02X", type);
      return b;
    }
  }
}

std::string shown_text(const unsigned char* p, uint32_t n) {
  return qxtool::escape_text(std::string_view(reinterpret_cast<const char*>(p), n));
}

std::string shown_hex(const unsigned char* p, uint32_t n) {
  std::string out;
  char b[4];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    out += b;
  }
  return out;
}

std::string shown_value(unsigned char type, const unsigned char* p, uint32_t n) {
  // The types carry no sign: a value with its top bit set also shows as the
  // negative number it may have been typed as.
  if (type == SDS_TYPE_SHORT && n >= 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    std::string out = std::to_string(v);
    if (v & 0x8000u) out += " (" + std::to_string(static_cast<int16_t>(v)) + ")";
    return out;
  }
  if (type == SDS_TYPE_LONG && n >= 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    std::string out = std::to_string(v);
    if (v & 0x80000000u) out += " (" + std::to_string(static_cast<int32_t>(v)) + ")";
    return out;
  }
  if (type == SDS_TYPE_TEXT) return shown_text(p, n);
  return shown_hex(p, n);
}

int dump(int argc, char** argv) {
  const qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 2);
  if (const char* extra = args.surplus(1)) return qxtool::unexpected_argument(kName, extra);
  if (args.operands.size() != 1) return qxtool::usage_error(kName, "dump takes one FILE");
  const std::string file = args.operands[0];
  std::string content;
  // An SDS buffer states its total length in 32 bits.
  if (auto error = qxtool::read_whole_file(file, content, UINT32_MAX)) {
    return qxtool::failure(kName, file + ": cannot read: " + *error);
  }
  std::vector<unsigned char> bytes(content.begin(), content.end());
  // The exported readers trust the header's total, so check it against the
  // bytes actually held before handing the buffer over.
  if (bytes.size() < 16) return qxtool::failure(kName, file + ": too short for an SDS buffer");
  uint32_t total = 0;
  if (unsigned rc = SdsHowBigIsBuffer(&total, bytes.data()); rc != SDS_RC_SUCCESS) {
    return qxtool::failure(kName, file + ": " + result(rc));
  }
  if (total > bytes.size()) {
    return qxtool::failure(kName, file + ": total length " + std::to_string(total) + " exceeds the file's " +
                                      std::to_string(bytes.size()) + " bytes");
  }
  std::printf("%-24s %-6s %8s  %s\n", "NAME", "TYPE", "LENGTH", "VALUE");
  std::vector<char> name(total);
  void* cursor = nullptr;
  for (;;) {
    uint32_t length = 0;
    unsigned char type = 0;
    void* value = nullptr;
    unsigned rc = SdsGetBufferEntriesN(name.data(), total, bytes.data(), &length, &type, &value, &cursor);
    if (rc == SDS_RC_END_OF_BUFFER) break;
    if (rc != SDS_RC_SUCCESS) return qxtool::failure(kName, file + ": " + result(rc));
    const std::string shown_name = qxtool::escape_text(std::string_view(name.data(), std::strlen(name.data())));
    std::printf("%-24s %-6s %8u  %s\n", shown_name.c_str(), type_label(type).c_str(), length,
                shown_value(type, static_cast<const unsigned char*>(value), length).c_str());
  }
  return qxtool::kExitOk;
}

// 'text', built by appending (a string literal in front of a temporary
// string trips a false -Wrestrict in g++ 12 at -O2).
std::string in_quotes(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out.push_back('\'');
  return out;
}

// A 16- or 32-bit integer as typed: decimal or 0x hexadecimal, negative
// values stored in two's complement of the type's width.
bool parse_integer(std::string_view text, unsigned bits, uint32_t& out) {
  const long long top = (1LL << bits) - 1;
  auto v = qxtool::parse_number(text, -(1LL << (bits - 1)), top);
  if (!v) return false;
  out = static_cast<uint32_t>(*v & top);
  return true;
}

bool parse_hex(std::string_view text, std::vector<unsigned char>& out) {
  std::string bytes;
  if (!qx::hex::decode(text, bytes)) return false;
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

// One NAME=TYPE:VALUE argument as an entry: type code and value bytes in host form.
bool parse_entry(std::string_view arg, std::string& name, unsigned char& type,
                 std::vector<unsigned char>& value, std::string& error) {
  const size_t eq = arg.find('=');
  const size_t colon = eq == std::string_view::npos ? eq : arg.find(':', eq);
  if (eq == std::string_view::npos || colon == std::string_view::npos) {
    error = "expected NAME=TYPE:VALUE, got " + in_quotes(arg);
    return false;
  }
  name = std::string(arg.substr(0, eq));
  const std::string_view type_text = arg.substr(eq + 1, colon - eq - 1);
  const std::string_view value_text = arg.substr(colon + 1);
  if (type_text == "short" || type_text == "long") {
    const bool is_short = type_text == "short";
    uint32_t n = 0;
    if (!parse_integer(value_text, is_short ? 16 : 32, n)) {
      error = in_quotes(value_text) + " is not a " + std::string(type_text) + " integer";
      return false;
    }
    type = is_short ? SDS_TYPE_SHORT : SDS_TYPE_LONG;
    if (is_short) {
      const uint16_t v = static_cast<uint16_t>(n);
      value.assign(reinterpret_cast<const unsigned char*>(&v), reinterpret_cast<const unsigned char*>(&v) + 2);
    } else {
      const uint32_t v = static_cast<uint32_t>(n);
      value.assign(reinterpret_cast<const unsigned char*>(&v), reinterpret_cast<const unsigned char*>(&v) + 4);
    }
    return true;
  }
  if (type_text == "text") {
    type = SDS_TYPE_TEXT;
    value.assign(value_text.begin(), value_text.end());
    return true;
  }
  auto code = qxtool::parse_unsigned(type_text, 0xFF);
  if (!code) {
    error = "unknown type " + in_quotes(type_text) + " (short, long, text or a code 0..255)";
    return false;
  }
  type = static_cast<unsigned char>(*code);
  if (type == SDS_TYPE_SHORT || type == SDS_TYPE_LONG || type == SDS_TYPE_TEXT) {
    error = "give type code " + std::string(type_text) + " by its name (short, long, text)";
    return false;
  }
  if (!parse_hex(value_text, value)) {
    error = "value of type " + std::string(type_text) + " must be hex bytes, got " + in_quotes(value_text);
    return false;
  }
  return true;
}

int build(int argc, char** argv) {
  // -o may stand anywhere; an entry may start with '-' (after "--" also "-o...").
  static constexpr qxtool::OptionSpec kOptions[] = {{"-o", true}};
  const qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 2, {kOptions});
  if (args.error) return qxtool::usage_error(kName, "-o needs a FILE");
  const char* output = args.value("-o");
  const std::vector<std::string_view> entry_args(args.operands.begin(), args.operands.end());
  if (!output) return qxtool::usage_error(kName, "build needs -o FILE");
  SDS_LIST* list = SdsInitList();
  if (!list) return qxtool::failure(kName, "out of memory");
  for (std::string_view entry_arg : entry_args) {
    std::string name, error;
    unsigned char type = 0;
    std::vector<unsigned char> value;
    if (!parse_entry(entry_arg, name, type, value, error)) {
      SdsFreeList(list);
      return qxtool::usage_error(kName, error);
    }
    // An empty value is passed as such, so that the library's own check
    // names the fault (a value of no bytes is refused).
    const unsigned char none = 0;
    unsigned rc = SdsAddListEntry(list, name.c_str(), static_cast<uint32_t>(value.size()),
                                  value.empty() ? &none : value.data(), type);
    if (rc != SDS_RC_SUCCESS) {
      SdsFreeList(list);
      return qxtool::usage_error(kName, std::string(entry_arg) + ": " + result(rc));
    }
  }
  uint32_t size = 0;
  void* buffer = nullptr;
  unsigned rc = SdsCreateBuffer(list, &size, &buffer);
  SdsFreeList(list);
  if (rc != SDS_RC_SUCCESS) return qxtool::failure(kName, result(rc));
  std::optional<std::string> error = qxtool::write_whole_file(output, buffer, size);
  SdsFreeBuffer(buffer);
  if (error) return qxtool::failure(kName, std::string(output) + ": cannot write: " + *error);
  return qxtool::kExitOk;
}

int run(int argc, char** argv) {
  if (argc < 2) return qxtool::usage_error(kName, "expected dump or build");
  if (!std::strcmp(argv[1], "dump")) return dump(argc, argv);
  if (!std::strcmp(argv[1], "build")) return build(argc, argv);
  return qxtool::usage_error(kName, std::string("unknown action '") + argv[1] + "'");
}

constexpr const char* kHelp =
    "  dump FILE                     list the entries of the buffer held in FILE\n"
    "  build NAME=TYPE:VALUE... -o FILE  write a buffer of these entries to FILE\n"
    "TYPE is short (16-bit) or long (32-bit) with a decimal or 0x hexadecimal VALUE\n"
    "(negative values are stored in two's complement), text with the VALUE as it\n"
    "stands, or a type code 0..255 (decimal or 0x) with VALUE given as hex bytes.\n"
    "Exit status: 0 done; 2 a bad argument, a file that cannot be read or written,\n"
    "or a file that is not a whole SDS buffer.";

}  // namespace

QX_COMMAND("sds", "dump FILE | build NAME=TYPE:VALUE... -o FILE  (TYPE: short, long, text, or a code with hex VALUE)",
           run, kHelp);
