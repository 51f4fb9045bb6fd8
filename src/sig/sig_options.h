// The manager's options word (the flags base of its messages) and the
// process name its messages show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qx::sig {

uint32_t options_word() noexcept;
void set_options_word(uint32_t options) noexcept;

// A copy of the process name, or nothing when none is set.
std::optional<std::string> process_name();
void set_process_name(const char* name);

// Changes with every set_process_name.
uint64_t name_generation() noexcept;

}  // namespace qx::sig
