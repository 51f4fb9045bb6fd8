// The user's date and time texts and the Unix-time conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "date_fixture.h"

namespace {

using datetest::FixedClock;
using datetest::ScopedZone;

// Every test starts with QXI_DATEFMT cleared and the zone set to UTC0, so dates print in the
// default form and local time equals UTC unless a test installs its own ScopedZone.
class UserConversions : public ::testing::Test {
 protected:
  // Holding the variable at nullptr keeps dates in the default month/day/year form the rows
  // expect; one test sets dd-mmm-yyyy over it for its own scope.
  qxtest::ScopedEnv no_format_{"QXI_DATEFMT", nullptr};
  // With UTC0, tests that set no zone of their own need no offset in their Unix times.
  ScopedZone zone_{"UTC0"};
};

// Times are hundredths of a second since midnight: 4950000 is 49500 s, which is 13 h (46800 s)
// plus 45 min (2700 s), printed 13:45:00.00; 4500505 is 45005 s and 5 hundredths, 12:30:05.05. A
// full day, 8640000, prints as 24:00:00.00 and does not wrap to zero.
TEST_F(UserConversions, IntTimeUserPrintsHoursToHundredths) {
  struct Row {
    int32_t time;
    const char* text;
  } rows[] = {{4950000, "13:45:00.00"}, {8640000, "24:00:00.00"}, {0, "00:00:00.00"}, {4500505, "12:30:05.05"}};
  for (const auto& row : rows) {
    char text[12];
    EXPECT_EQ(QxIntTimeUser(row.time, text), 0);
    EXPECT_STREQ(text, row.text);
  }
}

// The largest, smallest and a negative time still give exactly 11 characters and the NUL; the '#'
// fill shows byte 12 is left alone, so a 12-byte area holds even these results.
TEST_F(UserConversions, IntTimeUserNeverWritesPastTwelveCharacters) {
  for (int32_t time : {2147483647, -2147483647 - 1, -1}) {
    char text[16];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(QxIntTimeUser(time, text), 0);
    EXPECT_EQ(std::strlen(text), 11u);
    EXPECT_EQ(text[12], '#');
  }
}

// Dates are the year times 1000 plus the day of the year: 97338 is 1997, day 338, and after the
// 334 days of January to November that is 4 December, printed 12/04/1997 and padded to 11
// characters. The other rows print in their own forms, 500000 as **INVALID**, and every row still
// returns 0.
TEST_F(UserConversions, IntDateUserUsesTheCurrentFormat) {
  struct Row {
    int32_t date;
    const char* text;
  } rows[] = {{97338, "12/04/1997 "}, {9988005, "USER/005   "}, {97366, "1997/366   "}, {500000, "**INVALID**"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.date);
    char text[12];
    EXPECT_EQ(QxIntDateUser(row.date, text), 0);
    EXPECT_STREQ(text, row.text);
  }
  // Only the format variable changes here, and the same 97338 now prints as 04-DEC-1997.
  qxtest::ScopedEnv format("QXI_DATEFMT", "dd-mmm-yyyy");
  char text[12];
  EXPECT_EQ(QxIntDateUser(97338, text), 0);
  EXPECT_STREQ(text, "04-DEC-1997");
}

// One call fills both texts, in the same forms the separate time and date calls give.
TEST_F(UserConversions, IntToUserGivesBothTexts) {
  char time[12], date[12];
  EXPECT_EQ(QxIntToUser(4950000, 97338, time, date), 0);
  EXPECT_STREQ(time, "13:45:00.00");
  EXPECT_STREQ(date, "12/04/1997 ");
}

TEST_F(UserConversions, UserToIntDateAndTime) {
  // The clock is fixed so that TODAY reads the same every run: 12 December 2026 is day 346 (334 +
  // 12) of year 126 counted from 1900, which gives 126346.
  FixedClock clock(datetest::utc_seconds(2026, 12, 12, 21));
  struct Row {
    const char* text;
    bool is_date;
    int32_t value;
  } rows[] = {
      {"12/04/1997", true, 97338},
      {"user/5", true, 9988005},
      {"TODAY", true, 126346},
      {"13:45", false, 4950000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The -7 start value is not one of the expected results, so an equal result below also shows
    // the output was written.
    int32_t out = -7;
    // Dates and times go through separate parsers; the lowercase keyword text "user/5" reads as
    // 9988005, which QxIntDateUser prints back as USER/005.
    EXPECT_EQ(row.is_date ? QxUsertoIntDate(&out, row.text) : QxUserIntTime(&out, row.text), 0);
    EXPECT_EQ(out, row.value);
  }
}

// A refused text makes the call return -1, leaves the output untouched and prints a message on
// standard error: 31/12/1997 fails with the month first, 25:00 has an hour out of range, and 1:30
// has a one-digit hour where 13:45 passes.
TEST_F(UserConversions, RefusedTextsAreReportedOnStandardError) {
  struct Row {
    const char* text;
    bool is_date;
    const char* message;
  } rows[] = {
      {"31/12/1997", true, "Format was not of a supported form"},
      {"25:00", false, "Invalid External Time"},
      {"1:30", false, "Invalid External Time"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    int32_t out = -7;
    // Standard error is captured only around the call, so the message can be looked for in
    // written.
    qxtest::CaptureFd err(2);
    int rc = row.is_date ? QxUsertoIntDate(&out, row.text) : QxUserIntTime(&out, row.text);
    std::string written = err.take();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out, -7);
    EXPECT_NE(written.find(row.message), std::string::npos) << written;
  }
}

TEST_F(UserConversions, TextsLongerThanTheAreaAreRefusedNotCut) {
  // The first 63 characters would be a fine date and time.
  std::string date = "12/04/1997" + std::string(60, ' ');
  // Each text is 70 characters: the date or time followed by 60 spaces. All three calls refuse it
  // rather than reading the part that fits, and out and unix_time keep their start values.
  std::string time = "13:45" + std::string(60, ' ');
  int32_t out = -7;
  uint32_t unix_time = 7;
  qxtest::CaptureFd err(2);
  EXPECT_EQ(QxUsertoIntDate(&out, date.c_str()), -1);
  EXPECT_EQ(QxUserIntTime(&out, time.c_str()), -1);
  EXPECT_EQ(QxUsertoUnix(&unix_time, "13:45", date.c_str()), -1);
  std::string written = err.take();
  EXPECT_EQ(out, -7);
  EXPECT_EQ(unix_time, 7u);
  EXPECT_NE(written.find("Format was not of a supported form"), std::string::npos);
  EXPECT_NE(written.find("Invalid External Time"), std::string::npos);
  // 63 characters still fit.
  std::string fits = "12/04/1997" + std::string(53, ' ');
  // Trailing spaces after a date are accepted as long as the whole text fits.
  EXPECT_EQ(QxUsertoIntDate(&out, fits.c_str()), 0);
  EXPECT_EQ(out, 97338);
}

TEST_F(UserConversions, UserToUnixRefusesWhatNoUnixTimeNames) {
  struct Row {
    const char* zone;
    const char* date;
    const char* time;
    uint32_t unix_time;  // kRefused: -1 with the date's error on standard error
  };
  // The value 7 does two jobs: it is the start value of out, and a row whose unix_time is 7 is a
  // refusal, whose out must stay 7.
  constexpr uint32_t kRefused = 7;
  // A zone's offset can move an instant across the ends of the range. For example, CET-1 00:30 on
  // 1 January 1970 is 23:30 UTC the day before, half an hour before 0. In EST5, the last second of
  // 2099 is 4102444799 + 18000 = 4102462799.
  const Row rows[] = {
      {"UTC0", "01/01/1970", "00:00", 0},
      {"UTC0", "12/31/1969", "23:59:59", kRefused},  // would wrap to 4294967295
      {"UTC0", "01/01/1900", "00:00", kRefused},
      {"CET-1", "01/01/1970", "00:30", kRefused},    // 23:30 on 31 December 1969 in UTC
      {"CET-1", "01/01/1970", "01:00", 0},
      {"EST5", "12/31/2099", "23:59:59", 4102462799u},
      {"UTC0", "USER/5", "00:00", kRefused},         // keyword dates name no moment
      {"UTC0", "PERMANENT", "12:00", kRefused},
      {"UTC0", "ZEROS", "12:00", kRefused},
      {"UTC0", "", "12:00", kRefused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.zone) + " " + row.date + " " + row.time);
    ScopedZone zone(row.zone);
    uint32_t out = kRefused;
    qxtest::CaptureFd err(2);
    int rc = QxUsertoUnix(&out, row.time, row.date);
    std::string written = err.take();
    // Every refused row expects the date's message: keyword and empty dates, dates before 1970,
    // and dates before 1970 only once the zone's offset is applied.
    if (row.unix_time == kRefused) {
      EXPECT_EQ(rc, -1);
      EXPECT_NE(written.find("Format was not of a supported form"), std::string::npos) << written;
    } else {
      EXPECT_EQ(rc, 0) << written;
    }
    EXPECT_EQ(out, row.unix_time);
  }
}

// The zones of the daylight-saving tests: named ones from the system's zone
// files, and rules written out in TZ, which need none.
const char* const kChangingZones[] = {
    "America/New_York", "Europe/Berlin", "Australia/Sydney",
    "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3", "AEST-10AEDT,M10.1.0,M4.1.0/3",
};

TEST_F(UserConversions, UserToUnixIsTheCLibrarysInstantAroundDaylightSavingChanges) {
  struct Pinned {
    const char* zone;
    const char* date;
    const char* time;
    uint32_t unix_time;
  } pinned[] = {
      {"EST5EDT,M3.2.0,M11.1.0", "03/10/2024", "05:21:07", 1710062467u},  // 09:21:07 UTC, three hours after the change
      {"EST5EDT,M3.2.0,M11.1.0", "11/03/2024", "03:30", 1730622600u},     // 08:30 UTC, after falling back
      {"EST5EDT,M3.2.0,M11.1.0", "07/01/2024", "12:00", 1719849600u},
      {"EST5", "12/31/1999", "19:00", 946684800u},
  };
  // For example, 05:21:07 local on 10 March 2024 falls after the spring change, so EDT applies and
  // 4 hours are added, giving 09:21:07 UTC. Likewise 03:30 on 3 November falls after falling back,
  // so EST applies and 5 hours are added, giving 08:30 UTC.
  for (const Pinned& row : pinned) {
    SCOPED_TRACE(std::string(row.zone) + " " + row.date + " " + row.time);
    ScopedZone zone(row.zone);
    uint32_t out = 0;
    ASSERT_EQ(QxUsertoUnix(&out, row.time, row.date), 0);
    EXPECT_EQ(out, row.unix_time);
  }

  // Both changes of 2024 in each zone: every 7 minutes of the day of the
  // change, as the C library converts it.
  struct Day {
    // The six days are the 2024 changes of the US, European and Australian rules; each zone also
    // runs the other rules' days, as ordinary days.
    int month, day;
  } days[] = {{3, 10}, {11, 3}, {3, 31}, {10, 27}, {4, 7}, {10, 6}};
  for (const char* name : kChangingZones) {
    ScopedZone zone(name);
    for (const Day& d : days) {
      // Steps of 7 minutes, with the seconds set to minute % 53, vary hour, minute and second
      // across the day and land inside any skipped or repeated hour.
      for (int minute = 0; minute < 24 * 60; minute += 7) {
        char date[16], time[16];
        std::snprintf(date, sizeof date, "%02d/%02d/2024", d.month, d.day);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", minute / 60, minute % 60, minute % 53);
        SCOPED_TRACE(std::string(name) + " " + date + " " + time);
        uint32_t out = 0;
        ASSERT_EQ(QxUsertoUnix(&out, time, date), 0);
        // The expected instant comes from datetest::local_seconds with the same fields, so
        // QxUsertoUnix must settle nonexistent and doubled local times the way that helper does.
        ASSERT_EQ(out, datetest::local_seconds(2024, d.month, d.day, minute / 60, minute % 60, minute % 53));
      }
    }
  }
}

TEST_F(UserConversions, UnixTimesAroundDaylightSavingChangesReadBackAsTheyPrint) {
  // Every 7 minutes through the spring and autumn of 2024 around the
  // changes: the texts printed for an instant read back to an instant that
  // prints the same (the same instant, but in the repeated hour).
  const uint32_t starts[] = {1709856000u, 1711670400u, 1712275200u, 1727913600u, 1729814400u, 1730419200u};
  // Each start is a UTC midnight shortly before one of the six changes; for example, 1709856000 is
  // 8 March 2024, 67 days after 1704067200 (1 January). The inner loop covers the 3 days from each
  // start.
  for (const char* name : kChangingZones) {
    ScopedZone zone(name);
    for (uint32_t start : starts) {
      for (uint32_t t = start; t < start + 3 * 86400; t += 7 * 60) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(t));
        char ttext[12], dtext[12];
        ASSERT_EQ(QxDateToUser(t, ttext, dtext), 0);
        uint32_t back = 0;
        ASSERT_EQ(QxUsertoUnix(&back, ttext, dtext), 0);
        char ttext2[12], dtext2[12];
        ASSERT_EQ(QxDateToUser(back, ttext2, dtext2), 0);
        ASSERT_STREQ(ttext2, ttext);
        ASSERT_STREQ(dtext2, dtext);
        // Only a time in the repeated autumn hour may read back to the other instant that prints
        // the same, and that instant must be exactly one hour away.
        if (back != t) {
          ASSERT_EQ(back > t ? back - t : t - back, 3600u);
        }
      }
    }
  }
}

