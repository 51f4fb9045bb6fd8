#include "rdw/positional.h"

#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "qx/rdw.h"

namespace qx::rdw {
namespace {

bool read_word(std::FILE* f, int& value) noexcept {
  int lo = getc_unlocked(f);
  if (lo == EOF) return false;
  int hi = getc_unlocked(f);
  if (hi == EOF) return false;
  value = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  return true;
}

// Unbuffered glibc streams may claim a whole count for a failed write, so
// the stream's error flag counts as well.
bool write_bytes(std::FILE* f, const void* p, size_t n) noexcept {
  return fwrite_unlocked(p, 1, n, f) == n && !ferror_unlocked(f);
}

bool write_word(std::FILE* f, int value) noexcept {
  unsigned char b[2];
  store_le16(b, static_cast<uint16_t>(value));
  return write_bytes(f, b, 2);
}

int read_locked(std::FILE* f, char* const* buffers, int count) noexcept {
  int record_len = 0;
  if (!read_word(f, record_len)) return QX_REC_EOF;
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    int len = 0;
    if (!read_word(f, len)) return QX_REC_EOF;
    // The buffers' sizes are unknown here: never store a field that is
    // negative or longer than what is left of its record, so a caller that
    // sized its buffers for its records is safe from a lying length word.
    if (len < 0 || sum + 2 + len + 2 > record_len) return QX_REC_SUM;
    char* buffer = buffers[i];
    if (len > 0) {
      size_t got = fread_unlocked(buffer, 1, static_cast<size_t>(len), f);
      if (got == 0) return QX_REC_EOF;
      if (got < static_cast<size_t>(len)) {
        buffer[got] = '\0';
        return QX_REC_SHORT;
      }
    }
    buffer[len] = '\0';
    sum += len + 2;
  }
  int trailing = 0;
  if (!read_word(f, trailing)) return QX_REC_EOF;
  if (trailing != record_len) return QX_REC_TRAILER;
  if (sum + 2 != record_len) return QX_REC_SUM;
  return 0;
}

}  // namespace

int read_positional(std::FILE* stream, char* const* buffers, int count) noexcept {
  if (!stream) return QX_REC_EOF;
  flockfile(stream);
  int rc = read_locked(stream, buffers, count);
  funlockfile(stream);
  return rc;
}

int write_positional(std::FILE* stream, const char* const* strings, int count) noexcept {
  if (!stream || count < 0 || count > kMaxPositional) return QX_REC_WRITE;
  size_t lens[kMaxPositional];
  size_t total = 2;
  for (int i = 0; i < count; ++i) {
    size_t n = strings[i] ? std::strlen(strings[i]) : 0;
    lens[i] = n ? n : 1;
    total += 2 + (lens[i] <= QX_RDW_MAX_LENGTH ? lens[i] : QX_RDW_MAX_LENGTH + 1);
    // In 16 bits a longer record would be framed with a wrong length.
    if (total > QX_RDW_MAX_LENGTH) return QX_REC_WRITE;
  }
  int rc = 0;
  flockfile(stream);
  if (!write_word(stream, static_cast<int>(total))) rc = QX_REC_WRITE;
  for (int i = 0; i < count && rc == 0; ++i) {
    const char* bytes = strings[i] ? strings[i] : "";
    if (!write_word(stream, static_cast<int>(lens[i])) ||
        !write_bytes(stream, bytes, lens[i])) {
      rc = QX_REC_WRITE;
    }
  }
  if (rc == 0 && !write_word(stream, static_cast<int>(total))) rc = QX_REC_WRITE;
  funlockfile(stream);
  return rc;
}

}  // namespace qx::rdw
