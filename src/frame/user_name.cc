#include "frame/user_name.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/ascii.h"
#include "common/logical.h"
#include "frame/interned_text.h"

namespace qx {

namespace {
constexpr const char* kDefaultUser = "QXDB";
}

const char* user_name(char* buffer) noexcept {
  // Upper-cased in a private copy: the environment service's own text is
  // shared with other threads and is not ours to change.
  std::optional<std::string> name = logical_value("USERID");
  if (name) {
    for (char& c : *name) c = ascii::to_upper(c);
  }
  std::string_view text = name ? std::string_view(*name) : std::string_view(kDefaultUser);
  if (buffer) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return buffer;
  }
  const char* kept = interned_text(text);
  return kept ? kept : kDefaultUser;
}

}  // namespace qx