// QXtm2ux applies no zone. Date 138019 is day 19 of 2038, and t2038 is 11647 s in hundredths, so
// the result is 2147483647, the largest signed 32-bit value; one second more still counts up in
// the unsigned result. Earlier dates wrap: 68001 lies 731 days (366 + 365) before 1970, which is
// -63158400.
TEST_F(UserConversions, Tm2uxCountsSecondsWithoutAZone) {
  const int32_t t2038 = (3 * 3600 + 14 * 60 + 7) * 100;  // 03:14:07
  struct Row {
    int32_t date, time;
    uint32_t unix_time;
  } rows[] = {
      {70001, 0, 0u},
      {100001, 0, 946684800u},
      {1970001, 100, 1u},  // a full year
      // Unsigned words reach past 2038.
      {138019, t2038, 2147483647u},
      {138019, t2038 + 100, 2147483648u},
      {199365, 8639900, 4102444799u},  // 2099-12-31 23:59:59
      // Before 1970: right when read as signed.
      {69365, 0, static_cast<uint32_t>(-86400)},
      {68001, 0, static_cast<uint32_t>(-63158400)},  // 1968 was a leap year
      {1901348, 0, static_cast<uint32_t>(-2147472000)},  // 1901-12-14
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.date) + " " + std::to_string(row.time));
    EXPECT_EQ(QXtm2ux(row.date, row.time), row.unix_time);
  }
}

