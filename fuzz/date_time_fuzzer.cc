// TEXT_TO_TIME with arbitrary bytes in the from-date area (which may then
// lack a terminator).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "date_handle.h"
#include "qx/date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RVSDATE_HANDLE*& slot = qxfuzz::date_handle();
  RVSDATE_RESULT result{};
  RVSDATE_REQUEST req{};
  if (size) std::memcpy(req.from_date.text, data, size < 64 ? size : 64);
  req.time = -1;
  if (rvsdate(&slot, &result, RVSDATE_TEXT_TO_TIME, &req) == QX_STS_SUCCESS) {
    if (req.time < 0 || req.time > 8640000) std::abort();
    // The same time printed and read again.
    int32_t time = req.time;
    char text[12];
    QxIntTimeUser(time, text);
    std::memset(req.from_date.text, 0, sizeof req.from_date.text);
    std::memcpy(req.from_date.text, text, sizeof text);
    if (rvsdate(&slot, &result, RVSDATE_TEXT_TO_TIME, &req) != QX_STS_SUCCESS || req.time != time) std::abort();
  } else if (result.error_number != RVSDATE_ERR_TIME || req.time != -1) {
    std::abort();
  }
  return 0;
}
