// The command-line splitter behind every launch that does not go through the
// shell. The rule (quotes group, a backslash before a quote stands for the
// quote, nothing else is special) is stated in qx/proc.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::proc {

// The words of a command line, or nothing when a quote is left open or the
// line holds no word. May throw std::bad_alloc.
std::optional<std::vector<std::string>> split_command_line(std::string_view line);

}  // namespace qx::proc