// QXux2tm splits a Unix time into a date and hundredths and returns 1, and QXmidgmt gives the UTC
// midnight of the same day. For example, 946731600 is 46800 s (13:00) past 946684800, so the time
// is 4680000 and the midnight is 946684800.
TEST_F(UserConversions, Ux2tmAndMidgmt) {
  struct Row {
    uint32_t unix_time;
    int32_t date, time;
    uint32_t midnight;
  } rows[] = {
      {946684800u, 100001, 0, 946684800u},
      {946731600u, 100001, 4680000, 946684800u},
      {4102444799u, 199365, 8639900, 4102358400u},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.unix_time);
    int32_t date = 0, time = -1;
    EXPECT_EQ(QXux2tm(&row.unix_time, &date, &time), 1);
    EXPECT_EQ(date, row.date);
    EXPECT_EQ(time, row.time);
    EXPECT_EQ(QXmidgmt(row.unix_time), row.midnight);
  }
}

// Unsigned Unix times past 2038 print and read back: 4102444799 is the last second of 2099 in
// UTC0.
TEST_F(UserConversions, UserTextsReachPast2038) {
  char ttext[12], dtext[12];
  ASSERT_EQ(QxDateToUser(4102444799u, ttext, dtext), 0);
  EXPECT_STREQ(dtext, "12/31/2099 ");
  EXPECT_STREQ(ttext, "23:59:59.00");
  uint32_t back = 0;
  ASSERT_EQ(QxUsertoUnix(&back, "23:59:59", "12/31/2099"), 0);
  EXPECT_EQ(back, 4102444799u);
}

