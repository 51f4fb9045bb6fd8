// The hand-made formatting the signal handler uses in place of printf and
// localtime, against the C library's.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <random>
#include <string>

#include "sig/safe_text.h"

namespace {

TEST(SafeText, CivilTimeAgreesWithGmtime) {
  std::mt19937_64 random(7);
  std::vector<int64_t> moments = {0, -1, 86399, 86400, 951782400 /* 2000-02-29 */, 4107542399 /* 2100-02-28 23:59:59 */,
                                  -2208988800 /* 1900-01-01 */, 253402300799 /* 9999-12-31 */};
  // Adds random moments starting at -2208988800 and spanning 253402300800 seconds to the fixed
  // edges above; gmtime_r is the reference, so every moment must fit the platform's time_t.
  for (int i = 0; i < 5000; ++i) moments.push_back(static_cast<int64_t>(random() % 253402300800ull) - 2208988800);
  for (int64_t s : moments) {
    SCOPED_TRACE(s);
    time_t t = static_cast<time_t>(s);
    tm expected{};
    ASSERT_TRUE(gmtime_r(&t, &expected));
    qx::sig::CivilTime got = qx::sig::civil_time(s);
    EXPECT_EQ(got.year, expected.tm_year + 1900);
    EXPECT_EQ(got.month, expected.tm_mon + 1);
    EXPECT_EQ(got.day, expected.tm_mday);
    EXPECT_EQ(got.hour, expected.tm_hour);
    EXPECT_EQ(got.minute, expected.tm_min);
    EXPECT_EQ(got.second, expected.tm_sec);
    EXPECT_EQ(got.weekday, expected.tm_wday);
  }
}

TEST(SafeText, NumbersAndCutting) {
  // LLONG_MIN is the one value whose negation would overflow, so it checks that the sign is
  // handled without that overflow.
  const long long numbers[] = {0, 7, -7, 4194304, LLONG_MAX, LLONG_MIN};
  for (long long n : numbers) {
    qx::sig::SafeText<32> text;
    text.add_number(n);
    EXPECT_EQ(std::string(text.data()), std::to_string(n));
  }
  qx::sig::SafeText<8> small;
  small.add("0123456789");
  small.add_number(42);
  // Eight bytes hold seven characters and the terminator; once the text is full, later adds, the
  // number included, change nothing.
  EXPECT_EQ(std::string(small.data()), "0123456");  // cut, always terminated
  qx::sig::SafeText<8> day;
  day.add_two(5, true);
  day.add_two(5);
  // With true the single digit is padded by a blank and without it by a zero, giving " 5" then
  // "05".
  EXPECT_EQ(std::string(day.data()), " 505");
}

}  // namespace
