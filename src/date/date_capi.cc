// The exported entry points of the date family.
#include "date/errors.h"
#include "date/handle.h"
#include "date/user_conversions.h"
#include "qx/date.h"
#include "common/boundary.h"

extern "C" {

// Each entry point is a function-try-block whose handler comes from QX_BOUNDARY_FAILS, so nothing
// thrown crosses into C callers. For rvsdate, the handler's argument fills the result area as a
// failure with the allocation error number and text.
QX_API uint32_t rvsdate(RVSDATE_HANDLE** slot, RVSDATE_RESULT* result, int32_t request, RVSDATE_REQUEST* block) try {
  return qx::date::run_request(slot, result, request, block);
} QX_BOUNDARY_FAILS(qx::boundary::fail_area(result, QX_STS_FAILURE, RVSDATE_ERR_ALLOC, "Allocation error"))

QX_API int openmsg(void) try { return qx::date::load_message_table(); } QX_BOUNDARY_FAILS(-1)

QX_API int QxDateToUser(uint32_t unixTime, char* timeText, char* dateText) try {
  // -1 is what a user conversion yields at the boundary when it throws.
  return qx::date::date_to_user(unixTime, timeText, dateText);
} QX_BOUNDARY_FAILS(-1)

QX_API int QxUsertoUnix(uint32_t* unixTime, const char* timeText, const char* dateText) try {
  return qx::date::user_to_unix(unixTime, timeText, dateText);
} QX_BOUNDARY_FAILS(-1)

QX_API int QxUsertoIntDate(int32_t* date, const char* dateText) try {
  return qx::date::user_to_int_date(date, dateText);
} QX_BOUNDARY_FAILS(-1)

QX_API int QxUserIntTime(int32_t* time, const char* timeText) try {
  return qx::date::user_int_time(time, timeText);
} QX_BOUNDARY_FAILS(-1)

QX_API int QxIntToUser(int32_t time, int32_t date, char* timeText, char* dateText) try {
  return qx::date::int_to_user(time, date, timeText, dateText);
} QX_BOUNDARY_FAILS(-1)

QX_API int QxIntTimeUser(int32_t time, char* timeText) try {
  return qx::date::int_time_user(time, timeText);
} QX_BOUNDARY_FAILS(-1)

QX_API int QxIntDateUser(int32_t date, char* dateText) try {
  return qx::date::int_date_user(date, dateText);
} QX_BOUNDARY_FAILS(-1)

QX_API uint32_t QXtm2ux(int32_t date, int32_t time) try {
  // The unsigned results fall back to 0u when the body throws.
  return qx::date::tm_to_unix(date, time);
} QX_BOUNDARY_FAILS(0u)

QX_API int QXux2tm(const uint32_t* unixTime, int32_t* date, int32_t* time) try {
  // Unlike the user conversions, QXux2tm falls back to 0 rather than -1 when its body throws.
  return qx::date::unix_to_tm(unixTime, date, time);
} QX_BOUNDARY_FAILS(0)

QX_API int32_t QXtzd(uint32_t unixTime) try { return qx::date::zone_difference(unixTime); } QX_BOUNDARY_FAILS(0)

QX_API uint32_t QXmidgmt(uint32_t unixTime) try { return qx::date::midnight_utc(unixTime); } QX_BOUNDARY_FAILS(0u)

}  // extern "C"