// Years run from 70 to 199, counted from 1900, and is_leap_year is given the full year. The time
// 4500000 is 12:30, or 45000 s, so each day's UTC midnight is t - 45000.
TEST_F(UserConversions, EveryDayFrom1970To2099RoundTrips) {
  for (int32_t year = 70; year <= 199; ++year) {
    int32_t last = qx::date::is_leap_year(year + 1900) ? 366 : 365;
    for (int32_t day = 1; day <= last; ++day) {
      uint32_t t = QXtm2ux(year * 1000 + day, 4500000);
      int32_t date = 0, time = 0;
      QXux2tm(&t, &date, &time);
      ASSERT_EQ(date, year * 1000 + day);
      ASSERT_EQ(time, 4500000);
      ASSERT_EQ(QXmidgmt(t), t - 45000u);
    }
  }
}

// QXtzd gives UTC minus local time in seconds, positive west of Greenwich: 18000 for EST5 and
// -19800 for IST-5:30. Only EST5EDT changes between the two dates, to 14400 in July.
TEST_F(UserConversions, ZoneDifferenceFollowsTz) {
  const uint32_t winter = 946684800u, summer = 962409600u;  // 1 January and 1 July 2000
  struct Row {
    const char* zone;
    int32_t winter, summer;
  } rows[] = {{"UTC0", 0, 0},
              {"EST5", 18000, 18000},
              {"CET-1", -3600, -3600},
              {"EST5EDT,M3.2.0,M11.1.0", 18000, 14400},
              {"IST-5:30", -19800, -19800}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.zone);
    ScopedZone zone(row.zone);
    EXPECT_EQ(QXtzd(winter), row.winter);
    EXPECT_EQ(QXtzd(summer), row.summer);
  }
}

