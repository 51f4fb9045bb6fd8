// TEXT_TO_DATE and KEYWORD_TO_DATE with arbitrary text, under an arbitrary
// current format. Input: a format text, a newline, then the date text (put
// into the 64-byte area as it stands, so it may lack a terminator).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "date/calendar.h"
#include "date/handle.h"
#include "date/text_parser.h"
#include "date_handle.h"
#include "qx/date.h"

namespace {

RVSDATE_HANDLE* open_handle() {
  RVSDATE_HANDLE*& slot = qxfuzz::date_handle();
  return slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RVSDATE_HANDLE* slot = open_handle();
  RVSDATE_RESULT result{};
  RVSDATE_REQUEST req{};
  std::string input(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const uint8_t*>("")), size);
  size_t split = input.find('\n');
  std::string format = split == std::string::npos ? std::string("DEFAULT") : input.substr(0, split);
  std::string text = split == std::string::npos ? input : input.substr(split + 1);

  req.format = format.data();
  rvsdate(&slot, &result, RVSDATE_SET_FORMAT, &req);

  // Reading by position and scanning with the template agree.
  std::string upper = text;
  size_t ulen = qx::date::upper_case_text(upper.data(), upper.size());
  int32_t fast = -1, scanned = -1;
  bool fast_hit = qx::date::match_date_format(slot->current, upper.c_str(), ulen, fast, true);
  bool scan_hit = qx::date::match_date_format(slot->current, upper.c_str(), ulen, scanned, false);
  if (fast_hit != scan_hit || (fast_hit && fast != scanned)) std::abort();

  std::memcpy(req.from_date.text, text.data(), text.size() < 64 ? text.size() : 64);
  if (rvsdate(&slot, &result, RVSDATE_TEXT_TO_DATE, &req) == QX_STS_SUCCESS) {
    // Whatever was read has a form, and a calendar date prints.
    int32_t date = req.to_date.date;
    req.from_date.date = date;
    if (rvsdate(&slot, &result, RVSDATE_FORMAT_CURRENT, &req) != QX_STS_SUCCESS &&
        qx::date::is_calendar_date(date)) {
      std::abort();
    }
    if (std::strlen(req.to_date.text) != 11 && result.return_code == QX_STS_SUCCESS) std::abort();
    // A calendar date printed in the current format reads back: always with
    // a four-digit year, and for 1960-2059 with a two-digit one.
    bool two_digit = (slot->current.flags & qx::date::kFlagYY) != 0;
    int32_t year = date / 1000;
    if (qx::date::is_calendar_date(date) && (!two_digit || (year >= 60 && year <= 159))) {
      std::memcpy(req.from_date.text, req.to_date.text, sizeof req.from_date.text);
      if (rvsdate(&slot, &result, RVSDATE_TEXT_TO_DATE, &req) != QX_STS_SUCCESS || req.to_date.date != date) {
        std::abort();
      }
    }
  } else if (result.error_number != RVSDATE_ERR_FORMAT) {
    std::abort();
  }

  req.format = text.data();
  req.num_days = static_cast<int32_t>(size * 37);
  rvsdate(&slot, &result, RVSDATE_KEYWORD_TO_DATE, &req);

  char restore[] = "DEFAULT";
  req.format = restore;
  rvsdate(&slot, &result, RVSDATE_SET_FORMAT, &req);
  return 0;
}
