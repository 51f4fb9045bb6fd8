// Conversions between the user's date and time texts, internal dates and
// times, and 32-bit Unix times.
#pragma once

#include <cstdint>

namespace qx::date {

int date_to_user(uint32_t unix_time, char* time_text, char* date_text);
int user_to_unix(uint32_t* unix_time, const char* time_text, const char* date_text);
int user_to_int_date(int32_t* date, const char* date_text);
int user_int_time(int32_t* time, const char* time_text);
int int_to_user(int32_t time, int32_t date, char* time_text, char* date_text);
int int_time_user(int32_t time, char* time_text);
int int_date_user(int32_t date, char* date_text);

uint32_t tm_to_unix(int32_t date, int32_t time);
int unix_to_tm(const uint32_t* unix_time, int32_t* date, int32_t* time);
int32_t zone_difference(uint32_t unix_time);
uint32_t midnight_utc(uint32_t unix_time);

}  // namespace qx::date
