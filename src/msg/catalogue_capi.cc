// C entry points of the catalogue lookup.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/bounded.h"
#include "msg/catalogue.h"
#include "msg/io_errors.h"
#include "msg/lookup.h"
#include "msg/output_lock.h"
#include "qx/msg.h"

namespace {

// The text area of a block, which starts after its two 32-bit words.
char* area_of(void* block) { return static_cast<QX_MSGBLOCK*>(block)->text; }

}  // namespace

// The first two parameters are ignored; the block's code word chooses the message, and
// sizeSelector 1 gives an 80-byte area while any other value gives 512. A null block fails at
// once. lookup_message takes the output lock itself.
extern "C" uint32_t qximsgv(const char*, int, void* block, const intptr_t* inserts, int sizeSelector) {
  if (!block) return QX_STS_FAILURE;
  size_t size = sizeSelector == 1 ? 80 : 512;
  return qx::msg::lookup_message(static_cast<QX_MSGBLOCK*>(block)->code, area_of(block), size, inserts);
}

extern "C" const QX_FACILITY_RECORD* QX_get_facility(int facility) {
  // The record pointer is returned after the lock is released and still points into the catalogue
  // copy the process holds.
  std::lock_guard<std::recursive_mutex> lock(qx::msg::output_lock());
  return reinterpret_cast<const QX_FACILITY_RECORD*>(qx::msg::find_facility(facility));
}

extern "C" const QX_MSG_ENTRY* QX_get_msg_ptr(const QX_FACILITY_RECORD* record, int messageNumber) {
  std::lock_guard<std::recursive_mutex> lock(qx::msg::output_lock());
  return reinterpret_cast<const QX_MSG_ENTRY*>(
      qx::msg::find_entry(reinterpret_cast<const unsigned char*>(record), messageNumber));
}

// The first two parameters are unused. The text goes to the one process-wide buffer, so a later
// call overwrites it.
extern "C" uint32_t QX_get_msg(void*, int, uint32_t textOffset) {
  std::lock_guard<std::recursive_mutex> lock(qx::msg::output_lock());
  auto text = qx::msg::text_at(textOffset);
  if (!text) return QX_STS_FAILURE;
  qx::copy_text(qx::msg::text_buffer(), 1024, *text);
  return QX_STS_SUCCESS;
}

// Returns 0 when the text's second character is the severity's letter. Severity 10 gives 10 & 7 =
// 2, so 'E', and "xE..." yields 0. Severities 5 to 7 always yield 0, and a null or empty text
// yields 1.
extern "C" int QX_severity_not_equal(const char* text, int severity) {
  static constexpr char kLetters[] = "WSEIF";
  int s = severity & 7;
  if (s >= 5) return 0;
  if (!text || !text[0]) return 1;
  return text[1] == kLetters[s] ? 0 : 1;
}

extern "C" uint32_t QX_init_file(void) { return QX_STS_SUCCESS; }

// The table text gets the program name for its first %s and the argument for the second. The area
// size is the text size of the last lookup, not the block's own. The call returns failure even
// when the text was written.
extern "C" uint32_t QX_IO_error(void* block, int index, const char* argument) {
  if (!block || index < 0 || index >= static_cast<int>(qx::msg::kIoErrors.size())) return QX_STS_FAILURE;
  size_t size = qx::msg::text_size();
  char* area = area_of(block);
  int n = snprintf(area, size, qx::msg::kIoErrors[static_cast<size_t>(index)], qx::msg::kIoErrorProgram,
                   argument ? argument : "");
  // When the text fits, its NUL becomes a space; a cut text keeps its final NUL.
  if (n >= 0 && static_cast<size_t>(n) < size) area[n] = ' ';
  return QX_STS_FAILURE;
}

extern "C" uint32_t QX_msg_error(void* block, int index, const char* argument) {
  return QX_IO_error(block, index, argument);
}
