// The date handle and the shared signature of the request handlers.
#pragma once

#include <cstdint>

#include "date/format_entry.h"
#include "qx/date.h"

// The layout behind the public opaque name. The validity mark holds the
// handle's own address while it is open.
struct RVSDATE_HANDLE {
  RVSDATE_HANDLE* mark;
  qx::date::FormatEntry current;         // used by FORMAT_CURRENT, tried first when parsing
  qx::date::FormatEntry default_format;  // "DD-MMM-YYYY"
  int32_t state;
  // The last pattern FORMAT_DATE parsed (its first 15 characters decide the
  // result), so that printing many dates in one pattern parses it once.
  struct {
    bool valid;
    bool accepted;
    size_t key_len;
    char key[16];
    qx::date::FormatEntry entry;
  } format_cache;
};

namespace qx::date {

using Handler = uint32_t (*)(RVSDATE_HANDLE** slot, RVSDATE_RESULT* result, RVSDATE_REQUEST* block);

inline bool is_open(RVSDATE_HANDLE* const* slot) {
  return slot && *slot && (*slot)->mark == *slot;
}

// Each request of the service.
uint32_t add_days(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t add_workdays(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t add_years(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t close_handle(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t text_to_date(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t cyyddd_to_date(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t packed_to_date(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t check_conflict(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t days_between(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t open_handle(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t now_request(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t date_kind(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t set_format(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t keyword_to_date(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t sub_days(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t sub_years(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t check_format(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t date_info(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t format_date(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t date_to_cyyddd(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t date_to_packed(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t format_current(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);
uint32_t text_to_time(RVSDATE_HANDLE**, RVSDATE_RESULT*, RVSDATE_REQUEST*);

// The service entry: sets the result, checks the handle, runs the request.
uint32_t run_request(RVSDATE_HANDLE** slot, RVSDATE_RESULT* result, int32_t request,
                     RVSDATE_REQUEST* block);

// Builds the installation's current format as OPEN does: the logical
// QXI_DATEFMT (upper-cased in place) or "MM/DD/YYYY", else "DD-MMM-YYYY".
void installation_format(FormatEntry& out);

// Whether a format text begins with "DEFAULT" (the installation's format).
bool begins_default(const char* format);

}  // namespace qx::date
