#include "msg/lookup.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/bounded.h"
#include "common/bytes.h"
#include "msg/catalogue.h"
#include "msg/formatter.h"
#include "msg/message_code.h"
#include "msg/output_lock.h"
#include "qx/msg.h"

namespace qx::msg {
namespace {

// A failure text: cut to the area, its NUL turned into a space, the rest of
// the area blank. The area then holds no NUL at all.
uint32_t write_failure(char* area, size_t size, const char* text) {
  size_t n = strnlen(text, size);
  std::memcpy(area, text, n);
  std::memset(area + n, ' ', size - n);
  return QX_STS_FAILURE;
}

}  // namespace

uint32_t lookup_message(uint32_t code, char* area, size_t size, const intptr_t* inserts) {
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  set_text_size(size);
  std::memset(area, ' ', size);
  int facility = facility_of(code);
  int number = number_of(code);
  int severity = severity_of(code);
  const char* severity_name = kSeverityNames[severity];
  char failure[160];

  const std::string* path = nullptr;
  try {
    path = find_catalogue_path(facility);
  } catch (...) {
    path = nullptr;
  }
  if (!path) {
    snprintf(failure, sizeof failure, "Facility #%d, Severity Level '%s', Message File NOT FOUND",
             facility, severity_name);
    return write_failure(area, size, failure);
  }
  if (!map_catalogue(*path)) {
    snprintf(failure, sizeof failure, "Facility #%d, Severity Level '%s', Message #%d, cannot open the data",
             facility, severity_name, number);
    return write_failure(area, size, failure);
  }
  auto not_found = [&] {
    snprintf(failure, sizeof failure, "Facility #%d, Severity Level '%s', Message #%d NOT FOUND", facility,
             severity_name, number);
    return write_failure(area, size, failure);
  };
  const unsigned char* record = find_facility(facility);
  const unsigned char* entry = find_entry(record, number);
  if (!entry || QX_get_msg(nullptr, 0, load_le32(entry + 16)) != QX_STS_SUCCESS) return not_found();
  const char* raw = text_buffer();
  if (QX_severity_not_equal(raw, severity)) return not_found();

  // "%", the facility name, then the text; cut to the area less one.
  std::string_view name(reinterpret_cast<const char*>(record), strnlen(reinterpret_cast<const char*>(record), 12));
  size_t n = copy_text(area, size, "%");
  n += copy_text(area + n, size - n, name);
  try {
    copy_text(area + n, size - n, inserts ? std::string_view(format_text(raw, entry + 4, inserts)) : raw);
  } catch (...) {
    return not_found();
  }
  return QX_STS_SUCCESS;
}

std::string_view trimmed_area(const char* area, size_t size) noexcept {
  size_t n = strnlen(area, size);
  while (n > 1 && area[n - 1] == ' ') --n;
  return {area, n};
}

}  // namespace qx::msg
