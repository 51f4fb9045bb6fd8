// The date service's entry: request dispatch, OPEN and CLOSE.
#include <cstring>
#include <new>

#include "date/errors.h"
#include "date/handle.h"
#include "qx/msg.h"

namespace qx::date {
namespace {

constexpr Handler kHandlers[] = {
    add_days,        add_workdays,   add_years,      close_handle,   text_to_date,   cyyddd_to_date,
    packed_to_date,  check_conflict, days_between,   open_handle,    now_request,    date_kind,
    set_format,      keyword_to_date, sub_days,      sub_years,      check_format,   date_info,
    format_date,     date_to_cyyddd, date_to_packed, format_current, text_to_time,
};
static_assert(sizeof kHandlers / sizeof kHandlers[0] == 23);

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
  h->state = 1;
  if (!q || !q->format || std::strncmp(q->format, "DEFAULT", 7) == 0) return QX_STS_SUCCESS;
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
  if (request < 0 || request > RVSDATE_TEXT_TO_TIME) return fail(result, RVSDATE_ERR_REQUEST);
  if (!block && request != RVSDATE_OPEN && request != RVSDATE_CLOSE) return fail(result, RVSDATE_ERR_REQUEST);
  uint32_t rc = kHandlers[request](slot, result, block);
  result->return_code = rc;
  return rc;
}

}  // namespace qx::date
