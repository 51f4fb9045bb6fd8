/*
 * Fills a feedback area's msg with the catalogue text of its fdbk and, when a caller has one,
 * formats one insert into it. lookup_feedback_text fetches and trims the text; fill_feedback_text
 * then either drops a conversion that would stay unfilled or turns the insert (a string pointer, a
 * 32-bit or a 16-bit number) into the one insert value format_text reads.
 */
#include "db/results_feedback_text.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/bounded.h"
#include "msg/msg_internal.h"
#include "qx/msg.h"

namespace qx::db {
namespace {

constexpr size_t kTextArea = RVMDB_MSG_LEN;
constexpr unsigned char kNaturalOrder[12] = {'0'};

// The first conversion of a text that reads an insert, or npos.
size_t first_conversion(std::string_view text, qx::msg::Conversion& conv) {
  for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    if (!qx::msg::parse_conversion(text, at, conv)) continue;
    // "%%" is a literal percent: stepping onto its second '%' keeps the next search from starting
    // a conversion there.
    if (conv.type == '%') {
      ++at;
      continue;
    }
    return at;
  }
  return std::string_view::npos;
}

// A text looked up without its insert would show the bare conversion:
// the parenthesised clause that holds it goes, or else the conversion.
std::string without_unfilled_conversion(std::string text) {
  qx::msg::Conversion conv;
  // Each erase shifts the text, so the search restarts until no conversion is left; "Cannot load
  // (%s)." loses the clause and the blank before it, giving "Cannot load.".
  for (size_t at = first_conversion(text, conv); at != std::string::npos; at = first_conversion(text, conv)) {
    size_t open = text.rfind('(', at);
    size_t close = text.find(')', at);
    // The clause counts only when the first ')' after the '(' is the one after the conversion.
    if (open != std::string::npos && close != std::string::npos && text.find(')', open) == close) {
      while (open > 0 && text[open - 1] == ' ') --open;
      text.erase(open, close + 1 - open);
    } else {
      text.erase(at, conv.length);
    }
  }
  return text;
}

void store_text(RVMDB_FEEDBACK* feedback, std::string_view text, char fill) {
  // When the text fills msg no terminator is left, so readers bound the length by the field size.
  std::memset(feedback->msg, fill, sizeof feedback->msg);
  std::memcpy(feedback->msg, text.data(), text.size() < sizeof feedback->msg ? text.size() : sizeof feedback->msg);
}

}  // namespace

uint32_t lookup_feedback_text(RVMDB_FEEDBACK* feedback) {
  char area[kTextArea + 1];
  uint32_t rc = qx::msg::lookup_message(feedback->fdbk, area, kTextArea, nullptr);
  std::string_view text = qx::msg::trimmed_area(area, kTextArea);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  store_text(feedback, text, '\0');
  return rc;
}

void fill_feedback_text(RVMDB_FEEDBACK* feedback, const void* insert, char kind) {
  uint32_t rc = lookup_feedback_text(feedback);
  if (rc != RVMDB_RC_SUCCESS) return;
  std::string text(feedback->msg, bounded_length(feedback->msg, sizeof feedback->msg));
  // Without an insert only the stripped text is stored, and only if something was removed.
  if (!insert || kind == RVMDB_INSERT_NONE) {
    std::string shown = without_unfilled_conversion(text);
    if (shown != text) store_text(feedback, shown, '\0');
    return;
  }
  // The line's own "%C..." prefix must not read the insert.
  if (size_t c = text.find("%C"); c != std::string::npos) text[c] = ' ';
  qx::msg::Conversion conv;
  size_t at = first_conversion(text, conv);
  intptr_t value = 0;
  std::string number;
  if (kind == RVMDB_INSERT_STRING) {
    value = reinterpret_cast<intptr_t>(insert);
  } else {
    int32_t n = 0;
    if (kind == RVMDB_INSERT_LONG) {
      std::memcpy(&n, insert, sizeof n);
    } else {
      int16_t s;
      std::memcpy(&s, insert, sizeof s);
      n = s;
    }
    // number lives until format_text runs, since the string-conversion case passes a pointer into
    // it.
    number = std::to_string(n);
    // A number shown by a string conversion is shown as its digits.
    value = at != std::string::npos && conv.type == 's' ? reinterpret_cast<intptr_t>(number.c_str()) : n;
  }
  intptr_t inserts[QX_MSG_INSERTS] = {value};
  std::string formatted = qx::msg::format_text(text, kNaturalOrder, inserts);
  // An empty result keeps the lookup's text; a formatted one is stored blank-filled, not
  // zero-filled.
  if (!formatted.empty()) store_text(feedback, formatted, ' ');
}

void print_feedback_text(const RVMDB_FEEDBACK* feedback) {
  std::fprintf(stderr, "%-78.78s\n", std::string(feedback->msg, bounded_length(feedback->msg, sizeof feedback->msg)).c_str());
}

}  // namespace qx::db
