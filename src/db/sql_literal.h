// A caller's characters as one SQL string literal: in single quotes, each
// quote inside doubled, so the value cannot end the literal early.
#pragma once

#include <string>
#include <string_view>

namespace qx::db {

inline std::string quoted_literal(std::string_view v) {
  std::string out;
  out.reserve(v.size() + 2);
  out += '\'';
  for (char c : v) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

}  // namespace qx::db
