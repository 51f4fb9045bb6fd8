// qx date: the date service from the command line.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "qx/command.h"
#include "qx/date.h"

namespace {

constexpr const char* kName = "date";

constexpr const char* kUsage =
    "SUB ARGS...: parse TEXT | time TEXT | format DATE PATTERN | current DATE | info DATE |\n"
    "      add-days|sub-days|add-workdays|add-years|sub-years DATE N | between TO FROM |\n"
    "      to-user UNIXTIME | to-unix TIME DATE | now\n"
    "      (DATE is an internal date such as 97338, or any text the service reads, in the\n"
    "      format of QXI_DATEFMT or a keyword; results show the internal date and its text)";

bool parse_number(const char* text, long long low, long long high, long long& out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno || *end || v < low || v > high) return false;
  out = v;
  return true;
}

bool all_digits(const char* text) {
  if (*text == '-' || *text == '+') ++text;
  if (!*text) return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

std::string trimmed(const char* text) {
  std::string s(text, strnlen(text, 63));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One open handle for the command's requests.
class Service {
 public:
  Service() : rc_(rvsdate(&slot_, &result_, RVSDATE_OPEN, &req_)) {}
  ~Service() {
    if (slot_) rvsdate(&slot_, &result_, RVSDATE_CLOSE, &req_);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  bool opened() const { return rc_ == QX_STS_SUCCESS; }
  bool send(int32_t request) { return rvsdate(&slot_, &result_, request, &req_) == QX_STS_SUCCESS; }
  int fail() { return qxtool::failure(kName, result_.text); }
  RVSDATE_REQUEST& req() { return req_; }

  void set_text(const char* text) {
    std::memset(req_.from_date.text, 0, sizeof req_.from_date.text);
    std::memcpy(req_.from_date.text, text, strnlen(text, sizeof req_.from_date.text));
  }

  // An internal date from a number or from any text the service reads.
  bool date_arg(const char* text, int32_t& date) {
    long long v;
    if (all_digits(text) && parse_number(text, INT32_MIN, INT32_MAX, v)) {
      date = static_cast<int32_t>(v);
      return true;
    }
    set_text(text);
    if (!send(RVSDATE_TEXT_TO_DATE)) return false;
    date = req_.to_date.date;
    return true;
  }

  // The date in the handle's current format (or its keyword form).
  std::string text_of(int32_t date) {
    req_.from_date.date = date;
    send(RVSDATE_FORMAT_CURRENT);
    return trimmed(req_.to_date.text);
  }

 private:
  RVSDATE_HANDLE* slot_ = nullptr;
  RVSDATE_RESULT result_{};
  RVSDATE_REQUEST req_{};
  uint32_t rc_;
};

int print_date(Service& s, int32_t date) {
  std::printf("%" PRId32 " %s\n", date, s.text_of(date).c_str());
  return 0;
}

int arithmetic(Service& s, std::string_view sub, const char* date_text, const char* amount_text) {
  long long amount;
  if (!parse_number(amount_text, INT32_MIN, INT32_MAX, amount)) {
    return qxtool::usage_error(kName, "N must be a whole number");
  }
  int32_t date;
  if (!s.date_arg(date_text, date)) return s.fail();
  RVSDATE_REQUEST& q = s.req();
  int32_t request;
  if (sub == "add-days" || sub == "add-workdays" || sub == "add-years") {
    q.to_date.date = date;
    request = sub == "add-days" ? RVSDATE_ADD_DAYS : sub == "add-workdays" ? RVSDATE_ADD_WORKDAYS : RVSDATE_ADD_YEARS;
  } else {
    q.from_date.date = date;
    request = sub == "sub-days" ? RVSDATE_SUB_DAYS : RVSDATE_SUB_YEARS;
  }
  q.num_days = static_cast<int32_t>(amount);
  q.num_years = static_cast<int32_t>(amount);
  if (!s.send(request)) return s.fail();
  return print_date(s, q.new_date.date);
}

int info(Service& s, const char* date_text) {
  int32_t date;
  if (!s.date_arg(date_text, date)) return s.fail();
  s.req().from_date.date = date;
  if (!s.send(RVSDATE_DATE_INFO)) return s.fail();
  RVSDATE_INFO i;
  std::memcpy(&i, s.req().to_date.text, sizeof i);
  auto field = [](const char* p, size_t n) { return trimmed(std::string(p, n).c_str()); };
  std::printf("date %" PRId32 "\nform %s\nday %s (%s), day of week %c, %s\nleap year %s\nmonth %s (%s)\ndigits %s\n",
              i.date, field(i.form, sizeof i.form).c_str(), field(i.day_name, sizeof i.day_name).c_str(),
              field(i.day_abbrev, sizeof i.day_abbrev).c_str(), i.day_of_week,
              i.day_type == 'E' ? "weekend" : "working day", i.leap_year == '1' ? "yes" : "no",
              field(i.month_name, sizeof i.month_name).c_str(), field(i.month_abbrev, sizeof i.month_abbrev).c_str(),
              i.digits);
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 2) return qxtool::usage_error(kName, "missing subcommand");
  std::string_view sub = argv[1];
  auto need = [&](int n) { return argc == n + 2; };

  // Conversions that open their own handles.
  if (sub == "to-user") {
    long long t;
    if (!need(1) || !parse_number(argv[2], 0, UINT32_MAX, t)) {
      return qxtool::usage_error(kName, "to-user needs UNIXTIME (0 to 4294967295)");
    }
    char time_text[12], date_text[12];
    if (QxDateToUser(static_cast<uint32_t>(t), time_text, date_text) != 0) return 1;
    std::printf("%s %s\n", trimmed(date_text).c_str(), time_text);
    return 0;
  }
  if (sub == "to-unix") {
    if (!need(2)) return qxtool::usage_error(kName, "to-unix needs TIME DATE");
    uint32_t t;
    if (QxUsertoUnix(&t, argv[2], argv[3]) != 0) return 1;  // the service's text is already on stderr
    std::printf("%" PRIu32 "\n", t);
    return 0;
  }

  Service s;
  if (!s.opened()) return s.fail();
  RVSDATE_REQUEST& q = s.req();
  if (sub == "parse") {
    if (!need(1)) return qxtool::usage_error(kName, "parse needs TEXT");
    s.set_text(argv[2]);
    if (!s.send(RVSDATE_TEXT_TO_DATE)) return s.fail();
    int32_t date = q.to_date.date, kind = q.kind;
    std::printf("%" PRId32 " kind %" PRId32 " %s\n", date, kind, s.text_of(date).c_str());
    return 0;
  }
  if (sub == "time") {
    if (!need(1)) return qxtool::usage_error(kName, "time needs TEXT");
    s.set_text(argv[2]);
    if (!s.send(RVSDATE_TEXT_TO_TIME)) return s.fail();
    char text[12];
    QxIntTimeUser(q.time, text);
    std::printf("%" PRId32 " %s\n", q.time, text);
    return 0;
  }
  if (sub == "format") {
    if (!need(2)) return qxtool::usage_error(kName, "format needs DATE PATTERN");
    int32_t date;
    if (!s.date_arg(argv[2], date)) return s.fail();
    std::string pattern = argv[3];
    q.from_date.date = date;
    q.format = pattern.data();
    if (!s.send(RVSDATE_FORMAT_DATE)) return s.fail();
    std::printf("%s\n", q.to_date.text);
    return 0;
  }
  if (sub == "current") {
    if (!need(1)) return qxtool::usage_error(kName, "current needs DATE");
    int32_t date;
    if (!s.date_arg(argv[2], date)) return s.fail();
    q.from_date.date = date;
    if (!s.send(RVSDATE_FORMAT_CURRENT)) return s.fail();
    std::printf("%s\n", q.to_date.text);
    return 0;
  }
  if (sub == "info") {
    if (!need(1)) return qxtool::usage_error(kName, "info needs DATE");
    return info(s, argv[2]);
  }
  if (sub == "add-days" || sub == "sub-days" || sub == "add-workdays" || sub == "add-years" || sub == "sub-years") {
    if (!need(2)) return qxtool::usage_error(kName, "arithmetic needs DATE N");
    return arithmetic(s, sub, argv[2], argv[3]);
  }
  if (sub == "between") {
    if (!need(2)) return qxtool::usage_error(kName, "between needs TO FROM");
    int32_t to, from;
    if (!s.date_arg(argv[2], to) || !s.date_arg(argv[3], from)) return s.fail();
    q.to_date.date = to;
    q.from_date.date = from;
    if (!s.send(RVSDATE_DAYS_BETWEEN)) return s.fail();
    std::printf("%" PRId32 "\n", q.num_days);
    return 0;
  }
  if (sub == "now") {
    if (!need(0)) return qxtool::usage_error(kName, "now takes no arguments");
    s.send(RVSDATE_NOW);
    int32_t date = q.to_date.date, time = q.time;
    char text[12];
    QxIntTimeUser(time, text);
    std::printf("%" PRId32 " %" PRId32 " %s %s\n", date, time, s.text_of(date).c_str(), text);
    return 0;
  }
  return qxtool::usage_error(kName, "unknown subcommand");
}

}  // namespace

QX_COMMAND("date", kUsage, run);
