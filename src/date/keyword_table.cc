#include "date/format_entry.h"

namespace qx::date {

// pattern, template, base, days, years, month/day/year positions, flags, kind
const FormatEntry kKeywordTable[kKeywordCount] = {
    {"ZEROS", "           ", 0, 0, 0, 0, 0, 0, 1, 2, 1, 0},
    {"USER", "USER/%03d   ", 9988000, 0, 366, 9988, 9988, 1, 0, 2, 17, 8},
    {"STATS", "STATS/%03d  ", 9989000, 0, 999, 9989, 9989, 1, 0, 2, 17, 7},
    {"CATALOG", "CATALOG    ", 9990000, 0, 0, 9990, 9990, 0, 1, 2, 1, 5},
    {"CATLG", "CATLG/%03d  ", 9990000, 1, 366, 9990, 9990, 1, 0, 2, 17, 5},
    {"CATLG", "CATLG      ", 9990000, 0, 0, 9990, 9990, 0, 1, 2, 1, 5},
    {"MSG", "MSG/%03d    ", 9991000, 1, 50, 9991, 9991, 1, 0, 2, 17, 9},
    {"RETPD", "RETPD/%03d  ", 9992000, 0, 999, 9992, 9992, 1, 0, 2, 17, 10},
    {"RETPY", "RETPY/%03d  ", 9993000, 1, 999, 9993, 9993, 1, 0, 2, 17, 11},
    {"FOREIGN", "FOREIGN    ", 9998000, 0, 0, 9998, 9998, 1, 1, 1, 1, 2},
    {"LDATE", "LDATE/%03d  ", 9998000, 1, 366, 9998, 9998, 1, 0, 2, 17, 3},
    {"CYCLE", "CYCLE/%03d  ", 9999000, 1, 99, 9999, 9999, 1, 0, 2, 17, 4},
    {"PERMANENT", "PERMANENT  ", 9999999, 999, 999, 9999, 9999, 0, 1, 2, 1, 6},
    {"PERM", "PERM       ", 9999999, 999, 999, 9999, 9999, 0, 1, 2, 1, 6},
    {"YYYY/DDD   ", "%4d/%03d   ", 0, 1, 366, 0, 199, 2, 1, 0, 20, 1},
    {"YYDDD      ", "%2d%03d      ", 0, 1, 366, 60, 99, 2, 1, 0, 18, 1},
    {"DD-MMM-YYYY", "%02d-%3.3s-%4d", 0, 0, 366, 0, 199, 1, 0, 2, 76, 1},
    {"TODAY", "TODAY      ", 0, 1, 366, 0, 199, 1, 1, 1, 129, 1},
    {"TOMORROW", "TOMORROW   ", 1, 1, 366, 0, 199, 1, 1, 1, 129, 1},
    {"YESTERDAY", "YESTERDAY  ", -1, 1, 366, 0, 199, 1, 1, 1, 129, 1},
    {"YYYY/DDD    ", "%4d/%03d    ", 1900000, 999, 999, 8099, 8099, 2, 1, 0, 20, 13},
    {"YYYY/DDD    ", "%4d/%03d    ", 1900000, 0, 366, 8088, 8099, 2, 1, 0, 20, 13},
};

const FormatEntry kDefaultFormat = {"DD-MMM-YYYY", "%02d-%3.3s-%4d", 0, 0, 366, 0, 199, 1, 0, 2, 76, 1};

bool kinds_may_meet(int32_t to_kind, int32_t from_kind, bool equal) {
  // A ZEROS date pairs with anything; otherwise only a kind with itself.
  if (to_kind == 0 || from_kind == 0) return true;
  if (to_kind != from_kind) return false;
  switch (to_kind) {
    case 1: case 2: case 3: case 5: case 6:
      return true;
    case 4:  // the same CYCLE date only
      return equal;
    default:  // STATS, USER, MSG, RETPD, RETPY and kinds outside the table
      return false;
  }
}

}  // namespace qx::date