// A zero argument takes the current time from the fixed clock. 13:30:15 UTC on 1 July 2000 falls
// in EDT, so the difference is 14400, and that day's UTC midnight is 962409600.
TEST_F(UserConversions, ZeroMeansNow) {
  ScopedZone zone("EST5EDT,M3.2.0,M11.1.0");
  FixedClock clock(datetest::utc_seconds(2000, 7, 1, 13, 30, 15));
  EXPECT_EQ(QXtzd(0), 14400);
  EXPECT_EQ(QXmidgmt(0), 962409600u);
}

// 946684800, midnight UTC on 1 January 2000, is 19:00 on 31 December 1999 in EST5; feeding both
// printed texts back, time first, gives the same instant.
TEST_F(UserConversions, DateToUserAndBackInAZoneWestOfGreenwich) {
  ScopedZone zone("EST5");
  char ttext[12], dtext[12];
  ASSERT_EQ(QxDateToUser(946684800u, ttext, dtext), 0);
  EXPECT_STREQ(dtext, "12/31/1999 ");
  EXPECT_STREQ(ttext, "19:00:00.00");
  uint32_t back = 0;
  ASSERT_EQ(QxUsertoUnix(&back, ttext, dtext), 0);
  EXPECT_EQ(back, 946684800u);
}

// Each call with a null text or output pointer returns -1, except QXux2tm, which returns 0 for a
// null input against its 1 on success.
TEST_F(UserConversions, NullOutsAreRefused) {
  char text[12];
  int32_t v;
  uint32_t u;
  EXPECT_EQ(QxDateToUser(0, nullptr, text), -1);
  EXPECT_EQ(QxUsertoUnix(&u, nullptr, "12/04/1997"), -1);
  EXPECT_EQ(QxUsertoIntDate(nullptr, "12/04/1997"), -1);
  EXPECT_EQ(QxUserIntTime(&v, nullptr), -1);
  EXPECT_EQ(QxIntDateUser(97338, nullptr), -1);
  EXPECT_EQ(QXux2tm(nullptr, &v, &v), 0);
}

}  // namespace
