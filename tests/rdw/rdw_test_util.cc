/*
 * Builds record-file bytes for the tests and supplies stdio streams whose reads or writes fail on
 * demand, plus a recorder for the library's reports. A record is a two-byte little-endian leading
 * length, then for each field a two-byte length and its bytes (an empty field as one zero byte),
 * then a trailing length; record() computes the length both ends carry, while record_with() lets a
 * test set them apart. The fault streams are built on fopencookie, and each close function frees
 * its cookie. ReportRecorder points a file-wide pointer at its vector and installs sink, so
 * reports are kept only while a recorder is alive and only the newest recorder collects.
 */
#include "rdw_test_util.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qx/rdw.h"
#include "rdw/report.h"

namespace rdwtest {
namespace {

std::vector<Report>* g_active = nullptr;

// Only the first insert of these codes is kept as a string; every other insert is stored as an
// integer.
bool takes_string(uint32_t code, int index) {
  switch (code) {
    case QX_RDW_UNKNOWN_NAME:
    case QX_DDC_NO_ROOT:
      return index == 0;
    case QX_RDW_DSC_READ:
    case QX_RDW_DSC_MANY:
    case QX_RDW_DSC_LONG:
      return index == 0;
    default:
      return false;
  }
}

void sink(int, const char* source, uint32_t code, uint32_t flags, const intptr_t* inserts, int count) {
  if (!g_active) return;
  // errno is taken as the report arrives, before anything here can change it.
  Report r{code, flags, source ? source : "", {}, {}, errno};
  for (int i = 0; i < count; ++i) {
    if (takes_string(code, i)) {
      r.strings.emplace_back(reinterpret_cast<const char*>(inserts[i]));
    } else {
      r.ints.push_back(inserts[i]);
    }
  }
  g_active->push_back(std::move(r));
}

struct Limited {
  size_t limit;
  std::string* sink;
};

ssize_t limited_write(void* cookie, const char* buf, size_t size) {
  auto* l = static_cast<Limited*>(cookie);
  // Room is what is left below the limit: with a limit of 5, 3 bytes held and 4 offered, 2 are
  // kept and 2 returned.
  size_t room = l->sink->size() < l->limit ? l->limit - l->sink->size() : 0;
  size_t n = size < room ? size : room;
  l->sink->append(buf, n);
  // Only a write that takes nothing fails, with ENOSPC; a partial write returns its short count.
  if (n == 0 && size > 0) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(n);
}

int limited_close(void* cookie) {
  delete static_cast<Limited*>(cookie);
  return 0;
}

// Hands out its bytes, then fails every read with its error.
struct Failing {
  std::string bytes;
  size_t at;
  int error;
};

ssize_t failing_read(void* cookie, char* buf, size_t size) {
  auto* f = static_cast<Failing*>(cookie);
  // Once its bytes are spent the stream fails instead of returning 0, so the reader never sees an
  // end of file.
  if (f->at == f->bytes.size()) {
    errno = f->error;
    return -1;
  }
  size_t n = std::min(size, f->bytes.size() - f->at);
  std::memcpy(buf, f->bytes.data() + f->at, n);
  f->at += n;
  return static_cast<ssize_t>(n);
}

int failing_close(void* cookie) {
  delete static_cast<Failing*>(cookie);
  return 0;
}

}  // namespace

FILE* failing_read_stream(const std::string& bytes, int error) {
  cookie_io_functions_t io{};
  io.read = failing_read;
  io.close = failing_close;
  return fopencookie(new Failing{bytes, 0, error}, "r", io);
}

std::string le16(int v) {
  std::string s(2, '\0');
  s[0] = static_cast<char>(v & 0xFF);
  s[1] = static_cast<char>((v >> 8) & 0xFF);
  return s;
}

std::string record_with(const std::vector<std::string>& fields, int leading, int trailing) {
  std::string out = le16(leading);
  for (const auto& f : fields) {
    std::string bytes = f.empty() ? std::string(1, '\0') : f;
    out += le16(static_cast<int>(bytes.size())) + bytes;
  }
  return out + le16(trailing);
}

std::string record(const std::vector<std::string>& fields) {
  int len = 2;
  // For {"A", "", "xyz"} this gives 2 + 3 + 3 + 5 = 13.
  for (const auto& f : fields) len += 2 + static_cast<int>(f.empty() ? 1 : f.size());
  return record_with(fields, len, len);
}

FILE* read_stream(const std::string& bytes) {
  FILE* f = std::tmpfile();
  if (!f) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

FILE* limited_stream(size_t limit, std::string* sink) {
  cookie_io_functions_t io{};
  io.write = limited_write;
  io.close = limited_close;
  FILE* f = fopencookie(new Limited{limit, sink}, "w", io);
  // Unbuffered, so each write reaches limited_write at once.
  if (f) setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

ReportRecorder::ReportRecorder() {
  g_active = &reports_;
  qx::rdw::set_report_sink(sink);
}

ReportRecorder::~ReportRecorder() {
  qx::rdw::set_report_sink(nullptr);
  g_active = nullptr;
}

std::vector<uint32_t> ReportRecorder::codes() const {
  std::vector<uint32_t> out;
  for (const auto& r : reports_) out.push_back(r.code);
  return out;
}

std::vector<char*> cstrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  // The pointers point into the strings and stay valid only while those strings live and are not
  // resized.
  for (auto& s : strings) out.push_back(s.data());
  return out;
}

}  // namespace rdwtest
