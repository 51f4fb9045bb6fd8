#include "date/format_entry.h"
#include "qx/date.h"

namespace qx::date {
namespace {

// Flag words of the table, spelled by their bits.
constexpr int32_t kWord = kFlagKeyword;                     // a keyword without a number
constexpr int32_t kNumbered = kFlagKeyword | kFlagDDD;      // a keyword with a number
constexpr int32_t kRelative = kFlagKeyword | kFlagRelative;  // TODAY and its neighbours
constexpr int32_t kYearDay = kFlagYYYY | kFlagDDD;
constexpr int32_t kShortYearDay = kFlagYY | kFlagDDD;
constexpr int32_t kDayMonthNameYear = kFlagDD | kFlagMMM | kFlagYYYY;

constexpr int32_t kZeros = RVSDATE_KIND_ZEROS;
constexpr int32_t kCalendar = RVSDATE_KIND_CALENDAR;

}  // namespace

// pattern, template, base, days, years, month/day/year positions, flags, kind
constexpr FormatEntry kKeywordTable[kKeywordCount] = {
    {"ZEROS", "           ", 0, 0, 0, 0, 0, 0, 1, 2, kWord, kZeros},
    {"USER", "USER/%03d   ", 9988000, 0, 366, 9988, 9988, 1, 0, 2, kNumbered, RVSDATE_KIND_USER},
    {"STATS", "STATS/%03d  ", 9989000, 0, 999, 9989, 9989, 1, 0, 2, kNumbered, RVSDATE_KIND_STATS},
    {"CATALOG", "CATALOG    ", 9990000, 0, 0, 9990, 9990, 0, 1, 2, kWord, RVSDATE_KIND_CATALOG},
    {"CATLG", "CATLG/%03d  ", 9990000, 1, 366, 9990, 9990, 1, 0, 2, kNumbered, RVSDATE_KIND_CATALOG},
    {"CATLG", "CATLG      ", 9990000, 0, 0, 9990, 9990, 0, 1, 2, kWord, RVSDATE_KIND_CATALOG},
    {"MSG", "MSG/%03d    ", 9991000, 1, 50, 9991, 9991, 1, 0, 2, kNumbered, RVSDATE_KIND_MSG},
    {"RETPD", "RETPD/%03d  ", 9992000, 0, 999, 9992, 9992, 1, 0, 2, kNumbered, RVSDATE_KIND_RETPD},
    {"RETPY", "RETPY/%03d  ", 9993000, 1, 999, 9993, 9993, 1, 0, 2, kNumbered, RVSDATE_KIND_RETPY},
    {"FOREIGN", "FOREIGN    ", 9998000, 0, 0, 9998, 9998, 1, 1, 1, kWord, RVSDATE_KIND_FOREIGN},
    {"LDATE", "LDATE/%03d  ", 9998000, 1, 366, 9998, 9998, 1, 0, 2, kNumbered, RVSDATE_KIND_LDATE},
    {"CYCLE", "CYCLE/%03d  ", 9999000, 1, 99, 9999, 9999, 1, 0, 2, kNumbered, RVSDATE_KIND_CYCLE},
    {"PERMANENT", "PERMANENT  ", 9999999, 999, 999, 9999, 9999, 0, 1, 2, kWord, RVSDATE_KIND_PERMANENT},
    {"PERM", "PERM       ", 9999999, 999, 999, 9999, 9999, 0, 1, 2, kWord, RVSDATE_KIND_PERMANENT},
    {"YYYY/DDD   ", "%4d/%03d   ", 0, 1, 366, 0, 199, 2, 1, 0, kYearDay, kCalendar},
    {"YYDDD      ", "%2d%03d      ", 0, 1, 366, 60, 99, 2, 1, 0, kShortYearDay, kCalendar},
    {"DD-MMM-YYYY", "%02d-%3.3s-%4d", 0, 0, 366, 0, 199, 1, 0, 2, kDayMonthNameYear, kCalendar},
    {"TODAY", "TODAY      ", 0, 1, 366, 0, 199, 1, 1, 1, kRelative, kCalendar},
    {"TOMORROW", "TOMORROW   ", 1, 1, 366, 0, 199, 1, 1, 1, kRelative, kCalendar},
    {"YESTERDAY", "YESTERDAY  ", -1, 1, 366, 0, 199, 1, 1, 1, kRelative, kCalendar},
    {"YYYY/DDD    ", "%4d/%03d    ", 1900000, 999, 999, 8099, 8099, 2, 1, 0, kYearDay,
     RVSDATE_KIND_YEARDAY_KEYWORD},
    {"YYYY/DDD    ", "%4d/%03d    ", 1900000, 0, 366, 8088, 8099, 2, 1, 0, kYearDay,
     RVSDATE_KIND_YEARDAY_KEYWORD},
};

// The flag words are the documented ones, and the named rows are where the
// lookups expect them.
static_assert(kNumbered == 17 && kRelative == 129 && kYearDay == 20 && kShortYearDay == 18 &&
              kDayMonthNameYear == 76);
static_assert(kKeywordTable[kZerosEntry].kind == RVSDATE_KIND_ZEROS);
static_assert(kKeywordTable[kYearDayEntry].flags == kYearDay &&
              kKeywordTable[kYearDayEntry].kind == RVSDATE_KIND_CALENDAR);

constexpr FormatEntry kDefaultFormat = {"DD-MMM-YYYY", "%02d-%3.3s-%4d", 0, 0, 366, 0, 199, 1, 0, 2,
                                        kDayMonthNameYear, kCalendar};

bool kinds_may_meet(int32_t to_kind, int32_t from_kind, bool equal) {
  // A ZEROS date pairs with anything; otherwise only a kind with itself.
  if (to_kind == RVSDATE_KIND_ZEROS || from_kind == RVSDATE_KIND_ZEROS) return true;
  if (to_kind != from_kind) return false;
  switch (to_kind) {
    case RVSDATE_KIND_CALENDAR:
    case RVSDATE_KIND_FOREIGN:
    case RVSDATE_KIND_LDATE:
    case RVSDATE_KIND_CATALOG:
    case RVSDATE_KIND_PERMANENT:
      return true;
    case RVSDATE_KIND_CYCLE:  // the same CYCLE date only
      return equal;
    default:  // STATS, USER, MSG, RETPD, RETPY and kinds outside the table
      return false;
  }
}

}  // namespace qx::date
