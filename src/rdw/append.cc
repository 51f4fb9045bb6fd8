// appendRDW: the target is opened for reading (to learn its fields), then its
// stream is reopened for append. Whatever goes wrong after that, the target
// is cut back to the length it had, so a failed append never leaves a broken
// record behind the records that were already there.
#include "rdw/append.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "rdw/handle.h"

namespace qx::rdw {
namespace {

struct HandleCloser {
  RDW_HANDLE* h = nullptr;
  ~HandleCloser() { close_handle(h); }
};

off_t file_size(std::FILE* f) noexcept {
  struct stat st;
  return fstat(fileno(f), &st) == 0 ? st.st_size : -1;
}

// Drops output still in the stream's buffer and cuts the file back.
void roll_back(std::FILE* f, off_t length) noexcept {
  __fpurge(f);
  if (ftruncate(fileno(f), length) != 0) {
    std::printf("appendRDW:error %d restoring the former length of the target\n", errno);
  }
}

}  // namespace

int append_file(const char* target, const char* source, int max_fields, int max_len) noexcept {
  HandleCloser t{open_read_path(target, max_fields, max_len)};
  if (!t.h) {
    std::printf("appendRDW:error %d opening file %s\n", errno, target ? target : "");
    return 1;
  }
  // Records appended behind an unreadable or missing descriptor could never
  // be read back; leave such a target alone.
  if (t.h->nFields <= 0) {
    std::printf("appendRDW:file %s has no usable descriptor record\n", target);
    return 1;
  }
  HandleCloser s{open_read_path(source, max_fields, max_len)};
  if (!s.h) {
    std::printf("appendRDW:error %d opening file %s\n", errno, source ? source : "");
    return 2;
  }
  if (s.h->nFields < 0) {
    std::printf("appendRDW:file %s has no usable descriptor record\n", source);
    return 2;
  }
  // Only what the source holds now is copied, so appending a file to itself
  // ends instead of reading back its own output.
  const off_t source_end = file_size(s.h->stream);

  t.h->stream = std::freopen(target, "ab+", t.h->stream);
  if (!t.h->stream) {
    std::printf("appendRDW:error %d reopening file %s for append\n", errno, target);
    return 3;
  }
  const off_t target_end = file_size(t.h->stream);
  if (target_end < 0 || source_end < 0) {
    std::printf("appendRDW:error %d reopening file %s for append\n", errno, target);
    return 3;
  }

  for (;;) {
    off_t at = ftello(s.h->stream);
    if (at < 0 || at >= source_end) break;
    int r = read_next(s.h);
    if (r == -1) break;
    if (r != 0) {
      std::printf("appendRDW:readRDW error %d.\n", r);
      roll_back(t.h->stream, target_end);
      return 6;
    }
    int p = put_values(t.h, s.h->values, PairCursor());
    if (p != 0) {
      std::printf("appendRDW:putRDWlist error %d.\n", p);
      roll_back(t.h->stream, target_end);
      return 4;
    }
    if (write_values(t.h) != 0) {
      std::printf("appendRDW:writeRDW error.\n");
      roll_back(t.h->stream, target_end);
      return 5;
    }
  }
  // Buffered records reach the file only here; a failure now is a write fault too.
  if (std::fflush(t.h->stream) != 0) {
    std::printf("appendRDW:writeRDW error.\n");
    roll_back(t.h->stream, target_end);
    return 5;
  }
  return 0;
}

}  // namespace qx::rdw
