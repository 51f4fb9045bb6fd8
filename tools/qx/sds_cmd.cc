// qx sds: look into an SDS buffer held in a file, or write one from the
// command line.
//   qx sds dump FILE
//   qx sds build NAME=TYPE:VALUE... -o FILE
// TYPE is short (16-bit), long (32-bit), text, or a type code (0x77 or 119)
// whose VALUE is given as hex bytes.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "qx/command.h"
#include "qx/sds.h"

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

// Text as it stands, with control characters and bytes from 0x7F escaped so
// that a buffer cannot drive the terminal.
std::string shown_text(const unsigned char* p, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F) {
      out += static_cast<char>(p[i]);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", p[i]);
      out += b;
    }
  }
  return out;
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
  if (type == SDS_TYPE_SHORT && n >= 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return std::to_string(v);
  }
  if (type == SDS_TYPE_LONG && n >= 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return std::to_string(v);
  }
  if (type == SDS_TYPE_TEXT) return shown_text(p, n);
  return shown_hex(p, n);
}

int dump(int argc, char** argv) {
  if (argc != 3) return qxtool::usage_error(kName, "dump takes one FILE");
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) return qxtool::failure(kName, std::string("cannot open ") + argv[2] + ": " + std::strerror(errno));
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The exported readers trust the header's total, so check it against the
  // bytes actually held before handing the buffer over.
  if (bytes.size() < 16) return qxtool::failure(kName, std::string(argv[2]) + ": too short for an SDS buffer");
  uint32_t total = 0;
  if (unsigned rc = SdsHowBigIsBuffer(&total, bytes.data()); rc != SDS_RC_SUCCESS) {
    return qxtool::failure(kName, std::string(argv[2]) + ": " + result(rc));
  }
  if (total > bytes.size()) {
    return qxtool::failure(kName, std::string(argv[2]) + ": total length " + std::to_string(total) +
                                      " exceeds the file's " + std::to_string(bytes.size()) + " bytes");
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
    if (rc != SDS_RC_SUCCESS) return qxtool::failure(kName, std::string(argv[2]) + ": " + result(rc));
    const std::string shown_name =
        shown_text(reinterpret_cast<const unsigned char*>(name.data()), static_cast<uint32_t>(std::strlen(name.data())));
    std::printf("%-24s %-6s %8u  %s\n", shown_name.c_str(), type_label(type).c_str(), length,
                shown_value(type, static_cast<const unsigned char*>(value), length).c_str());
  }
  return 0;
}

// 'text', built by appending (a string literal in front of a temporary
// string trips a false -Wrestrict in g++ 12 at -O2).
std::string in_quotes(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out.push_back('\'');
  return out;
}

bool parse_number(std::string_view text, uint64_t max, uint64_t& out) {
  if (text.empty()) return false;
  std::string s(text);
  errno = 0;
  char* end = nullptr;
  const bool negative = s[0] == '-';
  if (negative) {
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno || *end || v < -static_cast<long long>(max / 2 + 1)) return false;
    out = static_cast<uint64_t>(v) & max;  // two's complement in the type's width
    return true;
  }
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno || *end || v > max) return false;
  out = v;
  return true;
}

bool parse_hex(std::string_view text, std::vector<unsigned char>& out) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    unsigned long v = std::strtoul(pair, &end, 16);
    if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    out.push_back(static_cast<unsigned char>(v));
  }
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
  uint64_t n = 0;
  if (type_text == "short" || type_text == "long") {
    const bool is_short = type_text == "short";
    if (!parse_number(value_text, is_short ? 0xFFFF : 0xFFFFFFFF, n)) {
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
  if (!parse_number(type_text, 0xFF, n) || type_text[0] == '-') {
    error = "unknown type " + in_quotes(type_text) + " (short, long, text or a code 0..255)";
    return false;
  }
  type = static_cast<unsigned char>(n);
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
  const char* output = nullptr;
  std::vector<std::string_view> entry_args;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o")) {
      if (i + 1 >= argc) return qxtool::usage_error(kName, "-o needs a FILE");
      output = argv[++i];
    } else {
      entry_args.emplace_back(argv[i]);
    }
  }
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
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(buffer), size);
  out.close();
  SdsFreeBuffer(buffer);
  if (!out) return qxtool::failure(kName, std::string("cannot write ") + output);
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 2) return qxtool::usage_error(kName, "expected dump or build");
  if (!std::strcmp(argv[1], "dump")) return dump(argc, argv);
  if (!std::strcmp(argv[1], "build")) return build(argc, argv);
  return qxtool::usage_error(kName, std::string("unknown action '") + argv[1] + "'");
}

}  // namespace

QX_COMMAND("sds", "dump FILE | build NAME=TYPE:VALUE... -o FILE  (TYPE: short, long, text, or a code with hex VALUE)", run);
