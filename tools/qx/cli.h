// What every qx command shares: numbers as people type them, and texts from
// outside shown so that they cannot drive the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qxtool {

// A whole number typed by a person: decimal, or hexadecimal after "0x"/"0X",
// with an optional sign. "010" is ten. Nothing else may follow the digits.
// Nothing is returned for an empty text, stray characters, or a value outside
// [min, max].
std::optional<long long> parse_number(std::string_view text, long long min = INT64_MIN,
                                      long long max = INT64_MAX);

// The same for values up to 2^64-1; a sign is refused.
std::optional<unsigned long long> parse_unsigned(std::string_view text,
                                                 unsigned long long max = UINT64_MAX);

// Bytes as they stand where printable ASCII; every other byte as \xHH, and
// the backslash as "\\", so the output is one line that reads back exactly.
std::string escape_text(std::string_view bytes);

// An option a command knows: a flag, or one that takes the next argument as
// its value.
struct OptionSpec {
  std::string_view name;
  bool takes_value = false;
};

// How a command's arguments are told apart.
struct ScanRules {
  std::span<const OptionSpec> options = {};
  // An argument that starts with this text (and is longer) and names no known
  // option is refused as an unknown option; empty: it is an operand. So a
  // command whose operands may be negative numbers keeps them.
  std::string_view unknown_prefix = {};
  // Options stand only before the first operand (later ones are operands),
  // for commands whose trailing operands are texts such as a shell command.
  bool options_first = false;
};

// A command's arguments split into options and operands, both in order.
struct ScannedArguments {
  std::vector<std::pair<std::string_view, const char*>> options;  // name, value (null for a flag)
  std::vector<const char*> operands;
  std::optional<std::string> error;  // an unknown option or a missing value

  bool has(std::string_view name) const;
  // The value of the last occurrence of `name`, or null.
  const char* value(std::string_view name) const;
  // The first operand past the first `max`, or null when there is none.
  const char* surplus(size_t max) const { return operands.size() > max ? operands[max] : nullptr; }
};

// Scans argv[first..argc). The first "--", wherever it stands, ends the
// options and is dropped: every argument after it is an operand, even one
// that starts with '-' or names an option.
ScannedArguments scan_arguments(int argc, char** argv, int first, const ScanRules& rules = {});

}  // namespace qxtool
