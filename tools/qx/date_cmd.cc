// qx date: the date service from the command line.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qx/cli.h"
#include "qx/command.h"
#include "qx/date.h"

namespace {

constexpr const char* kName = "date";

constexpr const char* kUsage = "SUB ARGS...   read, check, print and compute with dates (SUB: see --help)";

constexpr const char* kHelp =
    "subcommands:\n"
    "  parse TEXT                 the internal date and kind of a date text\n"
    "  time TEXT                  an internal time (HH:MM[:SS[.hh]])\n"
    "  format DATE PATTERN        DATE printed with PATTERN (for example YYYY/DDD, DEFAULT)\n"
    "  current DATE               DATE printed in the format in force\n"
    "  info DATE                  day and month names, weekday, leap year\n"
    "  add-days|sub-days|add-workdays|add-years|sub-years DATE N\n"
    "  between TO FROM            days from FROM to TO (negative when TO comes first)\n"
    "  to-user UNIXTIME           local date and time of a Unix time\n"
    "  to-unix TIME DATE          Unix time of a local date and time\n"
    "  now                        today's date and the time of day\n"
    "\n"
    "DATE is an internal date such as 97338, an ISO date YYYY-MM-DD such as\n"
    "1997-12-04, or any text the service reads: the format in force (the logical\n"
    "QXI_DATEFMT, else MM/DD/YYYY) or a keyword (TODAY, USER/5, PERMANENT, ...).\n"
    "Numbers are decimal or 0x hexadecimal. Results show the internal date and its\n"
    "text. Two-digit years read as 1960 to 2059.";

// Internal date of 23 November 1987: each element of a pattern prints
// differently for it ("1987", "87", "11", "NOV", "23", "327"), so its text
// in a format shows that format's pattern.
constexpr int32_t kSampleDate = 87327;

// Stops at the first NUL or after 63 bytes, whichever comes first, and then drops trailing blanks.
std::string trimmed(const char* text) {
  std::string s(text, strnlen(text, 63));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Whether a text is an ISO calendar date, YYYY-MM-DD.
bool is_iso_date(std::string_view text) {
  // Only the shape is checked here: "1997-13-45" passes and is then refused by the ISO handle with
  // the calendar-date message.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// One open handle for the command's requests.
class Service {
 public:
  // The format is copied into format_ so the pointer given to RVSDATE_OPEN refers to storage this
  // object owns. req_.format is cleared afterwards, so later requests go out with no format unless
  // one is set again.
  explicit Service(const char* format = nullptr) {
    if (format) format_ = format;
    req_.format = format ? format_.data() : nullptr;
    // rc_ keeps the status of the open for opened(); the destructor closes only when the open left
    // slot_ non-null.
    rc_ = rvsdate(&slot_, &result_, RVSDATE_OPEN, &req_);
    req_.format = nullptr;
  }
  ~Service() {
    if (slot_) rvsdate(&slot_, &result_, RVSDATE_CLOSE, &req_);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  bool opened() const { return rc_ == QX_STS_SUCCESS; }
  // Every request reuses the same req_ and result_, so fields set for one request are still there
  // for the next; callers set what a request needs before each send.
  bool send(int32_t request) { return rvsdate(&slot_, &result_, request, &req_) == QX_STS_SUCCESS; }
  uint32_t error() const { return result_.error_number; }
  RVSDATE_REQUEST& req() { return req_; }

  // Reports the last failure, naming what it was about.
  int fail(std::string_view about = {}) {
    // The subject comes from the command line and is escaped; the service's own message text
    // follows it.
    std::string message = about.empty() ? "" : qxtool::escape_text(about) + ": ";
    return qxtool::failure(kName, message + result_.text);
  }

  void set_text(const char* text) {
    // The field is zero-filled first so a shorter text does not keep the tail of an earlier one; a
    // text longer than the field is cut to the field's size.
    std::memset(req_.from_date.text, 0, sizeof req_.from_date.text);
    std::memcpy(req_.from_date.text, text, strnlen(text, sizeof req_.from_date.text));
  }

  // The date in the handle's current format (or its keyword form).
  std::string text_of(int32_t date) {
    req_.from_date.date = date;
    send(RVSDATE_FORMAT_CURRENT);
    return trimmed(req_.to_date.text);
  }

  // The pattern of the handle's current format, read off its text for a
  // date whose elements all print differently.
  std::string pattern() {
    // Example: a format that prints the sample date as "11/23/1987" comes back as "MM/DD/YYYY".
    // "1987" is replaced before "87" because the shorter text lies inside the longer one, and only
    // the first occurrence of each printed element is replaced.
    std::string text = text_of(kSampleDate);
    static constexpr std::pair<std::string_view, std::string_view> kElements[] = {
        {"1987", "YYYY"}, {"327", "DDD"}, {"NOV", "MMM"}, {"87", "YY"}, {"23", "DD"}, {"11", "MM"}};
    for (const auto& [printed, element] : kElements) {
      size_t at = text.find(printed);
      if (at != std::string::npos) text.replace(at, printed.size(), element);
    }
    return text;
  }

 private:
  RVSDATE_HANDLE* slot_ = nullptr;
  RVSDATE_RESULT result_{};
  RVSDATE_REQUEST req_{};
  std::string format_;
  uint32_t rc_ = QX_STS_FAILURE;
};

// The dates people type: internal dates, ISO dates and the service's texts.
class DateReader {
 public:
  explicit DateReader(Service& service) : s_(service) {}

  // An internal date, typed as a number or as text; on failure the reason
  // is reported (exit status in `status`).
  bool read(const char* text, int32_t& date, int& status) {
    // A text that reads as a whole number within 32 bits, decimal or 0x hex, is taken as an
    // internal date; anything else, such as "1997-12-04" or "TODAY", goes to the service.
    if (auto number = qxtool::parse_number(text, INT32_MIN, INT32_MAX)) {
      date = static_cast<int32_t>(*number);
      return true;
    }
    int32_t kind;
    return read_text(text, date, kind, status);
  }

  // The internal date and kind of a date text.
  bool read_text(const char* text, int32_t& date, int32_t& kind, int& status) {
    // An ISO text is read by a second handle opened with YYYY-MM-DD, so it reads the same whatever
    // format is in force on the main handle.
    Service& reader = is_iso_date(text) ? iso() : s_;
    reader.set_text(text);
    if (reader.send(RVSDATE_TEXT_TO_DATE)) {
      date = reader.req().to_date.date;
      kind = reader.req().kind;
      return true;
    }
    // From the main handle the message also shows the pattern in force, read off the sample date
    // by pattern().
    if (&reader == &s_) {
      status = qxtool::failure(kName, qxtool::escape_text(text) + ": not a date in the format in force, " +
                                          s_.pattern() + " (logical QXI_DATEFMT), nor YYYY-MM-DD, a keyword " +
                                          "or an internal date");
    } else {
      status = qxtool::failure(kName, qxtool::escape_text(text) + ": not a calendar date (read as YYYY-MM-DD)");
    }
    return false;
  }

 private:
  Service& iso() {
    // The ISO handle is opened on first use only and lives as long as the reader.
    if (!iso_) iso_ = std::make_unique<Service>("YYYY-MM-DD");
    return *iso_;
  }

  Service& s_;
  std::unique_ptr<Service> iso_;
};

int print_date(Service& s, int32_t date) {
  std::printf("%" PRId32 " %s\n", date, s.text_of(date).c_str());
  return qxtool::kExitOk;
}

int arithmetic(Service& s, DateReader& dates, std::string_view sub, const char* date_text, const char* amount_text) {
  // N is parsed before the date, so a bad N is a usage error even when the date is bad too.
  auto amount = qxtool::parse_number(amount_text, INT32_MIN, INT32_MAX);
  if (!amount) {
    return qxtool::usage_error(kName, "N must be a whole number, not '" + qxtool::escape_text(amount_text) + "'");
  }
  int32_t date;
  int status;
  if (!dates.read(date_text, date, status)) return status;
  RVSDATE_REQUEST& q = s.req();
  int32_t request;
  // Adding requests take the date from to_date and subtracting ones from from_date. N goes into
  // both num_days and num_years, so one assignment serves either kind: "add-years 97338 2" sends
  // num_years 2.
  if (sub == "add-days" || sub == "add-workdays" || sub == "add-years") {
    q.to_date.date = date;
    request = sub == "add-days" ? RVSDATE_ADD_DAYS : sub == "add-workdays" ? RVSDATE_ADD_WORKDAYS : RVSDATE_ADD_YEARS;
  } else {
    q.from_date.date = date;
    request = sub == "sub-days" ? RVSDATE_SUB_DAYS : RVSDATE_SUB_YEARS;
  }
  q.num_days = static_cast<int32_t>(*amount);
  q.num_years = static_cast<int32_t>(*amount);
  if (!s.send(request)) return s.fail(std::string(date_text) + " " + amount_text);
  // The result goes through print_date, so the output is the internal date and its text in the
  // format in force.
  return print_date(s, q.new_date.date);
}

int info(Service& s, DateReader& dates, const char* date_text) {
  int32_t date;
  int status;
  if (!dates.read(date_text, date, status)) return status;
  s.req().from_date.date = date;
  if (!s.send(RVSDATE_DATE_INFO)) return s.fail(date_text);
  RVSDATE_INFO i;
  // The info record is copied with memcpy into a local RVSDATE_INFO rather than read through a
  // cast of the text buffer.
  std::memcpy(&i, s.req().to_date.text, sizeof i);
  // Each name field is fixed-width and may have no terminator, so it is bounded by its own size
  // before trimming.
  auto field = [](const char* p, size_t n) { return trimmed(std::string(p, n).c_str()); };
  // A day_type of 'E' prints as weekend and any other value as working day; a leap_year of '1'
  // prints yes and any other value no.
  std::printf("date %" PRId32 "\nform %s\nday %s (%s), day of week %c, %s\nleap year %s\nmonth %s (%s)\ndigits %s\n",
              i.date, field(i.form, sizeof i.form).c_str(), field(i.day_name, sizeof i.day_name).c_str(),
              field(i.day_abbrev, sizeof i.day_abbrev).c_str(), i.day_of_week,
              i.day_type == 'E' ? "weekend" : "working day", i.leap_year == '1' ? "yes" : "no",
              field(i.month_name, sizeof i.month_name).c_str(), field(i.month_abbrev, sizeof i.month_abbrev).c_str(),
              i.digits);
  return qxtool::kExitOk;
}

int between(Service& s, DateReader& dates, const char* to_text, const char* from_text) {
  int32_t to, from;
  int status;
  // If TO cannot be read, FROM is not tried, and `status` holds the failure of whichever read
  // failed.
  if (!dates.read(to_text, to, status) || !dates.read(from_text, from, status)) return status;
  RVSDATE_REQUEST& q = s.req();
  q.to_date.date = to;
  q.from_date.date = from;
  // The service refuses a negative count but leaves it in num_days.
  if (!s.send(RVSDATE_DAYS_BETWEEN) && s.error() != RVSDATE_ERR_NEGATIVE) {
    return s.fail(std::string(to_text) + " " + from_text);
  }
  // Per the help text the count is negative when TO comes first: TO 1997-12-01 and FROM 1997-12-04
  // print -3.
  std::printf("%" PRId32 "\n", q.num_days);
  return qxtool::kExitOk;
}

// to-unix: the library reads the date text in the format in force; an
// internal or ISO date is handed over in that format.
int to_unix(Service& s, DateReader& dates, const char* time_text, const char* date_text) {
  std::string user_text = date_text;
  // A whole number of any 64-bit size or an ISO text is turned into the main handle's text; any
  // other text reaches the library as typed, and a number outside 32 bits is then refused by the
  // reader.
  if (qxtool::parse_number(date_text) || is_iso_date(date_text)) {
    int32_t date;
    int status;
    if (!dates.read(date_text, date, status)) return status;
    user_text = s.text_of(date);
  }
  uint32_t t;
  // The library has written its reason on standard error.
  if (QxUsertoUnix(&t, time_text, user_text.c_str()) != 0) return qxtool::kExitFailure;
  std::printf("%" PRIu32 "\n", t);
  return qxtool::kExitOk;
}

// words[0] is the command's name, words[1] the subcommand, then its operands.
int run_words(const std::vector<const char*>& words) {
  // words always holds the name and a subcommand, because run refuses an empty operand list; argv
  // points into words, which must not grow while argv is in use.
  const char* const* argv = words.data();
  std::string_view sub = argv[1];
  int surplus_status = 0;
  // Exactly n operands after SUB; one too many is refused by name.
  auto need = [&](size_t n) {
    if (words.size() > n + 2) surplus_status = qxtool::unexpected_argument(kName, words[n + 2]);
    return words.size() == n + 2;
  };
  auto refuse = [&](std::string_view message) {
    return surplus_status ? surplus_status : qxtool::usage_error(kName, message);
  };

  // to-user is handled before any handle is opened, since it calls QxDateToUser directly.
  if (sub == "to-user") {
    if (!need(1)) return refuse("to-user needs UNIXTIME");
    // Read as a signed number limited to 0..UINT32_MAX, so a negative or over-large value is
    // refused instead of wrapping.
    auto t = qxtool::parse_number(argv[2], 0, UINT32_MAX);
    if (!t) {
      return qxtool::usage_error(kName, "UNIXTIME must be a whole number from 0 to 4294967295, not '" +
                                            qxtool::escape_text(argv[2]) + "'");
    }
    char time_text[12], date_text[12];
    if (QxDateToUser(static_cast<uint32_t>(*t), time_text, date_text) != 0) return qxtool::kExitFailure;
    std::printf("%s %s\n", trimmed(date_text).c_str(), time_text);
    return qxtool::kExitOk;
  }

  Service s;
  // Every other subcommand needs the open handle; with no subject, fail() shows just the service's
  // message for the open.
  if (!s.opened()) return s.fail();
  DateReader dates(s);
  RVSDATE_REQUEST& q = s.req();
  int32_t date;
  int status;
  if (sub == "to-unix") {
    if (!need(2)) return refuse("to-unix needs TIME DATE");
    return to_unix(s, dates, argv[2], argv[3]);
  }
  if (sub == "parse") {
    if (!need(1)) return refuse("parse needs TEXT");
    int32_t kind;
    if (!dates.read_text(argv[2], date, kind, status)) return status;
    std::printf("%" PRId32 " kind %" PRId32 " %s\n", date, kind, s.text_of(date).c_str());
    return qxtool::kExitOk;
  }
  if (sub == "time") {
    if (!need(1)) return refuse("time needs TEXT");
    s.set_text(argv[2]);
    if (!s.send(RVSDATE_TEXT_TO_TIME)) return s.fail(argv[2]);
    char text[12];
    QxIntTimeUser(q.time, text);
    std::printf("%" PRId32 " %s\n", q.time, text);
    return qxtool::kExitOk;
  }
  if (sub == "format") {
    if (!need(2)) return refuse("format needs DATE PATTERN");
    if (!dates.read(argv[2], date, status)) return status;
    std::string pattern = argv[3];
    q.from_date.date = date;
    // The request points at a local copy of the pattern, which stays alive until the send has
    // returned.
    q.format = pattern.data();
    if (!s.send(RVSDATE_FORMAT_DATE)) return s.fail(std::string(argv[2]) + " " + argv[3]);
    std::printf("%s\n", q.to_date.text);
    return qxtool::kExitOk;
  }
  if (sub == "current") {
    if (!need(1)) return refuse("current needs DATE");
    if (!dates.read(argv[2], date, status)) return status;
    q.from_date.date = date;
    if (!s.send(RVSDATE_FORMAT_CURRENT)) return s.fail(argv[2]);
    std::printf("%s\n", q.to_date.text);
    return qxtool::kExitOk;
  }
  if (sub == "info") {
    if (!need(1)) return refuse("info needs DATE");
    return info(s, dates, argv[2]);
  }
  if (sub == "add-days" || sub == "sub-days" || sub == "add-workdays" || sub == "add-years" || sub == "sub-years") {
    if (!need(2)) return refuse("arithmetic needs DATE N");
    return arithmetic(s, dates, sub, argv[2], argv[3]);
  }
  if (sub == "between") {
    if (!need(2)) return refuse("between needs TO FROM");
    return between(s, dates, argv[2], argv[3]);
  }
  if (sub == "now") {
    if (!need(0)) return refuse("now takes no arguments");
    s.send(RVSDATE_NOW);
    // Today's date and time are taken from the request before text_of sends another request
    // through the same area.
    int32_t today = q.to_date.date, time = q.time;
    char text[12];
    QxIntTimeUser(time, text);
    std::printf("%" PRId32 " %" PRId32 " %s %s\n", today, time, s.text_of(today).c_str(), text);
    return qxtool::kExitOk;
  }
  return qxtool::usage_error(kName, "unknown subcommand");
}

int run(int argc, char** argv) {
  // No options: a negative N or date stays an operand; "--" is dropped.
  qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 1);
  if (args.error) return qxtool::usage_error(kName, *args.error);
  if (args.operands.empty()) return qxtool::usage_error(kName, "missing subcommand");
  // The operands are rebuilt behind the command name, giving run_words the layout it indexes by
  // position: name, subcommand, then the subcommand's operands.
  std::vector<const char*> words{argv[0]};
  words.insert(words.end(), args.operands.begin(), args.operands.end());
  return run_words(words);
}

}  // namespace

QX_COMMAND("date", kUsage, run, kHelp);
