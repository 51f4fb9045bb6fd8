// Column values out of quoted, comma-separated lines.
#pragma once

#include <string_view>

namespace qx::rdw {

// 1-based position of `name` among the comma-separated names of `header`
// (empty names skipped, a line end at the end ignored), or 0.
int column_number(std::string_view header, std::string_view name) noexcept;

// The n-th double-quoted value of `line` (n >= 1), without its quotes.
// False if there are fewer values or a quote is never closed.
bool quoted_value(const char* line, int n, std::string_view& value) noexcept;

// GetColData.
int get_column(char* destination, const char* name, const char* header, const char* data) noexcept;

}  // namespace qx::rdw
