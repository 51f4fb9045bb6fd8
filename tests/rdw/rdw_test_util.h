// Fixtures of the record-file tests: records built byte by byte, streams over
// memory or failing after N bytes, and a recorder of reported messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace rdwtest {

// A stream closed when it goes out of scope.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string le16(int v);
// Framing of `fields` (empty string stored as one 0 byte).
std::string record(const std::vector<std::string>& fields);
// A record whose leading and trailing lengths are given explicitly.
std::string record_with(const std::vector<std::string>& fields, int leading, int trailing);

// A read stream (a temporary file) holding `bytes`; closed by the caller.
FILE* read_stream(const std::string& bytes);

// A write stream that accepts `limit` bytes and fails every write after
// them; unbuffered, so the failure shows at the call that crosses the limit.
// What was accepted lands in `sink`.
FILE* limited_stream(size_t limit, std::string* sink);

// A read stream that yields `bytes` and then fails every read with `error`
// (a disk error, a file removed under a network mount).
FILE* failing_read_stream(const std::string& bytes, int error);

struct Report {
  uint32_t code;
  uint32_t flags;
  std::string source;
  std::vector<intptr_t> ints;          // inserts as integers
  std::vector<std::string> strings;    // inserts read as strings when the code says so
  int error = 0;                       // errno when reported (its text goes with QX_MSGF_ERRNO)
};

// Collects every report of the family while alive. Inserts of codes whose
// texts take a string (names, paths) are copied as strings.
class ReportRecorder {
 public:
  ReportRecorder();
  ~ReportRecorder();
  const std::vector<Report>& reports() const { return reports_; }
  std::vector<uint32_t> codes() const;
  void clear() { reports_.clear(); }

 private:
  std::vector<Report> reports_;
};

std::vector<char*> cstrings(std::vector<std::string>& strings);

}  // namespace rdwtest
