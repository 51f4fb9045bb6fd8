// Text built inside a signal handler: a fixed buffer on the caller's stack,
// numbers and calendar dates formatted by hand. Nothing here allocates,
// locks or touches the locale, so all of it is async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qx::sig {

template <size_t N>
class SafeText {
 public:
  // Appends what fits; the rest is cut.
  void add(const char* p, size_t n) noexcept {
    if (n > N - 1 - length_) n = N - 1 - length_;
    std::memcpy(buf_ + length_, p, n);
    length_ += n;
    buf_[length_] = '\0';
  }
  void add(const char* s) noexcept { add(s, std::strlen(s)); }
  void add(char c) noexcept { add(&c, 1); }
  void add_number(long long value) noexcept {
    char digits[24];
    size_t at = sizeof digits;
    unsigned long long v = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      digits[--at] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (value < 0) digits[--at] = '-';
    add(digits + at, sizeof digits - at);
  }
  // Two digits, or with `blank` a leading zero shown as a blank.
  void add_two(int value, bool blank = false) noexcept {
    char two[2] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
    if (blank && two[0] == '0') two[0] = ' ';
    add(two, 2);
  }
  const char* data() const noexcept { return buf_; }
  char* data() noexcept { return buf_; }
  size_t size() const noexcept { return length_; }

 private:
  char buf_[N] = {};
  size_t length_ = 0;
};

// A moment broken down without localtime: the caller supplies the offset
// from UTC taken beforehand.
struct CivilTime {
  int year, month, day, hour, minute, second, weekday;  // month 1-12, weekday 0 = Sunday
};

inline CivilTime civil_time(int64_t seconds) noexcept {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilTime t{};
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // Days to a proleptic Gregorian date (eras of 400 years from 0000-03-01).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

inline constexpr char kWeekdays[] = "SunMonTueWedThuFriSat";
inline constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

}  // namespace qx::sig
