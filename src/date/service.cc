// The date service's entry: request dispatch, OPEN and CLOSE.
#include <cstring>
#include <new>

#include "date/errors.h"
#include "date/handle.h"
#include "qx/msg.h"

namespace qx::date {
namespace {

constexpr int kRequestCount = RVSDATE_TEXT_TO_TIME + 1;

// The handlers, each beside its public request code, in code order.
struct Route {
  int32_t code;
  Handler run;
};
constexpr Route kHandlers[] = {
    {RVSDATE_ADD_DAYS, add_days},
    {RVSDATE_ADD_WORKDAYS, add_workdays},
    {RVSDATE_ADD_YEARS, add_years},
    {RVSDATE_CLOSE, close_handle},
    {RVSDATE_TEXT_TO_DATE, text_to_date},
    {RVSDATE_CYYDDD_TO_DATE, cyyddd_to_date},
    {RVSDATE_PACKED_TO_DATE, packed_to_date},
    {RVSDATE_CHECK_CONFLICT, check_conflict},
    {RVSDATE_DAYS_BETWEEN, days_between},
    {RVSDATE_OPEN, open_handle},
    {RVSDATE_NOW, now_request},
    {RVSDATE_DATE_KIND, date_kind},
    {RVSDATE_SET_FORMAT, set_format},
    {RVSDATE_KEYWORD_TO_DATE, keyword_to_date},
    {RVSDATE_SUB_DAYS, sub_days},
    {RVSDATE_SUB_YEARS, sub_years},
    {RVSDATE_CHECK_FORMAT, check_format},
    {RVSDATE_DATE_INFO, date_info},
    {RVSDATE_FORMAT_DATE, format_date},
    {RVSDATE_DATE_TO_CYYDDD, date_to_cyyddd},
    {RVSDATE_DATE_TO_PACKED, date_to_packed},
    {RVSDATE_FORMAT_CURRENT, format_current},
    {RVSDATE_TEXT_TO_TIME, text_to_time},
};

constexpr bool in_code_order() {
  int32_t expected = 0;
  for (const Route& route : kHandlers) {
    if (route.code != expected++) return false;
  }
  return expected == kRequestCount;
}
static_assert(in_code_order(), "one handler for each request code, at its code");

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
  uint32_t rc = kHandlers[request].run(slot, result, block);
  result->return_code = rc;
  return rc;
}

}  // namespace qx::date
