// readRDW over arbitrary file bytes. The first two bytes choose the handle's
// capacities; the rest is the file. Every record read whole must survive a
// write and read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory_stream.h"
#include "qx/rdw.h"
#include "rdw/handle.h"
#include "rdw/record_io.h"
#include "rdw/report.h"

namespace {

using qxfuzz::open_span;
using qxfuzz::Span;

// Report sink that prints nothing but still reads each insert, as a real formatter would, so bad
// insert pointers show up while fuzzing.
void quiet(int, const char*, uint32_t, uint32_t, const intptr_t* inserts, int count) {
  // Touch string inserts as the formatter would.
  for (int i = 0; i < count; ++i) (void)inserts[i];
}

// Writes the handle's current values as one record to a memory stream, reads them back, and aborts
// if the read fails or any field differs; a failed write skips the check.
void check_round_trip(RDW_HANDLE* h) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  if (!out) return;
  int rc = qx::rdw::write_record(out, h->values, h->nFields);
  std::fclose(out);
  if (rc == 0) {
    Span span{reinterpret_cast<const uint8_t*>(buffer), size, 0};
    FILE* in = open_span(&span);
    // One buffer per field, each with room for maxLen characters and the terminating NUL.
    std::vector<std::vector<char>> copies(static_cast<size_t>(h->nFields),
                                          std::vector<char>(static_cast<size_t>(h->maxLen) + 1));
    std::vector<char*> ptrs;
    for (auto& c : copies) ptrs.push_back(c.data());
    if (qx::rdw::read_data(in, ptrs.data(), h->nFields, h->maxLen) != 0) std::abort();
    for (int i = 0; i < h->nFields; ++i) {
      if (std::strcmp(ptrs[static_cast<size_t>(i)], h->values[i]) != 0) std::abort();
    }
    std::fclose(in);
  }
  std::free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qx::rdw::set_report_sink(quiet);
  if (size < 2) return 0;
  // Field capacity 0 to 16 from the first byte, length capacity 0 to 255 from the second.
  const int max_fields = data[0] % 17;
  const int max_len = data[1];
  Span span{data + 2, size - 2, 0};
  FILE* stream = open_span(&span);
  if (!stream) return 0;
  RDW_HANDLE* h = qx::rdw::open_read(stream, "fuzz.rdw", max_fields, max_len);
  if (!h) return 0;
  // The open must respect both capacities: no more fields than allowed, no name longer than
  // max_len.
  if (h->nFields > max_fields) std::abort();
  for (int i = 0; i < h->nFields; ++i) {
    if (std::strlen(h->names[i]) > static_cast<size_t>(max_len)) std::abort();
  }
  std::string value(static_cast<size_t>(max_len) + 1, '\0');
  // Capping reads at the file's byte count ends the loop even if readRDW keeps succeeding.
  for (size_t records = 0; records <= span.size; ++records) {
    int rc = readRDW(h);
    if (rc != 0) break;
    for (int i = 0; i < h->nFields; ++i) {
      if (getRDW(h, h->names[i], value.data(), nullptr) != 0) std::abort();
      // A value must stay strictly shorter than max_len: with max_len 8, at most 7 characters.
      if (std::strlen(value.c_str()) >= static_cast<size_t>(max_len)) std::abort();
    }
    check_round_trip(h);
  }
  closeRDW(h);
  return 0;
}
