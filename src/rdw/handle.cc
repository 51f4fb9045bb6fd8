/*
 * Manages RDW_HANDLE, which holds the field names and current values of one open record file.
 * Opening for reading fills the name buffers from the descriptor record, while opening for writing
 * writes the given names as the first record. Both name and value sets are maxFields buffers of
 * maxLen + 1 bytes. The value set is allocated lazily by ensure_values on the first read_next or
 * put_values call. get_values and put_values match names through find_field and report any unknown
 * ones. close_handle frees both sets and the handle and closes the stream.
 */
#include "rdw/handle.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/bounded.h"
#include "rdw/record_io.h"
#include "rdw/report.h"

namespace qx::rdw {
namespace {

// maxFields buffers of maxLen + 1 zero bytes, carved from one block so that
// opening and closing cost two allocations whatever the capacity.
char** allocate_buffers(int count, int max_len) noexcept {
  size_t n = static_cast<size_t>(count);
  size_t each = static_cast<size_t>(max_len) + 1;
  // At least one slot is allocated, so a count of 0 still gives a non-null array. new_handle reads
  // null as out of memory.
  char** array = static_cast<char**>(std::calloc(n ? n : 1, sizeof(char*)));
  if (!array) return nullptr;
  if (n == 0) return array;
  // Guards n * each from overflowing size_t before the block is allocated.
  if (each > SIZE_MAX / n) {
    std::free(array);
    return nullptr;
  }
  char* block = static_cast<char*>(std::calloc(n, each));
  if (!block) {
    std::free(array);
    return nullptr;
  }
  // With count 3 and max_len 4, each is 5 and the buffers start at offsets 0, 5 and 10, all
  // zero-filled.
  for (size_t i = 0; i < n; ++i) array[i] = block + i * each;
  return array;
}

void free_buffers(char** array, int count) noexcept {
  if (!array) return;
  // array[0] is the start of the one block. It exists only when count > 0, so the count passed
  // here must equal the count used for allocation.
  if (count > 0) std::free(array[0]);
  std::free(array);
}

RDW_HANDLE* new_handle(int max_fields, int max_len) noexcept {
  // INT32_MAX is refused because the buffer size, maxLen + 1, would not fit in 32 bits.
  if (max_fields < 0 || max_len < 0 || max_len == INT32_MAX) {
    errno = EINVAL;
    return nullptr;
  }
  // calloc leaves values, stream and nFields zeroed, so close_handle can run at any later failure
  // point.
  auto* h = static_cast<RDW_HANDLE*>(std::calloc(1, sizeof(RDW_HANDLE)));
  if (!h) return nullptr;
  h->maxFields = max_fields;
  h->maxLen = max_len;
  h->names = allocate_buffers(max_fields, max_len);
  if (!h->names) {
    std::free(h);
    errno = ENOMEM;
    return nullptr;
  }
  return h;
}

bool ensure_values(RDW_HANDLE* h) noexcept {
  if (!h->values) h->values = allocate_buffers(h->maxFields, h->maxLen);
  return h->values != nullptr;
}

// Index of the first of the nFields names equal to `name`, or -1.
int find_field(const RDW_HANDLE* h, const char* name) noexcept {
  // Only the first nFields names are searched; with duplicate names the first one wins.
  for (int i = 0; i < h->nFields; ++i) {
    if (std::strcmp(h->names[i], name) == 0) return i;
  }
  return -1;
}

void store(const RDW_HANDLE* h, int index, const char* value) noexcept {
  size_t cap = static_cast<size_t>(h->maxLen);
  // At most maxLen bytes of the value are passed on. With maxLen 4, "abcdef" is stored as "abcd".
  copy_text(h->values[index], cap + 1, std::string_view(value, strnlen(value, cap)));
}

void report_unknown(int line, const char* name) noexcept {
  report(line, kNamedSource, QX_RDW_UNKNOWN_NAME, kQuietFlags, {reinterpret_cast<intptr_t>(name)});
}

}  // namespace

RDW_HANDLE* open_read(std::FILE* stream, const char* path, int max_fields, int max_len) noexcept {
  if (!stream) return nullptr;
  RDW_HANDLE* h = new_handle(max_fields, max_len);
  if (!h) {
    // errno is saved across fclose so the caller sees the error from new_handle.
    int saved = errno;
    std::fclose(stream);
    errno = saved;
    return nullptr;
  }
  h->stream = stream;
  DescriptorResult d = read_descriptor(stream, h->names, max_fields, max_len);
  // On any descriptor fault the count is -1. The handle is still returned, but read_next and
  // write_values then return 1.
  h->nFields = d.count;
  const auto where = reinterpret_cast<intptr_t>(path ? path : "");
  switch (d.fault) {
    case DescriptorFault::kNone: break;
    case DescriptorFault::kCut:
    case DescriptorFault::kInconsistent:
      report(__LINE__, kNamedSource, QX_RDW_DSC_READ, kQuietFlags, {where});
      break;
    case DescriptorFault::kReadError:
      report(__LINE__, kNamedSource, QX_RDW_DSC_READ, kQuietErrnoFlags, {where});
      break;
    case DescriptorFault::kTooMany:
      report(__LINE__, kNamedSource, QX_RDW_DSC_MANY, kQuietFlags, {where, max_fields});
      break;
    case DescriptorFault::kTooLong:
      report(__LINE__, kNamedSource, QX_RDW_DSC_LONG, kQuietFlags, {where, max_len});
      break;
  }
  return h;
}

RDW_HANDLE* open_read_path(const char* path, int max_fields, int max_len) noexcept {
  // Checked before fopen, so bad arguments never open the file.
  if (!path || max_fields < 0 || max_len < 0) {
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* stream = std::fopen(path, "rb");
  if (!stream) return nullptr;
  // fopen opens a directory too; its reads would then fail on every call.
  struct stat st;
  if (fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(stream);
    errno = EISDIR;
    return nullptr;
  }
  return open_read(stream, path, max_fields, max_len);
}

RDW_HANDLE* open_write(const char* path, int count, int max_len, char** names) noexcept {
  if (!path) {
    errno = EINVAL;
    return nullptr;
  }
  // Everything that can fail is settled before the file is truncated.
  RDW_HANDLE* h = new_handle(count, max_len);
  if (!h) return nullptr;
  h->nFields = count;
  h->stream = std::fopen(path, "wb");
  if (!h->stream) {
    int saved = errno;
    close_handle(h);
    errno = saved;
    return nullptr;
  }
  for (int i = 0; i < count && names; ++i) {
    // A null name leaves its buffer empty, since the buffers are zero-filled.
    if (!names[i]) continue;
    copy_text(h->names[i], static_cast<size_t>(max_len) + 1,
              std::string_view(names[i], strnlen(names[i], static_cast<size_t>(max_len))));
  }
  // The names form the descriptor record, which is written before any value record.
  write_record(h->stream, h->names, count);
  return h;
}

int read_next(RDW_HANDLE* h) noexcept {
  if (!h || h->nFields < 0 || !h->stream) return 1;
  if (!ensure_values(h)) return 1;
  return read_data(h->stream, h->values, h->nFields, h->maxLen);
}

int get_values(RDW_HANDLE* h, PairCursor pairs) noexcept {
  // Before the first read or put there are no values, and the result is -1.
  if (!h || !h->values) return -1;
  const char* name = nullptr;
  char* destination = nullptr;
  while (pairs.next(name, destination)) {
    // A null destination stops the walk with -1; pairs already copied stay copied.
    if (!destination) return -1;
    int i = find_field(h, name);
    if (i < 0) {
      report_unknown(__LINE__, name);
      continue;
    }
    const char* value = h->values[i];
    // Copies at most maxLen bytes plus a terminator, so each destination needs maxLen + 1 bytes.
    size_t n = strnlen(value, static_cast<size_t>(h->maxLen));
    std::memmove(destination, value, n);
    destination[n] = '\0';
  }
  return 0;
}

int put_values(RDW_HANDLE* h, char** positional, PairCursor pairs) noexcept {
  if (!h || !ensure_values(h)) return -1;
  if (positional) {
    // Positional values are stored first, so named pairs that follow override them. Null entries
    // become empty strings.
    for (int i = 0; i < h->nFields; ++i) store(h, i, positional[i] ? positional[i] : "");
  }
  const char* name = nullptr;
  char* value = nullptr;
  while (pairs.next(name, value)) {
    if (!value) return -1;
    int i = find_field(h, name);
    if (i < 0) {
      report_unknown(__LINE__, name);
      continue;
    }
    store(h, i, value);
  }
  return 0;
}

void clear_values(RDW_HANDLE* h) noexcept {
  if (!h || !h->values) return;
  // All maxFields buffers are cleared, not only the first nFields.
  for (int i = 0; i < h->maxFields; ++i) h->values[i][0] = '\0';
}

int write_values(RDW_HANDLE* h) noexcept {
  if (!h || h->nFields < 0 || !h->values || !h->stream) return 1;
  return write_record(h->stream, h->values, h->nFields);
}

int close_handle(RDW_HANDLE* h) noexcept {
  if (!h) return -1;
  free_buffers(h->names, h->maxFields);
  free_buffers(h->values, h->maxFields);
  // The result is fclose's, or EOF when no stream was opened.
  int rc = h->stream ? std::fclose(h->stream) : EOF;
  std::free(h);
  return rc;
}

}  // namespace qx::rdw
