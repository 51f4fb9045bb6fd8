// Record framing: L, then (length, bytes) per field, then L again; all length
// words signed 16-bit little-endian. Streams are locked once per record and
// then used with the unlocked calls, which keeps the per-field cost close to
// a memcpy.
#include "rdw/record_io.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qx/rdw.h"
#include "rdw/report.h"

namespace qx::rdw {
namespace {

class StreamLock {
 public:
  explicit StreamLock(std::FILE* f) noexcept : f_(f) { flockfile(f_); }
  ~StreamLock() { funlockfile(f_); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  std::FILE* f_;
};

// Bytes of a 16-bit word actually read (0, 1 or 2). Words and short fields
// come straight from the stream's buffer with getc_unlocked, which is far
// cheaper per call than fread for two bytes.
size_t read_word(std::FILE* f, int& value) noexcept {
  int lo = getc_unlocked(f);
  if (lo == EOF) return 0;
  int hi = getc_unlocked(f);
  if (hi == EOF) return 1;
  value = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  return 2;
}

size_t read_bytes(std::FILE* f, char* out, size_t n) noexcept {
  if (n > 32) return fread_unlocked(out, 1, n, f);
  for (size_t i = 0; i < n; ++i) {
    int c = getc_unlocked(f);
    if (c == EOF) return i;
    out[i] = static_cast<char>(c);
  }
  return n;
}

// Unbuffered glibc streams may claim a whole count for a failed write, so
// the stream's error flag counts as well.
bool write_bytes(std::FILE* f, const void* p, size_t n) noexcept {
  return fwrite_unlocked(p, 1, n, f) == n && !ferror_unlocked(f);
}

bool write_word(std::FILE* f, int value) noexcept {
  return putc_unlocked(value & 0xFF, f) != EOF && putc_unlocked((value >> 8) & 0xFF, f) != EOF &&
         !ferror_unlocked(f);
}

// After a short read: whether the system failed the read rather than the
// file ending. getc gives EOF for both; only the end-of-file flag tells them
// apart (the error flag may be left over from an earlier call).
bool read_failed(std::FILE* f) noexcept { return !feof_unlocked(f); }

void fault(int line, uint32_t code, std::initializer_list<intptr_t> inserts = {}) noexcept {
  report(line, kRecordSource, code, kQuietFlags, inserts);
}

// A fault found by a short read: a read error carries the system's error text.
void short_read(std::FILE* f, int line, uint32_t code, std::initializer_list<intptr_t> inserts = {}) noexcept {
  report(line, kRecordSource, code, read_failed(f) ? kQuietErrnoFlags : kQuietFlags, inserts);
}

}  // namespace

DescriptorResult read_descriptor(std::FILE* stream, char** names, int max,
                                 int max_name_len) noexcept {
  auto refuse = [](DescriptorFault why) { return DescriptorResult{-1, why}; };
  if (!stream || !names || max < 0 || max_name_len < 0) return refuse(DescriptorFault::kCut);
  StreamLock lock(stream);
  auto cut = [&] { return refuse(read_failed(stream) ? DescriptorFault::kReadError : DescriptorFault::kCut); };
  int record_len = 0;
  size_t got = read_word(stream, record_len);
  if (got == 0 && !read_failed(stream)) return {};
  if (got != 2) return cut();

  int count = 0;
  long consumed = 0;  // bytes of the record read after the leading length
  for (;;) {
    int word = 0;
    if (read_word(stream, word) != 2) return cut();
    if (word == record_len && consumed + 2 == record_len) return {count, DescriptorFault::kNone};
    if (count == max) return refuse(DescriptorFault::kTooMany);
    // A name must leave room for its own length word and the trailing length.
    if (word < 0 || consumed + 2 + word + 2 > record_len) {
      return refuse(DescriptorFault::kInconsistent);
    }
    if (word > max_name_len) return refuse(DescriptorFault::kTooLong);
    char* name = names[count];
    if (!name) return refuse(DescriptorFault::kCut);
    if (read_bytes(stream, name, static_cast<size_t>(word)) != static_cast<size_t>(word)) return cut();
    name[word] = '\0';
    consumed += 2 + word;
    ++count;
  }
}

int read_data(std::FILE* stream, char** values, int count, int max_len) noexcept {
  if (!stream || count < 0 || (count > 0 && !values)) return 1;
  StreamLock lock(stream);
  int record_len = 0;
  size_t got = read_word(stream, record_len);
  // Only the file's end ends the records; a failing read is a fault.
  if (got == 0 && !read_failed(stream)) return -1;
  if (got != 2) {
    short_read(stream, __LINE__, QX_RDW_FLDLEN_READ);
    return 1;
  }
  long fields_len = 0;
  for (int i = 0; i < count; ++i) {
    int len = 0;
    if (read_word(stream, len) != 2) {
      short_read(stream, __LINE__, QX_RDW_FLDLEN_READ);
      return 1;
    }
    if (len < 0 || len + 1 > max_len) {
      fault(__LINE__, QX_RDW_FLDLEN_RANGE);
      return 1;
    }
    char* value = values[i];
    size_t read = read_bytes(stream, value, static_cast<size_t>(len));
    if (read != static_cast<size_t>(len)) {
      const int saved = errno;  // for the error text of the second message
      fault(__LINE__, QX_RDW_FLD_SHORT, {len});
      errno = saved;
      short_read(stream, __LINE__, QX_RDW_FLD_SHORT_GOT, {static_cast<intptr_t>(read)});
      return 1;
    }
    value[len] = '\0';
    fields_len += 2 + len;
  }
  int trailing = 0;
  if (read_word(stream, trailing) != 2) {
    short_read(stream, __LINE__, QX_RDW_TRAIL_READ);
    return 1;
  }
  if (trailing != record_len) {
    fault(__LINE__, QX_RDW_TRAIL_DIFF, {record_len});
    fault(__LINE__, QX_RDW_TRAIL_DIFF_GOT, {trailing});
    return 1;
  }
  if (fields_len + 2 != record_len) {
    fault(__LINE__, QX_RDW_REC_SUM, {static_cast<intptr_t>(fields_len + 2), record_len});
    return 1;
  }
  return 0;
}

int write_record(std::FILE* stream, const char* const* strings, int count) noexcept {
  if (!stream || count < 0 || (count > 0 && !strings)) return 1;
  // Lengths once, for L and for the fields; small records stay on the stack.
  size_t small[32];
  std::vector<size_t> large;
  size_t* lens = small;
  if (count > 32) {
    try {
      large.resize(static_cast<size_t>(count));
    } catch (...) {
      return 1;
    }
    lens = large.data();
  }
  size_t total = 2;
  for (int i = 0; i < count; ++i) {
    const char* s = strings[i];
    size_t n = s ? std::strlen(s) : 0;
    lens[i] = n ? n : 1;
    total += 2 + (lens[i] <= QX_RDW_MAX_LENGTH ? lens[i] : QX_RDW_MAX_LENGTH + 1);
    if (total > QX_RDW_MAX_LENGTH) {
      // In 16 bits this record would be framed with a wrong length.
      fault(__LINE__, QX_RDW_REC_LONG, {static_cast<intptr_t>(total)});
      return 1;
    }
  }
  const int record_len = static_cast<int>(total);
  StreamLock lock(stream);
  if (!write_word(stream, record_len)) {
    fault(__LINE__, QX_RDW_LEAD_WRITE);
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    if (!write_word(stream, static_cast<int>(lens[i]))) {
      fault(__LINE__, QX_RDW_FLDLEN_WRITE);
      return 1;
    }
    // An empty string is stored as its terminating 0.
    const char* bytes = strings[i] ? strings[i] : "";
    if (!write_bytes(stream, bytes, lens[i])) {
      fault(__LINE__, QX_RDW_FLD_WRITE);
      return 1;
    }
  }
  if (!write_word(stream, record_len)) {
    fault(__LINE__, QX_RDW_TRAIL_WRITE);
    return 1;
  }
  return 0;
}

}  // namespace qx::rdw
