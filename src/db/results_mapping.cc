/*
 * Maps the outcome of a link call into the handle's feedback area: rc, fdbk and the message text.
 * check_link_result reads the link's result from fb->rc, tries the fixed table, then handles a
 * missing link, other non-SQL results and end of data, and sends SQL errors by server kind to
 * map_link_native, map_dbvax_error or map_sqlsrv_error. Each branch sets rc and fdbk before any
 * text is written, because the catalogue lookup is keyed by fdbk. The return value is the final
 * fb->rc.
 */
#include "db/results_mapping.h"

#include <string>

#include "db/db_trace.h"
#include "db/link_loader.h"
#include "db/results_feedback_text.h"
#include "db/results_sqlca_text.h"
#include "msg/msg_internal.h"
#include "qx/msg.h"

namespace qx::db {
namespace {

// The report of a server's text: source and line as the original had them.
constexpr const char* kReportSource = "common\\src\\rvsdb";
constexpr int kSqlsrvReportLine = 3875;

// The link results that map to fixed codes.
struct LinkOutcome {
  int result;
  uint32_t rc, fdbk;
  bool on_stderr;
};
// Searched by link result; the rows with on_stderr, the SEVERE ones, also print the text on
// standard error.
constexpr LinkOutcome kLinkOutcomes[] = {
    {SQLLINK_RC_WARNING, RVMDB_RC_NOTFOUND, RVMDB_FDBK_SQLWARN, false},
    {SQLLINK_RC_NODATA, RVMDB_RC_RECOVER, RVMDB_FDBK_ENDOFDATA, false},
    {SQLLINK_RC_BADREQ, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKFAIL1, false},
    {SQLLINK_RC_NOCURSOR, RVMDB_RC_FAILURE, RVMDB_FDBK_NOLINKCURS, false},
    {SQLLINK_RC_SEVERE4, RVMDB_RC_BADCALL, RVMDB_FDBK_LINKSEVERE4, true},
    {SQLLINK_RC_FAIL5, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKFAIL5, false},
    {SQLLINK_RC_SEVERE8, RVMDB_RC_BADCALL, RVMDB_FDBK_LINKSEVERE8, true},
};

const LinkOutcome* fixed_link_outcome(int result) {
  for (const LinkOutcome& o : kLinkOutcomes) {
    if (o.result == result) return &o;
  }
  return nullptr;
}

}  // namespace

uint32_t check_link_result(RVMDB_HANDLE* handle, const SQLCA* sqlca, int server_kind) {
  static const SQLCA kNoSqlca{};  // a connection that never came up reads as all zero
  if (!sqlca) sqlca = &kNoSqlca;
  RVMDB_FEEDBACK* fb = handle->feedback_p;
  trace(handle, "\nRVSDB_CHECK_SQIRC: sqlca_p = " QX_TRACE_PTR ".\n", ptr(sqlca));
  // The link's raw result arrives in fb->rc and is read here before the mapping overwrites it.
  int32_t result = static_cast<int32_t>(fb->rc);
  trace(handle, "RVSDB_CHECK_SQIRC: rc = %d.\n", result);
  fb->rc = RVMDB_RC_FAILURE;
  int32_t native = sqlca->sqlerrd[0];
  // A result with a fixed row takes it and skips every later branch, e.g. SQLLINK_RC_NODATA gives
  // RECOVER with ENDOFDATA.
  if (const LinkOutcome* o = fixed_link_outcome(result)) {
    set_codes(fb, o->rc, o->fdbk);
    fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
    if (o->on_stderr) print_feedback_text(fb);
  } else if (result == SQLLINK_RC_NOLINK) {
    // What is missing: the client library the link names in the SQLCA, or
    // the link itself.
    std::string missing = sqlca->sqlerrml > 0 ? error_text(sqlca) : link_load_error();
    set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_NOLINK);
    // An empty name passes no insert, so the lookup drops the conversion rather than show it bare.
    fill_feedback_text(fb, missing.empty() ? nullptr : missing.c_str(), RVMDB_INSERT_STRING);
  } else if (result != SQLLINK_RC_SQLERR) {
    // Any other result that is not an SQL error gets LINKRESULT, with the SQLCA's native number as
    // the insert.
    set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKRESULT);
    fill_feedback_text(fb, &native, RVMDB_INSERT_LONG);
  } else if (sqlca->sqlcode == SQLLINK_RC_NODATA) {
    set_codes(fb, RVMDB_RC_RECOVER, RVMDB_FDBK_ENDOFDATA);
    fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
  } else if (server_kind == SERVER_KIND_DBVAX && is_link_native(native)) {
    // This link's own error numbers are outside every kind-0 class: they
    // map as for kind 8 (without the server-text line), never to a raw
    // negative sqlcode as fdbk.
    map_link_native(handle, sqlca);
    // Only the generic SQLERROR text shows the native number; the specific codes use their
    // catalogue text alone.
    if (fb->fdbk == RVMDB_FDBK_SQLERROR) {
      fill_feedback_text(fb, &native, RVMDB_INSERT_LONG);
    } else {
      fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
    }
  } else if (server_kind == SERVER_KIND_DBVAX) {
    map_dbvax_error(handle, sqlca);
  } else if (server_kind == SERVER_KIND_SQLSRV) {
    map_sqlsrv_error(handle, sqlca);
  } else {
    set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_SQLERROR);
    fill_feedback_text(fb, &native, RVMDB_INSERT_LONG);
  }
  trace(handle, "RVSDB_CHECK_SQIRC: return(rtn_rc) = %d.\n", static_cast<int32_t>(fb->rc));
  return fb->rc;
}

