/*
 * Turns argument texts into checked numbers and escaped display text, and splits a command's argv
 * into options and operands by a table of known options. parse_number and parse_unsigned first
 * drop a sign, then magnitude picks base 16 after "0x" or base 10, and digits builds the value
 * while refusing anything past a ceiling. scan_arguments walks argv once and keeps option values
 * as pointers into argv. It stops with an error text at the first unknown option or missing value.
 * has and value search the kept options by name.
 */
#include "cli.h"

#include "common/ascii.h"
#include "common/hex.h"

namespace qxtool {
namespace {

// Digits of `text` in `base`, refusing overflow past `max`.
std::optional<unsigned long long> digits(std::string_view text, unsigned base, unsigned long long max) {
  if (text.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    int d = qx::ascii::digit_value(static_cast<unsigned char>(c));
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    // Checked before multiplying: value*base + d may not exceed max, so value may be at most (max
    // - d) / base; for integers the floor makes this exact. With base 10, max 255 and d 6 the
    // bound is 24, so 24 gives 246 and 25, which would give 256, is refused.
    if (value > (max - static_cast<unsigned>(d)) / base) return std::nullopt;
    value = value * base + static_cast<unsigned>(d);
  }
  return value;
}

std::optional<unsigned long long> magnitude(std::string_view text, unsigned long long max) {
  // The size test sends a bare "0x" to base 10 rather than to an empty hex text.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return digits(text.substr(2), 16, max);
  }
  return digits(text, 10, max);
}

}  // namespace

std::optional<long long> parse_number(std::string_view text, long long min, long long max) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The magnitude of INT64_MIN is one more than INT64_MAX.
  constexpr unsigned long long kLimit = static_cast<unsigned long long>(INT64_MAX) + 1;
  auto m = magnitude(text, kLimit);
  if (!m) return std::nullopt;
  long long value;
  if (negative) {
    // Negating kLimit as a long long would overflow, so that one magnitude is mapped straight to
    // INT64_MIN.
    value = *m == kLimit ? INT64_MIN : -static_cast<long long>(*m);
  } else {
    if (*m == kLimit) return std::nullopt;
    value = static_cast<long long>(*m);
  }
  // The range is checked on the signed value, so "-5" with min 0 is refused here after its
  // magnitude parsed fine.
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<unsigned long long> parse_unsigned(std::string_view text, unsigned long long max) {
  // Only a plus sign is dropped; a minus stays at the front of the text given to the digit reader.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return magnitude(text, max);
}

std::string escape_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      // The backslash is doubled so that a literal "\x41" in the input reads back differently from
      // an escaped byte.
      out += "\\\\";
    } else if (qx::ascii::is_print(c)) {
      out += ch;
    } else {
      out += "\\x";
      qx::hex::append_byte(out, c);
    }
  }
  return out;
}

bool ScannedArguments::has(std::string_view name) const {
  for (const auto& option : options) {
    if (option.first == name) return true;
  }
  return false;
}

const char* ScannedArguments::value(std::string_view name) const {
  const char* found = nullptr;
  for (const auto& option : options) {
    // The scan goes on past a match so the last occurrence wins: "-o a -o b" gives "b".
    if (option.first == name) found = option.second;
  }
  return found;
}

ScannedArguments scan_arguments(int argc, char** argv, int first, const ScanRules& rules) {
  ScannedArguments out;
  bool dashes_seen = false, options_done = false;
  for (int i = first; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Dropped even after options_first ended the options: "CODE -- -5".
    if (arg == "--" && !dashes_seen) {
      dashes_seen = options_done = true;
      continue;
    }
    if (options_done) {
      out.operands.push_back(argv[i]);
      continue;
    }
    const OptionSpec* known = nullptr;
    for (const OptionSpec& option : rules.options) {
      if (option.name == arg) known = &option;
    }
    if (known) {
      const char* value = nullptr;
      if (known->takes_value) {
        if (i + 1 >= argc) {
          out.error = std::string(arg) + " needs a value";
          return out;
        }
        // The next argument is taken as the value whatever it is, even one that starts with '-' or
        // is "--".
        value = argv[++i];
      }
      out.options.emplace_back(known->name, value);
      continue;
    }
    // Requiring a longer argument keeps the prefix on its own, such as a lone "-", an operand.
    if (!rules.unknown_prefix.empty() && arg.size() > rules.unknown_prefix.size() &&
        arg.starts_with(rules.unknown_prefix)) {
      out.error = "unknown option " + escape_text(arg);
      return out;
    }
    out.operands.push_back(argv[i]);
    // With options_first, options are no longer matched once any operand has been seen.
    if (rules.options_first) options_done = true;
  }
  return out;
}

}  // namespace qxtool
