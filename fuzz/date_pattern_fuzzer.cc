// The pattern parser through OPEN, SET_FORMAT, CHECK_FORMAT and FORMAT_DATE
// with arbitrary pattern text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "date/formatter.h"
#include "date/pattern_parser.h"
#include "qx/date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A null data pointer with size 0 becomes an empty pattern. The pattern may hold any bytes,
  // including NULs.
  std::string pattern(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const uint8_t*>("")), size);
  // copy is refreshed from pattern before each call that takes copy.data(), so every call starts
  // from the original text whatever an earlier call left in the buffer.
  std::string copy = pattern;

  // Printing a parsed pattern element by element agrees with its template.
  copy = pattern;
  qx::date::FormatEntry fast{};
  if (qx::date::parse_pattern(copy.data(), fast)) {
    // plain is the same parsed entry with kFlagParsed cleared. Each date, including -1 and
    // INT32_MAX, must print identically both ways into a 12-byte buffer.
    qx::date::FormatEntry plain = fast;
    plain.flags &= ~qx::date::kFlagParsed;
    for (int32_t date : {1, 5001, 97338, 100060, 105001, 199365, 97000, 97366, -1, 2147483647}) {
      char a[12], b[12];
      qx::date::print_date(fast, date, a);
      qx::date::print_date(plain, date, b);
      if (std::strcmp(a, b) != 0) std::abort();
    }
  }

  RVSDATE_HANDLE* slot = nullptr;
  RVSDATE_RESULT result{};
  RVSDATE_REQUEST req{};
  req.format = copy.data();
  // OPEN may succeed or return QX_STS_RECOVER. Any other status, or a handle that is still null,
  // aborts.
  uint32_t rc = rvsdate(&slot, &result, RVSDATE_OPEN, &req);
  if (rc != QX_STS_SUCCESS && rc != QX_STS_RECOVER) std::abort();
  if (!slot) std::abort();

  copy = pattern;
  req.format = copy.data();
  bool checked = rvsdate(&slot, &result, RVSDATE_CHECK_FORMAT, &req) == QX_STS_SUCCESS;
  copy = pattern;
  req.format = copy.data();
  bool set = rvsdate(&slot, &result, RVSDATE_SET_FORMAT, &req) == QX_STS_SUCCESS;
  if (set && !checked) std::abort();  // what SET_FORMAT takes, CHECK_FORMAT accepts

  for (int32_t date : {1, 97338, 100060, 199365, 97000, 97366, 9988005, 0}) {
    copy = pattern;
    req.format = copy.data();
    req.from_date.date = date;
    // Whether FORMAT_DATE succeeds or fails decides the check: success must leave exactly 11
    // characters, and failure must leave "**INVALID**".
    if (rvsdate(&slot, &result, RVSDATE_FORMAT_DATE, &req) == QX_STS_SUCCESS) {
      if (std::strlen(req.to_date.text) != 11) std::abort();
    } else if (std::strcmp(req.to_date.text, "**INVALID**") != 0) {
      std::abort();
    }
    // FORMAT_CURRENT is only checked when it succeeds, and then it too must give 11 characters.
    if (rvsdate(&slot, &result, RVSDATE_FORMAT_CURRENT, &req) == QX_STS_SUCCESS &&
        std::strlen(req.to_date.text) != 11) {
      std::abort();
    }
  }
  // The handle is closed for every input, so handles do not build up over the run. The status is
  // not checked.
  rvsdate(&slot, &result, RVSDATE_CLOSE, &req);
  return 0;
}
