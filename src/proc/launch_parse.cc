/*
 * Parses NewProcessParse text in place. Leading words are a double-quoted title, /option words
 * that clear and then set launch flags, or /D followed by a directory. The first other word, or a
 * single-quoted text, becomes the command. Words are cut by writing NULs into the text, so every
 * returned pointer points into it. An error returns minus (QX_PARSE_BAD_WORD plus the word's
 * number) and sets error_position at the offending character.
 */
#include "proc/launch_parse.h"

#include <cstring>

#include "common/ascii.h"
#include "proc/proc_trace.h"
#include "qx/proc.h"

namespace qx::proc {

namespace {

struct OptionWord {
  const char* word;  // capitals: the shortest abbreviation
  size_t minimum;
  // clears is removed from the flags before sets is added, so MIN and MAX replace each other.
  uint32_t sets;
  uint32_t clears;
};

// Tried in this order.
constexpr OptionWord kOptions[] = {
    {"MIN", 3, QX_LAUNCH_MIN, QX_LAUNCH_MAX},
    {"MAX", 3, QX_LAUNCH_MAX, QX_LAUNCH_MIN},
    {"SEParate", 3, QX_LAUNCH_SEPARATE, 0},
    {"LOw", 2, QX_LAUNCH_LOW, 0xE000},
    {"HIgh", 2, QX_LAUNCH_HIGH, 0xB000},
    {"NORMal", 4, QX_LAUNCH_NORMAL, 0xD000},
    {"REALtime", 4, QX_LAUNCH_REALTIME, 0x7000},
    {"INTeractive", 3, QX_LAUNCH_INTERACTIVE, QX_LAUNCH_DETACHED},
    {"DETached", 3, QX_LAUNCH_DETACHED, QX_LAUNCH_INTERACTIVE},
    {"GUI", 3, QX_LAUNCH_GUI, 0},
};

// The priority words clear the other three.
static_assert((0xE000 | QX_LAUNCH_LOW) == 0xF000 && (0xB000 | QX_LAUNCH_HIGH) == 0xF000 &&
              (0xD000 | QX_LAUNCH_NORMAL) == 0xF000 && (0x7000 | QX_LAUNCH_REALTIME) == 0xF000);

// An option matches when the word's length lies between minimum and the full length and its
// letters match the option's first letters, ignoring case. The first match in table order wins.
// Example: "norm" (4 letters) matches NORMal, while "nor" (3) is too short for it.
const OptionWord* find_option(const char* word, size_t length) {
  for (const OptionWord& option : kOptions) {
    size_t full = std::strlen(option.word);
    if (length < option.minimum || length > full) continue;
    bool same = true;
    for (size_t i = 0; i < length && same; ++i) {
      same = ascii::to_lower(word[i]) == ascii::to_lower(option.word[i]);
    }
    if (same) return &option;
  }
  return nullptr;
}

// This is the error position when no command is found. It is not const because error_position is a
// char pointer.
char kNullCommand[] = "NULL command";

const char* or_none(const char* text) { return text ? text : "-none-"; }

}  // namespace

int parse_launch_text(char* text, ParsedLaunch& out, bool trace_on) noexcept {
  if (trace_on) trace("NewProcP", ">CmdLine='%s'\n", text ? text : "");
  out = ParsedLaunch{};
  char* p = text;
  int word_number = 0;
  auto fail = [&](char* position) {
    out.error_position = position;
    return -(QX_PARSE_BAD_WORD + word_number);
  };
  while (p && *p) {
    while (ascii::is_space(static_cast<unsigned char>(*p))) ++p;
    if (!*p) break;
    ++word_number;
    char lead = *p;
    if (lead == '"' || lead == '\'') {
      char* start = p + 1;
      char* end = std::strchr(start, lead);
      // An unclosed quote runs to the end of the text.
      p = end ? end + 1 : start + std::strlen(start);
      if (end) *end = '\0';
      // A single-quoted text is the command without its quotes, and parsing ends there. Anything
      // after the closing quote is ignored.
      if (lead == '\'') {
        out.command = start;
        break;
      }
      // A second title is an error at its first character.
      if (out.flags & QX_LAUNCH_TITLE) return fail(start);
      out.title = start;
      out.flags |= QX_LAUNCH_TITLE;
    } else if (lead == '/') {
      char* start = p + 1;
      char* end = start;
      while (*end && !ascii::is_space(static_cast<unsigned char>(*end))) ++end;
      size_t length = static_cast<size_t>(end - start);
      // The scan steps past the blank that ends the option before that blank is overwritten with
      // NUL.
      p = *end ? end + 1 : end;
      *end = '\0';
      if (length == 0) return fail(start);
      if (const OptionWord* option = find_option(start, length)) {
        out.flags = (out.flags & ~option->clears) | option->sets;
      } else if (ascii::to_upper(start[0]) == 'D') {
        if (length == 1) return fail(start + 1);
        out.directory = start + 1;
        out.flags |= QX_LAUNCH_DIRECTORY;
      } else {
        return fail(start);
      }
    } else {
      // An unquoted word starts the command, which keeps the rest of the text, blanks included.
      out.command = p;
      break;
    }
  }
  // Empty single quotes also count as no command.
  if (!out.command || !*out.command) {
    out.error_position = kNullCommand;
    return QX_PARSE_NO_COMMAND;
  }
  if (!(out.flags & QX_LAUNCH_DIRECTORY)) out.directory = nullptr;
  if (!(out.flags & QX_LAUNCH_TITLE)) out.title = nullptr;
  if (trace_on) {
    trace("NewProcP", ">Flags=0x%08x, Cmd='%s', Dir='%s', Title='%s'\n", out.flags, out.command,
          or_none(out.directory), or_none(out.title));
  }
  return 0;
}

}  // namespace qx::proc
