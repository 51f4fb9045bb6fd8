// The user's date and time texts, through the date service.
#include "date/user_conversions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/bounded.h"
#include "date/calendar.h"
#include "date/clock.h"
#include "date/errors.h"
#include "date/handle.h"
#include "msg/msg_internal.h"
#include "qx/msg.h"

namespace qx::date {
namespace {

constexpr const char* kSource = "common\\src\\qxdate";
constexpr size_t kUserText = 12;  // callers' out buffers: 11 characters and NUL

// One conversion's handle and blocks. They live on the caller's stack, so
// two threads may convert at once, and the handle is closed on every path
// (no caller can see the handle, so closing it after a failure changes
// nothing but the memory it would otherwise hold).
class Session {
 public:
  Session() {
    std::memset(&result_, 0, sizeof result_);
    std::memset(&block_, 0, sizeof block_);
  }
  ~Session() {
    if (slot_) run_request(&slot_, &result_, RVSDATE_CLOSE, &block_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends a request; on failure reports the service's text on standard
  // error and gives false.
  bool send(int32_t request, int line) {
    if (run_request(&slot_, &result_, request, &block_) == QX_STS_SUCCESS) return true;
    report(line);
    return false;
  }

  // Fails with one of the service's error numbers, reported as a failed
  // request would be.
  void refuse(uint32_t number, int line) {
    fail(&result_, number);
    report(line);
  }

  // Sends a request whose outcome the caller does not test.
  void send_unchecked(int32_t request) { run_request(&slot_, &result_, request, &block_); }

  // Copies a caller's text into the from-date area. A text longer than 63
  // characters is copied without a terminator, so the service refuses it.
  void set_text(const char* text) {
    size_t len = strnlen(text, sizeof block_.from_date.text);
    std::memset(block_.from_date.text, 0, sizeof block_.from_date.text);
    std::memcpy(block_.from_date.text, text, len);
  }

  RVSDATE_REQUEST& block() { return block_; }

 private:
  void report(int line) {
    result_.text[sizeof result_.text - 1] = '\0';
    qx::msg::report_text(line, kSource, 0, QX_MSGF_LINE, result_.text);
    std::fputs("\n", stderr);
  }

  RVSDATE_HANDLE* slot_ = nullptr;
  RVSDATE_RESULT result_;
  RVSDATE_REQUEST block_;
};

void print_time(int32_t time, char* out) {
  // Cut to 11 characters: a time out of range must not overrun the caller.
  char full[64];
  std::snprintf(full, sizeof full, "%02d:%02d:%02d.%02d", time / 360000, (time % 360000) / 6000, (time % 6000) / 100,
                time % 100);
  copy_text(out, kUserText, full);
}

// FORMAT_CURRENT of a date into the caller's text ("**INVALID**" when the
// date has no form).
void current_text(Session& s, int32_t date, char* out) {
  s.block().from_date.date = date;
  s.send_unchecked(RVSDATE_FORMAT_CURRENT);
  const char* text = s.block().to_date.text;
  copy_text(out, kUserText, std::string_view(text, strnlen(text, kUserText - 1)));
}

}  // namespace

int date_to_user(uint32_t unix_time, char* time_text, char* date_text) {
  if (!time_text || !date_text) return -1;
  Session s;
  if (!s.send(RVSDATE_OPEN, __LINE__)) return -1;
  int64_t local = static_cast<int64_t>(unix_time) - zone_difference(unix_time);
  std::tm tm{};
  if (!utc_breakdown(local, tm)) tm = std::tm{};
  current_text(s, tm.tm_year * 1000 + tm.tm_yday + 1, date_text);
  print_time((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 100, time_text);
  return 0;
}

int user_to_unix(uint32_t* unix_time, const char* time_text, const char* date_text) {
  if (!unix_time || !time_text || !date_text) return -1;
  Session s;
  if (!s.send(RVSDATE_OPEN, __LINE__)) return -1;
  s.set_text(date_text);
  if (!s.send(RVSDATE_TEXT_TO_DATE, __LINE__)) return -1;
  int32_t date = s.block().to_date.date;
  // A keyword date names no moment.
  if (!is_calendar_date(date)) {
    s.refuse(RVSDATE_ERR_FORMAT, __LINE__);
    return -1;
  }
  s.set_text(time_text);
  if (!s.send(RVSDATE_TEXT_TO_TIME, __LINE__)) return -1;
  // The C library places the local time, daylight saving time included; the
  // zone difference at the local time read as UTC would be an hour off for
  // a few hours after each change. A moment outside the 32-bit Unix times
  // (before 1970 in UTC) is refused rather than wrapped.
  int64_t instant = 0;
  if (!local_instant(date / 1000, date % 1000, s.block().time / 100, instant) || instant < 0 ||
      instant > static_cast<int64_t>(UINT32_MAX)) {
    s.refuse(RVSDATE_ERR_FORMAT, __LINE__);
    return -1;
  }
  *unix_time = static_cast<uint32_t>(instant);
  return 0;
}

int user_to_int_date(int32_t* date, const char* date_text) {
  if (!date || !date_text) return -1;
  Session s;
  if (!s.send(RVSDATE_OPEN, __LINE__)) return -1;
  s.set_text(date_text);
  if (!s.send(RVSDATE_TEXT_TO_DATE, __LINE__)) return -1;
  *date = s.block().to_date.date;
  return 0;
}

int user_int_time(int32_t* time, const char* time_text) {
  if (!time || !time_text) return -1;
  Session s;
  if (!s.send(RVSDATE_OPEN, __LINE__)) return -1;
  s.set_text(time_text);
  if (!s.send(RVSDATE_TEXT_TO_TIME, __LINE__)) return -1;
  *time = s.block().time;
  return 0;
}

int int_to_user(int32_t time, int32_t date, char* time_text, char* date_text) {
  if (!time_text || !date_text) return -1;
  Session s;
  if (!s.send(RVSDATE_OPEN, __LINE__)) return -1;
  current_text(s, date, date_text);
  print_time(time, time_text);
  return 0;
}

int int_time_user(int32_t time, char* time_text) {
  if (time_text) print_time(time, time_text);
  return 0;
}

int int_date_user(int32_t date, char* date_text) {
  if (!date_text) return -1;
  Session s;
  if (!s.send(RVSDATE_OPEN, __LINE__)) return -1;
  current_text(s, date, date_text);
  return 0;
}

}  // namespace qx::date
