// Requests that compute with dates or convert them to and from fixed forms.
#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "date/calendar.h"
#include "date/clock.h"
#include "date/errors.h"
#include "date/formatter.h"
#include "date/handle.h"
#include "qx/msg.h"

namespace qx::date {
namespace {

// Moves through day numbers rather than year and day, so month and year ends need no special case.
// An unreadable start fails with the caller's input error, and a result outside 1900-2099 fails as
// the new date.
uint32_t move_days(RVSDATE_RESULT* r, RVSDATE_REQUEST* q, int32_t date, int64_t days, uint32_t bad_input) {
  if (!is_calendar_date(date)) return fail(r, bad_input);
  int32_t result;
  if (!date_of_day_number(day_number(date) + days, result)) return fail(r, RVSDATE_ERR_NEW_DATE);
  q->new_date.date = result;
  return QX_STS_SUCCESS;
}

// Keeps the day of year and shifts only the year part, so day 366 of a leap year moved to a common
// year is refused, not carried into January.
uint32_t move_years(RVSDATE_RESULT* r, RVSDATE_REQUEST* q, int32_t date, int64_t years, uint32_t bad_input) {
  if (!is_calendar_date(date)) return fail(r, bad_input);
  // Summed in 64 bits so a large count cannot overflow before is_calendar checks the range.
  int64_t year = date / 1000 + years;
  int32_t day = date % 1000;
  if (!is_calendar(year, day)) return fail(r, RVSDATE_ERR_NEW_DATE);
  q->new_date.date = static_cast<int32_t>(year * 1000 + day);
  return QX_STS_SUCCESS;
}

// Packed dates: year part * 65536 + day of year; a keyword date's year part
// is packed 9900 lower (USER/005, 9988005, packs as 88 * 65536 + 5).
constexpr int32_t kPackedYear = 65536;
constexpr int32_t kKeywordYearShift = 9900;

// Copies exactly n bytes with no NUL: the info fields are fixed-width and blank-padded, and a
// shorter field takes the first n characters of a name.
void put_field(char* dst, const char* src, size_t n) { std::memcpy(dst, src, n); }

}  // namespace

uint32_t add_days(RVSDATE_HANDLE**, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  return move_days(r, q, q->to_date.date, q->num_days, RVSDATE_ERR_TO_DATE);
}

uint32_t sub_days(RVSDATE_HANDLE**, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  // The count is widened before it is negated, so no 32-bit count overflows on negation.
  return move_days(r, q, q->from_date.date, -static_cast<int64_t>(q->num_days), RVSDATE_ERR_FROM_DATE);
}

uint32_t add_workdays(RVSDATE_HANDLE**, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  int32_t date = q->to_date.date;
  if (!is_calendar_date(date)) return fail(r, RVSDATE_ERR_TO_DATE);
  int64_t n = q->num_days;
  int64_t w = weekday_index(date / 1000, date % 1000);
  // Whole weeks of five workdays become seven days, each remaining workday one day, and two more
  // days are added when the remainder carries past Friday. From a Thursday (w 3) with n 3: 0 + 3 +
  // 2 * ((3 + 3) / 5) = 5 days, landing on Tuesday.
  int64_t days = 7 * (n / 5) + n % 5 + 2 * ((w + n % 5) / 5);
  return move_days(r, q, date, days, RVSDATE_ERR_TO_DATE);
}

uint32_t add_years(RVSDATE_HANDLE**, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  return move_years(r, q, q->to_date.date, q->num_years, RVSDATE_ERR_TO_DATE);
}

uint32_t sub_years(RVSDATE_HANDLE**, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  return move_years(r, q, q->from_date.date, -static_cast<int64_t>(q->num_years), RVSDATE_ERR_FROM_DATE);
}

uint32_t days_between(RVSDATE_HANDLE**, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  // The dates are otherwise taken as they stand, but a keyword date is no
  // day of the calendar: a count to it would be a number without meaning.
  if (is_keyword_date(q->to_date.date)) return fail(r, RVSDATE_ERR_TO_DATE);
  if (is_keyword_date(q->from_date.date)) return fail(r, RVSDATE_ERR_FROM_DATE);
  // Day numbers of any two 32-bit dates differ by less than 2^31.
  int64_t diff = day_number(q->to_date.date) - day_number(q->from_date.date);
  // Stored before the sign check, so a negative count still comes back in num_days along with the
  // failure.
  q->num_days = static_cast<int32_t>(diff);
  return diff < 0 ? fail(r, RVSDATE_ERR_NEGATIVE) : QX_STS_SUCCESS;
}

uint32_t now_request(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST* q) {
  WallTime wall = now();
  std::tm tm{};
  // A failed breakdown leaves a zeroed tm, giving date 1 (1 January 1900) and time 0.
  if (!local_breakdown(wall.seconds, tm)) tm = std::tm{};
  // tm_year counts from 1900 and tm_yday from 0, which matches the internal year part and the day
  // of year less one.
  q->to_date.date = tm.tm_year * 1000 + tm.tm_yday + 1;
  // Time is in hundredths of a second: 13:05:07.250 gives 4680000 + 30000 + 700 + 25 = 4710725.
  q->time = tm.tm_hour * 360000 + tm.tm_min * 6000 + tm.tm_sec * 100 + wall.milliseconds / 10;
  return QX_STS_SUCCESS;
}

uint32_t text_to_time(RVSDATE_HANDLE**, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  const char* text = q->from_date.text;
  // A text that fills the whole area with no NUL is refused before anything reads it as a string.
  if (strnlen(text, sizeof q->from_date.text) == sizeof q->from_date.text) return fail(r, RVSDATE_ERR_TIME);
  size_t len = strnlen(text, 11);
  // Fewer than 5 characters cannot hold hh:mm, the shortest time accepted.
  if (len < 5) return fail(r, RVSDATE_ERR_TIME);
  int32_t field[4] = {0, 0, 0, 0};
  size_t pos = 0;
  // Fields are hours, minutes, seconds and hundredths by position, whichever separator leads them,
  // and fields the text does not reach stay 0. For example, "12:00:4" reads as 12 hours and 4
  // seconds.
  for (int f = 0; f < 4 && pos < len; ++f) {
    if (f > 0) {
      if (text[pos] != ':' && text[pos] != '.') return fail(r, RVSDATE_ERR_TIME);
      ++pos;
    }
    // Two digits; only the end of the text may cut a field short.
    if (pos >= len || !ascii::is_digit(text[pos])) return fail(r, RVSDATE_ERR_TIME);
    field[f] = text[pos++] - '0';
    if (pos < len) {
      if (!ascii::is_digit(text[pos])) return fail(r, RVSDATE_ERR_TIME);
      field[f] = field[f] * 10 + (text[pos++] - '0');
    }
  }
  if (pos < len) return fail(r, RVSDATE_ERR_TIME);
  int32_t h = field[0], m = field[1], s = field[2], c = field[3];
  if (h > 24 || m > 59 || s > 59 || c > 99) return fail(r, RVSDATE_ERR_TIME);
  // Hour 24 is taken only as 24:00:00.00, the end of the day.
  if (h == 24 && (m || s || c)) return fail(r, RVSDATE_ERR_TIME);
  q->time = h * 360000 + m * 6000 + s * 100 + c;
  return QX_STS_SUCCESS;
}

uint32_t cyyddd_to_date(RVSDATE_HANDLE**, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  const char* text = q->from_date.text;
  const size_t cap = sizeof q->from_date.text;
  // The leading decimal number, as atoi reads it, within the area. Anything
  // above ten digits cannot be a date and is refused before it can overflow.
  size_t pos = 0;
  while (pos < cap && ascii::is_space(text[pos])) ++pos;
  bool negative = false;
  if (pos < cap && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int64_t value = 0;
  int digits = 0;
  while (pos < cap && ascii::is_digit(text[pos])) {
    if (value > 1000000000) return fail(r, RVSDATE_ERR_TO_DATE);
    value = value * 10 + (text[pos++] - '0');
    ++digits;
  }
  if (negative) value = -value;
  // The first character of the area gives the century: a leading '0' adds 100000, so "020032"
  // reads 20032 and becomes 120032, day 32 of 2020. A blank or sign adds nothing.
  if (text[0] == '0') value += 100000;
  if (text[0] == '1') value += 200000;
  // The upper bound keeps the value within int32 before the cast; is_calendar_date then checks the
  // day against its year.
  if (value < 0 || value > 199366 || !is_calendar_date(static_cast<int32_t>(value))) {
    return fail(r, RVSDATE_ERR_TO_DATE);
  }
  q->to_date.date = static_cast<int32_t>(value);
  return QX_STS_SUCCESS;
}

uint32_t date_to_cyyddd(RVSDATE_HANDLE**, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  int32_t date = q->from_date.date;
  if (!is_calendar_date(date)) return fail(r, RVSDATE_ERR_FROM_DATE);
  int32_t year = date / 1000;
  // A blank century marks 1900-1999 and '0' marks 2000-2099, followed by two year digits and three
  // day digits. 120032 writes "020032", which cyyddd_to_date reads back.
  std::snprintf(q->to_date.text, sizeof q->to_date.text, "%c%02d%03d", year < 100 ? ' ' : '0', year % 100,
                date % 1000);
  return QX_STS_SUCCESS;
}

uint32_t packed_to_date(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  int32_t packed = q->from_date.date;
  // Truncating division splits the value; for example, 120 * 65536 + 32 gives year 120 and day 32,
  // the internal date 120032.
  int32_t year = packed / kPackedYear, day = packed % kPackedYear;
  // A day part of 1000 or more would spill into the year of the value.
  if (day < 0 || day > 999) return fail(r, RVSDATE_ERR_TO_DATE);
  // Only the first three characters of the format are compared; a null format means no shift.
  if (q->format && std::strncmp(q->format, "KEY", 3) == 0) year += kKeywordYearShift;
  int32_t value = year * 1000 + day;  // |year| <= 42668: no overflow
  // The date is taken only if some form of the handle matches it, and that form's kind is returned
  // with it.
  const FormatEntry* form = find_form(**slot, value);
  if (!form) return fail(r, RVSDATE_ERR_TO_DATE);
  q->to_date.date = value;
  q->kind = form->kind;
  return QX_STS_SUCCESS;
}

uint32_t date_to_packed(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  int32_t date = q->from_date.date;
  const FormatEntry* form = find_form(**slot, date);
  if (!form) return fail(r, RVSDATE_ERR_FROM_DATE);
  int32_t year = date / 1000;  // a found form bounds it to 0..9999
  // Undoing the keyword shift lets packed_to_date with a KEY format read the same date back.
  if (form->is_keyword()) year -= kKeywordYearShift;
  q->to_date.date = year * kPackedYear + date % 1000;
  return QX_STS_SUCCESS;
}

uint32_t date_info(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  static const char* const kDayNames[7] = {"MONDAY    ", "TUESDAY   ", "WEDNESDAY ", "THURSDAY  ",
                                           "FRIDAY    ", "SATURDAY  ", "SUNDAY    "};
  int32_t date = q->from_date.date;
  if (!is_calendar_date(date)) return fail(r, RVSDATE_ERR_FROM_DATE);
  const FormatEntry* form = find_form(**slot, date);
  if (!form) return fail(r, RVSDATE_ERR_FROM_DATE);
  int32_t year = date / 1000, day = date % 1000;
  // The year part counts from 1900, so the leap test is made on the full year.
  bool leap = is_leap_year(year + 1900);
  int w = weekday_index(year, day);
  MonthDay md = month_and_day(day, leap);

  RVSDATE_INFO info;
  // The record is blank-filled first, so every byte not written below stays a blank.
  std::memset(&info, ' ', sizeof info);
  char pattern[kPatternWidth];
  size_t plen = strnlen(form->pattern, kPatternWidth);
  std::memset(pattern, ' ', sizeof pattern);
  std::memcpy(pattern, form->pattern, plen);
  put_field(info.form, pattern, sizeof info.form);
  put_field(info.short_form, pattern, sizeof info.short_form);
  put_field(info.day_name, kDayNames[w], sizeof info.day_name);
  put_field(info.day_abbrev, kDayNames[w], sizeof info.day_abbrev);
  // weekday_index runs from 0 Monday to 6 Sunday; (w + 1) % 7 makes Sunday '1' and Saturday '7'.
  info.day_of_week = static_cast<char>('1' + (w + 1) % 7);
  // Saturday and Sunday (w 5 and 6) are 'E', every other day 'W'.
  info.day_type = w >= 5 ? 'E' : 'W';
  info.leap_year = leap ? '1' : '0';
  info.date = date;
  put_field(info.month_name, kMonths[md.month].name, sizeof info.month_name);
  put_field(info.month_abbrev, kMonths[md.month].name, sizeof info.month_abbrev);
  char digits[32];  // 11 characters for every calendar date
  // Month, day, full year and day of year: 1 February 2020 (120032) gives "02012020032".
  std::snprintf(digits, sizeof digits, "%02d%02d%04d%03d", md.month, md.day, year + 1900, day);
  std::memcpy(info.digits, digits, sizeof info.digits - 1);
  info.digits[sizeof info.digits - 1] = '\0';
  static_assert(sizeof(RVSDATE_INFO) <= sizeof(RVSDATE_AREA));
  // The whole record is copied as raw bytes into the to-date area, which the static_assert shows
  // is large enough.
  std::memcpy(q->to_date.text, &info, sizeof info);
  return QX_STS_SUCCESS;
}

}  // namespace qx::date
