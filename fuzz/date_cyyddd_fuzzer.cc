// CYYDDD_TO_DATE with arbitrary bytes in the from-date area; whatever is
// read must be a calendar date that prints and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "date/calendar.h"
#include "date_handle.h"
#include "qx/date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RVSDATE_HANDLE*& slot = qxfuzz::date_handle();
  RVSDATE_RESULT result{};
  RVSDATE_REQUEST req{};
  if (size) std::memcpy(req.from_date.text, data, size < 64 ? size : 64);
  if (rvsdate(&slot, &result, RVSDATE_CYYDDD_TO_DATE, &req) != QX_STS_SUCCESS) {
    if (result.error_number != RVSDATE_ERR_TO_DATE) std::abort();
    return 0;
  }
  int32_t date = req.to_date.date;
  if (!qx::date::is_calendar_date(date)) std::abort();
  req.from_date.date = date;
  if (rvsdate(&slot, &result, RVSDATE_DATE_TO_CYYDDD, &req) != QX_STS_SUCCESS) std::abort();
  std::memset(req.from_date.text, 0, sizeof req.from_date.text);
  std::memcpy(req.from_date.text, req.to_date.text, 7);
  if (rvsdate(&slot, &result, RVSDATE_CYYDDD_TO_DATE, &req) != QX_STS_SUCCESS) std::abort();
  if (req.to_date.date != date) std::abort();
  return 0;
}
