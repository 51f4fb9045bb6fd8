/*
 * Resolves a message code under the output lock. The steps run in order: catalogue path, mapping,
 * message lookup, severity check, then the area is filled with "%", the facility name and the
 * (optionally formatted) text. Each failure leaves a blank-padded text with no NUL and returns
 * QX_STS_FAILURE. The other functions are thin wrappers that take the same lock around the
 * catalogue accessors.
 */
#include "msg/lookup.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/bounded.h"
#include "common/bytes.h"
#include "msg/catalogue.h"
#include "msg/catalogue_format.h"
#include "msg/formatter.h"
#include "msg/io_errors.h"
#include "msg/message_code.h"
#include "msg/output_lock.h"
#include "qx/msg.h"

namespace qx::msg {
namespace {

// A failure text: cut to the area, its NUL turned into a space, the rest of
// the area blank. The area then holds no NUL at all.
uint32_t write_failure(char* area, size_t size, const char* text) {
  // strnlen stops at size, so a failure text longer than the area is cut and leaves no room for a
  // NUL.
  size_t n = strnlen(text, size);
  std::memcpy(area, text, n);
  std::memset(area + n, ' ', size - n);
  return QX_STS_FAILURE;
}

}  // namespace

uint32_t lookup_message(uint32_t code, char* area, size_t size, const intptr_t* inserts) {
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  // The size is recorded because write_io_error and QX_IO_error size their output from it.
  set_text_size(size);
  int facility = facility_of(code);
  int number = number_of(code);
  int severity = severity_of(code);
  const char* severity_name = kSeverityNames[severity];
  char failure[160];

  const std::string* path = nullptr;
  // Exceptions such as allocation failures become "not found" instead of escaping to C callers.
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
  bool mapped = false;
  try {
    mapped = map_catalogue(*path);
  } catch (...) {
    mapped = false;
  }
  if (!mapped) {
    snprintf(failure, sizeof failure, "Facility #%d, Severity Level '%s', Message #%d, cannot open the data",
             facility, severity_name, number);
    return write_failure(area, size, failure);
  }
  auto not_found = [&] {
    snprintf(failure, sizeof failure, "Facility #%d, Severity Level '%s', Message #%d NOT FOUND", facility,
             severity_name, number);
    return write_failure(area, size, failure);
  };
  auto [record, entry] = find_message(facility, number);
  auto text = entry ? text_at(load_le32(entry + layout::kEntryTextOffset)) : std::nullopt;
  // An entry whose text is unreadable, or whose letter is not the code's severity, is reported as
  // not found.
  if (!text || !severity_matches(text->data(), severity)) return not_found();

  // "%", the facility name, then the text; cut to the area less one. The
  // rest of the area stays blank, as it was filled.
  const char* name = reinterpret_cast<const char*>(record + layout::kRecordNameOffset);
  size_t n = copy_text(area, size, "%");
  // The name is read at most 12 bytes, even if its record holds no NUL.
  n += copy_text(area + n, size - n, std::string_view(name, strnlen(name, layout::kRecordNameSize)));
  // Without inserts, the text is copied as written, with its conversions unexpanded.
  n += inserts ? format_into(area + n, size - n, *text, entry + layout::kEntryOrderOffset, inserts)
               : copy_text(area + n, size - n, *text);
  // The byte at n is kept, and every byte after it is blanked.
  if (n + 1 < size) std::memset(area + n + 1, ' ', size - n - 1);
  return QX_STS_SUCCESS;
}

bool load_text(uint32_t offset) {
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  auto text = text_at(offset);
  if (!text) return false;
  copy_text(text_buffer(), 1024, *text);
  return true;
}

const unsigned char* facility_record(int facility) {
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  return find_facility(facility);
}

const unsigned char* message_entry(const unsigned char* record, int number) {
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  return find_entry(record, number);
}

bool severity_matches(const char* text, int severity) noexcept {
  int s = severity & 7;
  if (s >= kLetteredSeverities) return true;
  return text && text[0] && text[1] == kSeverityLetters[s];
}

bool write_io_error(char* area, int index, const char* argument) {
  // A bad index returns before the lock is taken, so nothing is written.
  if (index < 0 || index >= static_cast<int>(kIoErrors.size())) return false;
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  size_t size = text_size();
  int n = snprintf(area, size, kIoErrors[static_cast<size_t>(index)], kIoErrorProgram, argument ? argument : "");
  // The NUL is turned into a space only when the text fit, as in QX_IO_error.
  if (n >= 0 && static_cast<size_t>(n) < size) area[n] = ' ';
  return true;
}

std::string_view trimmed_area(const char* area, size_t size) noexcept {
  // Because strnlen is bounded by size, a failure area without a NUL is read in full. The loop
  // keeps at least one character: "%ABC  " gives "%ABC", and "   " gives " ".
  size_t n = strnlen(area, size);
  while (n > 1 && area[n - 1] == ' ') --n;
  return {area, n};
}

}  // namespace qx::msg
