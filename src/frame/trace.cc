#include "frame/trace.h"

#include <cstdarg>
#include <cstdio>

#include "frame/module_name.h"
#include "qx/frame.h"
#include "qx/qxvnitrc.h"

namespace qx {

std::vector<std::string> trace_pieces(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\t') clean += c;
  }
  std::vector<std::string> pieces;
  std::string_view rest = clean;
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
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line(67, ' ');
  char head[16];
  snprintf(head, sizeof head, "%06zX", offset);
  for (size_t i = 0; i < 6 && head[i]; ++i) line[i] = head[i];
  if (count > 16) count = 16;
  for (size_t i = 0; i < count; ++i) {
    size_t col = 8 + 2 * i + i / 4;
    line[col] = kHex[bytes[i] >> 4];
    line[col + 1] = kHex[bytes[i] & 15];
    // Letters, digits, punctuation and the blank of the C locale; no locale
    // lookup, so the dump reads the same whatever locale the caller set.
    line[48 + i] = bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
  }
  return line;
}

}  // namespace qx

extern "C" void VelTrace(const char* component, const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  qxvnitrc_vtrace(component ? component : "", format, args);
  va_end(args);
}

extern "C" int DbgWrite(const char* format, ...) {
  if (!format) return 0;
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const char* module = qx::module_name();
  try {
    // Each piece travels as an argument, never as a format: a '%' in traced
    // text must not be read as a conversion.
    for (const std::string& piece : qx::trace_pieces(text)) VelTrace(module, "%s", piece.c_str());
  } catch (...) {
    VelTrace(module, "%s", "ERROR-->DbgWrite has produced an exception, DbgWrite suppressed");
  }
  return 0;
}

extern "C" void DbgHexDump(const char* title, const void* data, size_t length) {
  const char* module = qx::module_name();
  if (title) VelTrace(module, "%s", title);
  if (!data) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t offset = 0; offset < length; offset += 16) {
    size_t count = length - offset < 16 ? length - offset : 16;
    try {
      VelTrace(module, "%s", qx::hex_dump_line(offset, bytes + offset, count).c_str());
    } catch (...) {
      VelTrace(module, "%s", "ERROR-->DbgWrite has produced an exception, DbgWrite suppressed");
      return;
    }
  }
}
