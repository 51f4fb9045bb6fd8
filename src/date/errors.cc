/*
 * Keeps the date family's error texts and writes failures into a result. kErrorTexts holds one
 * built-in text per error number, and load_message_table publishes heap copies of them once for
 * the process. fail sets the failure code, error number and text, taking the text from the
 * published table when there is one and from the built-in texts otherwise.
 */
#include "date/errors.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/bounded.h"
#include "qx/msg.h"

namespace qx::date {
namespace {

constexpr const char* kErrorTexts[RVSDATE_ERROR_COUNT] = {
    "No error",
    "Invalid date request",
    "Load of message table failed",
    "Unable to open a date handle",
    "The 'to date' was invalid",
    "The 'new date' was invalid",
    "The 'from date' was invalid",
    "Format was not of a supported form",
    "The day specification was invalid",
    "The month specification was invalid",
    "The year specification was invalid",
    "Format contained an unsupported delimiter",
    "NUM_DAYS calculation negative",
    "Allocation error",
    "Keyword Conflict",
    "Invalid External Time",
    "Handle Not Open",
};
// Checks at compile time that the count matches the last error number and that two texts sit at
// their numbers, so a text inserted out of place breaks the build.
static_assert(RVSDATE_ERROR_COUNT == RVSDATE_ERR_NOT_OPEN + 1 &&
              std::string_view(kErrorTexts[RVSDATE_ERR_NOT_OPEN]) == "Handle Not Open" &&
              std::string_view(kErrorTexts[RVSDATE_ERR_FORMAT]) == "Format was not of a supported form");

// The message table: 17 heap copies of the texts, loaded once and kept for
// the life of the process. Publishing the pointer atomically lets two first
// OPENs race without either seeing a half-built table.
std::atomic<char**> g_table{nullptr};

void release(char** table) {
  for (int i = 0; i < RVSDATE_ERROR_COUNT; ++i) std::free(table[i]);
  std::free(table);
}

}  // namespace

const char* builtin_error_text(uint32_t number) {
  // An unknown number reads as the invalid-request text.
  return number < RVSDATE_ERROR_COUNT ? kErrorTexts[number] : kErrorTexts[RVSDATE_ERR_REQUEST];
}

int load_message_table() {
  // Once a table is published, later calls return 1 without allocating.
  if (g_table.load(std::memory_order_acquire)) return 1;
  char** table = static_cast<char**>(std::calloc(RVSDATE_ERROR_COUNT, sizeof(char*)));
  if (!table) return -1;
  for (int i = 0; i < RVSDATE_ERROR_COUNT; ++i) {
    size_t len = std::strlen(kErrorTexts[i]);
    // calloc of len + 1 bytes leaves the closing NUL in place after the memcpy.
    table[i] = static_cast<char*>(std::calloc(len + 1, 1));
    if (!table[i]) {
      // The copies made so far are freed, and the slots not yet filled are still null from calloc;
      // nothing is published.
      release(table);
      return -1;
    }
    std::memcpy(table[i], kErrorTexts[i], len);
  }
  char** expected = nullptr;
  // When another thread published first, this table is freed and theirs kept; both callers report
  // 1.
  if (!g_table.compare_exchange_strong(expected, table, std::memory_order_acq_rel)) release(table);
  return 1;
}

bool message_table_loaded() { return g_table.load(std::memory_order_acquire) != nullptr; }

uint32_t fail(RVSDATE_RESULT* result, uint32_t number) {
  result->return_code = QX_STS_FAILURE;
  result->error_number = number;
  char** table = g_table.load(std::memory_order_acquire);
  // Before any table is loaded, and for numbers out of range, the built-in texts are used.
  const char* text = (table && number < RVSDATE_ERROR_COUNT) ? table[number] : builtin_error_text(number);
  qx::copy_text(result->text, sizeof result->text, text);
  return QX_STS_FAILURE;
}

}  // namespace qx::date
