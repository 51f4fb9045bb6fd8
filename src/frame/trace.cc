/*
 * Formats debug text and hex dumps from addresses supplied by callers and sends them to the trace
 * service, one record per piece, under the module name. debug_write copies the format and checks
 * every text argument it names before vsnprintf reads any of them. hex_dump copies the dump 16
 * bytes at a time before formatting each line. Any unreadable address or any exception ends the
 * call with a single kTraceSuppressed record. trace_pieces and hex_dump_line only build text for
 * those two entry points.
 */
#include "frame/trace.h"

#include <cstdio>

#include "common/hex.h"
#include "frame/module_name.h"
#include "frame/own_memory.h"
#include "qx/qxvnitrc.h"

namespace qx {

void trace_text(const char* component, const char* text) noexcept {
  qxvnitrc_trace(component, "%s", text);
}

void debug_write(const char* format, va_list args) noexcept {
  const char* module = module_name();
  try {
    // The format and every text it names are checked readable first; the
    // format itself is used from our own copy.
    std::optional<std::string> own_format = read_own_text(format);
    // The check reads through its own copy of the list, so `args` is still unread when vsnprintf
    // uses it below.
    va_list check;
    va_copy(check, args);
    bool readable = own_format && format_arguments_readable(own_format->c_str(), check);
    va_end(check);
    if (!readable) {
      trace_text(module, kTraceSuppressed);
      return;
    }
    // Longer output is cut at 2047 characters; vsnprintf still terminates it.
    char text[2048];
    vsnprintf(text, sizeof text, own_format->c_str(), args);
    for (const std::string& piece : trace_pieces(text)) trace_text(module, piece.c_str());
  } catch (...) {
    trace_text(module, kTraceSuppressed);
  }
}

void hex_dump(const char* title, const void* data, size_t length) noexcept {
  const char* module = module_name();
  try {
    if (title) {
      std::optional<std::string> own_title = read_own_text(title);
      if (!own_title) {
        trace_text(module, kTraceSuppressed);
        return;
      }
      trace_text(module, own_title->c_str());
    }
    if (!data) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t offset = 0; offset < length; offset += 16) {
      unsigned char line[16];
      // The last line takes only what is left: for length 40 the lines hold 16, 16 and 8 bytes.
      size_t count = length - offset < 16 ? length - offset : 16;
      if (!read_own_memory(bytes + offset, line, count)) {
        trace_text(module, kTraceSuppressed);
        return;
      }
      trace_text(module, hex_dump_line(offset, line, count).c_str());
    }
  } catch (...) {
    trace_text(module, kTraceSuppressed);
  }
}

std::vector<std::string> trace_pieces(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\t') clean += c;
  }
  std::vector<std::string> pieces;
  std::string_view rest = clean;
  // After 99 newlines the loop stops, and whatever remains, newlines included, becomes the last
  // piece. For "a\n\nb" the pieces are "a" and "b".
  for (int newlines = 0; newlines < 99; ++newlines) {
    size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) break;
    if (nl > 0) pieces.emplace_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  if (!rest.empty()) pieces.emplace_back(rest);
  return pieces;
}

std::string hex_dump_line(size_t offset, const unsigned char* bytes, size_t count) {
  std::string line(67, ' ');
  char head[16];
  snprintf(head, sizeof head, "%06zX", offset);
  for (size_t i = 0; i < 6 && head[i]; ++i) line[i] = head[i];
  if (count > 16) count = 16;
  for (size_t i = 0; i < count; ++i) {
    // A blank follows every four bytes: i=0 goes to column 8, i=3 to 14, i=4 to 17 and i=15 to 41.
    // The characters fill columns 48 to 63, and the line ends with blanks.
    size_t col = 8 + 2 * i + i / 4;
    line[col] = qx::hex::high_digit(bytes[i]);
    line[col + 1] = qx::hex::low_digit(bytes[i]);
    // Letters, digits, punctuation and the blank of the C locale; no locale
    // lookup, so the dump reads the same whatever locale the caller set.
    line[48 + i] = bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
  }
  return line;
}

}  // namespace qx
