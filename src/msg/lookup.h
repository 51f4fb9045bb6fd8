// The catalogue lookup behind qximsgv, for the output routes of this family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx::msg {

// Looks `code` up and fills `area` (`size` bytes: 80 or 512) as qximsgv does.
uint32_t lookup_message(uint32_t code, char* area, size_t size, const intptr_t* inserts);

// The text of a filled area without its trailing blanks; position 0 stays.
std::string_view trimmed_area(const char* area, size_t size) noexcept;

}  // namespace qx::msg
