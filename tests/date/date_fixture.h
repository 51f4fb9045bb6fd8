// Shared fixture of the date tests: an open handle on the installation's
// default format (QXI_DATEFMT unset), request helpers and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "date/calendar.h"
#include "date/clock.h"
#include "qx/date.h"
#include "qx/msg.h"
#include "support/test_support.h"

namespace datetest {

// Fixes "now" for the life of the object.
class FixedClock {
 public:
  explicit FixedClock(int64_t seconds, int32_t milliseconds = 0) {
    current() = {seconds, milliseconds};
    qx::date::set_clock_for_testing([] { return current(); });
  }
  ~FixedClock() { qx::date::set_clock_for_testing(nullptr); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  static qx::date::WallTime& current() {
    static qx::date::WallTime t{0, 0};
    return t;
  }
};

class DateService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rvsdate(&slot_, &result_, RVSDATE_OPEN, &req_), QX_STS_SUCCESS) << result_.text;
  }
  void TearDown() override {
    if (slot_) rvsdate(&slot_, &result_, RVSDATE_CLOSE, &req_);
  }

  uint32_t call(int32_t request) { return rvsdate(&slot_, &result_, request, &req_); }

  void set_from_text(const char* text) {
    std::memset(req_.from_date.text, 0, sizeof req_.from_date.text);
    std::strncpy(req_.from_date.text, text, sizeof req_.from_date.text - 1);
  }

  // TEXT_TO_DATE of a text; the error number (0 on success).
  uint32_t parse(const char* text) {
    set_from_text(text);
    call(RVSDATE_TEXT_TO_DATE);
    return result_.error_number;
  }

  // SET_FORMAT with a writable copy of the pattern.
  uint32_t set_format(const char* pattern) {
    format_buf_ = pattern;
    req_.format = format_buf_.data();
    call(RVSDATE_SET_FORMAT);
    return result_.error_number;
  }

  std::string to_text() const { return std::string(req_.to_date.text); }

  // What a test leaves in an output field before a request, to see that a
  // failing request does not write it.
  static constexpr int32_t kUntouched = -7;

  // Checks a request's outcome: with `error` (not 0) that error and an
  // untouched output, else success and the `expected` output.
  void expect_outcome(uint32_t error, int32_t output, int32_t expected) const {
    if (error) {
      EXPECT_EQ(result_.error_number, error);
      EXPECT_EQ(output, kUntouched);
    } else {
      EXPECT_EQ(result_.error_number, 0u) << result_.text;
      EXPECT_EQ(output, expected);
    }
  }

  qxtest::ScopedEnv no_format_{"QXI_DATEFMT", nullptr};
  RVSDATE_HANDLE* slot_ = nullptr;
  RVSDATE_RESULT result_{};
  RVSDATE_REQUEST req_{};
  std::string format_buf_;
};

// A calendar moment, broken down.
inline std::tm moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

// Unix time of a UTC calendar moment (for fixed clocks).
inline int64_t utc_seconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm tm = moment(year, month, day, hour, minute, second);
  return static_cast<int64_t>(timegm(&tm));
}

// The instant the C library gives a local calendar moment (TZ applies).
inline int64_t local_seconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm = moment(year, month, day, hour, minute, second);
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

// Sets TZ for the life of the object and makes the C library read it.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) : env_(std::make_unique<qxtest::ScopedEnv>("TZ", zone)) { tzset(); }
  ~ScopedZone() {
    env_.reset();
    tzset();
  }

 private:
  std::unique_ptr<qxtest::ScopedEnv> env_;
};

}  // namespace datetest
