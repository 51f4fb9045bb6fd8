// NewProcessParse's reading of option words, title and command.
#pragma once

#include <cstdint>

namespace qx::proc {

struct ParsedLaunch {
  uint32_t flags = 0;
  char* command = nullptr;
  char* directory = nullptr;
  char* title = nullptr;
  char* error_position = nullptr;  // set on failure
};

// Cuts `text` in place; returns 0, -(700 + word) or -800 as NewProcessParse.
int parse_launch_text(char* text, ParsedLaunch& out, bool trace_on) noexcept;

}  // namespace qx::proc
