// The exported entry points of the date family.
#include "date/errors.h"
#include "date/handle.h"
#include "date/user_conversions.h"
#include "qx/date.h"

extern "C" {

QX_API uint32_t rvsdate(RVSDATE_HANDLE** slot, RVSDATE_RESULT* result, int32_t request, RVSDATE_REQUEST* block) {
  return qx::date::run_request(slot, result, request, block);
}

QX_API int openmsg(void) { return qx::date::load_message_table(); }

QX_API int QxDateToUser(uint32_t unixTime, char* timeText, char* dateText) {
  return qx::date::date_to_user(unixTime, timeText, dateText);
}

QX_API int QxUsertoUnix(uint32_t* unixTime, const char* timeText, const char* dateText) {
  return qx::date::user_to_unix(unixTime, timeText, dateText);
}

QX_API int QxUsertoIntDate(int32_t* date, const char* dateText) {
  return qx::date::user_to_int_date(date, dateText);
}

QX_API int QxUserIntTime(int32_t* time, const char* timeText) { return qx::date::user_int_time(time, timeText); }

QX_API int QxIntToUser(int32_t time, int32_t date, char* timeText, char* dateText) {
  return qx::date::int_to_user(time, date, timeText, dateText);
}

QX_API int QxIntTimeUser(int32_t time, char* timeText) { return qx::date::int_time_user(time, timeText); }

QX_API int QxIntDateUser(int32_t date, char* dateText) { return qx::date::int_date_user(date, dateText); }

QX_API uint32_t QXtm2ux(int32_t date, int32_t time) { return qx::date::tm_to_unix(date, time); }

QX_API int QXux2tm(const uint32_t* unixTime, int32_t* date, int32_t* time) {
  return qx::date::unix_to_tm(unixTime, date, time);
}

QX_API int32_t QXtzd(uint32_t unixTime) { return qx::date::zone_difference(unixTime); }

QX_API uint32_t QXmidgmt(uint32_t unixTime) { return qx::date::midnight_utc(unixTime); }

}  // extern "C"