// Sends the server's text to the message report and the trace, then sets codes from the native
// number; msg ends up with the catalogue text of that fdbk, not the server's text.
uint32_t map_sqlsrv_error(RVMDB_HANDLE* handle, const SQLCA* sqlca) {
  RVMDB_FEEDBACK* fb = handle->feedback_p;
  std::string text = error_text(sqlca);
  const intptr_t server_text[] = {reinterpret_cast<intptr_t>(text.c_str())};
  qx::msg::report(kSqlsrvReportLine, kReportSource, RVMDB_FDBK_SERVERMSG, QX_MSGF_LINE, server_text);
  trace(handle, "RVSDB_SQLSRV_ERRS: sqlca_p->sqlerrtxt =\n");
  trace(handle, "%s\n", text.c_str());
  map_link_native(handle, sqlca);
  fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
  return fb->rc;
}

// Bounds are exclusive: 1 to 99999 are the link's, 0 and 100000 are not.
bool is_link_native(int32_t e) { return e > 0 && e < 100000; }

void map_link_native(RVMDB_HANDLE* handle, const SQLCA* sqlca) {
  RVMDB_FEEDBACK* fb = handle->feedback_p;
  // Numbers not listed fall to the default, FAILURE with SQLERROR; 2601 and 2627 both mean a
  // duplicate key.
  switch (sqlca->sqlerrd[0]) {
    case 1105: set_codes(fb, RVMDB_RC_BADCALL, RVMDB_FDBK_NOSPACE); break;
    case 208: set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR); break;
    case 2601:
    case 2627: set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_DUPKEY); break;
    // The retryable ones, each with its own code.
    case kNativeLockTimeout: set_codes(fb, RVMDB_RC_RECOVER, RVMDB_FDBK_LOCKTIMEOUT); break;
    case kNativeDeadlock: set_codes(fb, RVMDB_RC_RECOVER, RVMDB_FDBK_DEADLOCK); break;
    case kNativeSerialization: set_codes(fb, RVMDB_RC_RECOVER, RVMDB_FDBK_SERIALIZE); break;
    case kNativeConnectionLost: set_codes(fb, RVMDB_RC_RECOVER, RVMDB_FDBK_CONNLOST); break;
    // A transaction that failed earlier is FAILURE, not RECOVER like the four above it.
    case kNativeTxnAborted: set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_TXNABORT); break;
    default: set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_SQLERROR);
  }
}

}  // namespace qx::db
