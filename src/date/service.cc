// The date service's entry: request dispatch, OPEN and CLOSE.
#include <cstring>
#include <new>

#include "date/errors.h"
#include "date/handle.h"
#include "qx/msg.h"

namespace qx::date {
namespace {

constexpr int kRequestCount = RVSDATE_TEXT_TO_TIME + 1;

// The handlers, each placed by its public request code.
struct Handlers {
  Handler of[kRequestCount] = {};
  constexpr Handlers() {
    of[RVSDATE_ADD_DAYS] = add_days;
    of[RVSDATE_ADD_WORKDAYS] = add_workdays;
    of[RVSDATE_ADD_YEARS] = add_years;
    of[RVSDATE_CLOSE] = close_handle;
    of[RVSDATE_TEXT_TO_DATE] = text_to_date;
    of[RVSDATE_CYYDDD_TO_DATE] = cyyddd_to_date;
    of[RVSDATE_PACKED_TO_DATE] = packed_to_date;
    of[RVSDATE_CHECK_CONFLICT] = check_conflict;
    of[RVSDATE_DAYS_BETWEEN] = days_between;
    of[RVSDATE_OPEN] = open_handle;
    of[RVSDATE_NOW] = now_request;
    of[RVSDATE_DATE_KIND] = date_kind;
    of[RVSDATE_SET_FORMAT] = set_format;
    of[RVSDATE_KEYWORD_TO_DATE] = keyword_to_date;
    of[RVSDATE_SUB_DAYS] = sub_days;
    of[RVSDATE_SUB_YEARS] = sub_years;
    of[RVSDATE_CHECK_FORMAT] = check_format;
    of[RVSDATE_DATE_INFO] = date_info;
    of[RVSDATE_FORMAT_DATE] = format_date;
    of[RVSDATE_DATE_TO_CYYDDD] = date_to_cyyddd;
    of[RVSDATE_DATE_TO_PACKED] = date_to_packed;
    of[RVSDATE_FORMAT_CURRENT] = format_current;
    of[RVSDATE_TEXT_TO_TIME] = text_to_time;
  }
  constexpr bool complete() const {
    for (Handler h : of) {
      if (!h) return false;
    }
    return true;
  }
};
constexpr Handlers kHandlers;
static_assert(kHandlers.complete(), "every request code below the count has its handler");

// The handle's state word after OPEN.
constexpr int32_t kStateOpen = 1;

}  // namespace

uint32_t open_handle(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  if (!slot) return fail(r, RVSDATE_ERR_OPEN);
  if (load_message_table() != 1) return fail(r, RVSDATE_ERR_MSGTABLE);
  // A slot that already holds an open handle is overwritten, and the old
  // handle is left alone: the caller may still hold and use a copy of it.
  RVSDATE_HANDLE* h = new (std::nothrow) RVSDATE_HANDLE{};
  *slot = h;
  if (!h) return fail(r, RVSDATE_ERR_OPEN);
  installation_format(h->current);
  h->default_format = kDefaultFormat;
  h->mark = h;
  h->state = kStateOpen;
  if (!q || !q->format || begins_default(q->format)) return QX_STS_SUCCESS;
  if (set_format(slot, r, q) != QX_STS_SUCCESS) {
    r->return_code = QX_STS_RECOVER;  // open, with the installation's format
    return QX_STS_RECOVER;
  }
  return QX_STS_SUCCESS;
}

uint32_t close_handle(RVSDATE_HANDLE** slot, RVSDATE_RESULT*, RVSDATE_REQUEST*) {
  RVSDATE_HANDLE* h = *slot;
  h->mark = nullptr;  // a stale copy of the pointer no longer passes as open
  delete h;
  *slot = nullptr;
  return QX_STS_SUCCESS;
}

uint32_t run_request(RVSDATE_HANDLE** slot, RVSDATE_RESULT* result, int32_t request, RVSDATE_REQUEST* block) {
  if (!result) return QX_STS_FAILURE;
  result->return_code = QX_STS_SUCCESS;
  result->error_number = 0;
  std::memset(result->text, 0, sizeof result->text);
  if (request != RVSDATE_OPEN && !is_open(slot)) return fail(result, RVSDATE_ERR_NOT_OPEN);
  if (request < 0 || request >= kRequestCount) return fail(result, RVSDATE_ERR_REQUEST);
  if (!block && request != RVSDATE_OPEN && request != RVSDATE_CLOSE) return fail(result, RVSDATE_ERR_REQUEST);
  uint32_t rc = kHandlers.of[request](slot, result, block);
  result->return_code = rc;
  return rc;
}

}  // namespace qx::date
