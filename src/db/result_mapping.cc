/*
 * Maps the outcome of a call through the SQL link onto the handle's feedback codes and message
 * text. check_link_result is the entry point: it takes the link's result from fb->rc, overwrites
 * it, and picks one mapping, which may be fixed codes from a table, a missing link, an unlisted
 * result, end of data, or, for an SQL error, a mapping chosen by server kind. map_dbvax_error
 * sorts native error numbers into classes and then into specific codes. map_sqlsrv_error reports
 * the server's text and then, like native link errors on kind 0, goes through map_link_native.
 * check_link_result and both server mappers return the rc they leave in the feedback.
 */
#include "db/result_mapping.h"

#include <cstring>
#include <string>

#include "db/db_trace.h"
#include "db/feedback_text.h"
#include "db/link_loader.h"
#include "db/statics.h"
#include "msg/msg_internal.h"
#include "qx/msg.h"

namespace qx::db {
namespace {

// The report of a server's text: source and line as the original had them.
constexpr const char* kReportSource = "common\\src\\rvsdb";
constexpr int kSqlsrvReportLine = 3875;

// Native error classes of server kind 0 (bounds exclusive).
enum DbvaxClass { kWarnings = 1, kCompErr, kSqlcmdUnsuc, kTxnAbort, kOperErr, kInternErr };

// The SQLCA's text: sqlerrml characters (bounded by the field), NUL-ended.
std::string error_text(const SQLCA* sqlca) {
  int16_t n = sqlca->sqlerrml;
  // A negative sqlerrml gives an empty string, and a length past the field is cut to sizeof
  // sqlerrtxt, so the copy stays inside the field.
  size_t len = n < 0 ? 0 : static_cast<size_t>(n) > sizeof sqlca->sqlerrtxt ? sizeof sqlca->sqlerrtxt : static_cast<size_t>(n);
  return std::string(sqlca->sqlerrtxt, len);
}

// The 70 characters of the text without trailing blanks.
std::string trimmed_error_text(const SQLCA* sqlca) {
  std::string text(sqlca->sqlerrtxt, sizeof sqlca->sqlerrtxt);
  // Both blanks and NULs count as trailing. The explicit count of 2 keeps the NUL in the set from
  // ending it early. Text that is all blanks or NULs gives an empty string.
  size_t end = text.find_last_not_of(" \0", std::string::npos, 2);
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void set_text(RVMDB_FEEDBACK* fb, const std::string& text) {
  // The message field is blank-padded, not NUL-ended: it is filled with spaces, then overwritten
  // with at most its own size of text, so longer text is cut.
  std::memset(fb->msg, ' ', sizeof fb->msg);
  std::memcpy(fb->msg, text.data(), text.size() < sizeof fb->msg ? text.size() : sizeof fb->msg);
}

void set_codes(RVMDB_FEEDBACK* fb, uint32_t rc, uint32_t fdbk) {
  fb->rc = rc;
  fb->fdbk = fdbk;
}

// The bounds are exclusive, so an exact boundary such as 100000 or -400000 falls into no class,
// and nothing between -400000 and -200000 has one. Any other number is returned as it stands.
int dbvax_class(int32_t e) {
  if (e > 100000 && e < 200000) return kWarnings;
  if (e > -200000 && e < -100000) return kCompErr;
  if (e > -500000 && e < -400000) return kSqlcmdUnsuc;
  if (e > -600000 && e < -500000) return kTxnAbort;
  if (e > -700000 && e < -600000) return kOperErr;
  if (e > -700007 && e < -700000) return kInternErr;
  return e;
}

const char* class_name(int cls) {
  switch (cls) {
    case kWarnings: return "WARNINGS";
    case kCompErr: return "COMPERR";
    case kSqlcmdUnsuc: return "SQLCMD_UNSUC";
    case kTxnAbort: return "TXN_ABORT";
    case kOperErr: return "OPER_ERR";
    case kInternErr: return "INTERN_ERR";
    // An unclassed number is labelled in the trace by the field it came from.
    default: return "sqlca_p->sqlerrd[0]";
  }
}

// The link results that map to fixed codes.
struct LinkOutcome {
  int result;
  uint32_t rc, fdbk;
  bool on_stderr;
};
// Each listed link result maps straight to its rc and fdbk. The two BADCALL entries are also
// passed to print_feedback_text.
constexpr LinkOutcome kLinkOutcomes[] = {
    {SQLLINK_RC_WARNING, RVMDB_RC_NOTFOUND, RVMDB_FDBK_SQLWARN, false},
    {SQLLINK_RC_NODATA, RVMDB_RC_RECOVER, RVMDB_FDBK_ENDOFDATA, false},
    {SQLLINK_RC_BADREQ, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKFAIL1, false},
    {SQLLINK_RC_NOCURSOR, RVMDB_RC_FAILURE, RVMDB_FDBK_NOLINKCURS, false},
    {SQLLINK_RC_SEVERE4, RVMDB_RC_BADCALL, RVMDB_FDBK_LINKSEVERE4, true},
    {SQLLINK_RC_FAIL5, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKFAIL5, false},
    {SQLLINK_RC_SEVERE8, RVMDB_RC_BADCALL, RVMDB_FDBK_LINKSEVERE8, true},
};

// A linear search; a result not in the table gives nullptr, and check_link_result then tries its
// other branches.
const LinkOutcome* link_outcome(int result) {
  for (const LinkOutcome& o : kLinkOutcomes) {
    if (o.result == result) return &o;
  }
  return nullptr;
}

void trace_text(RVMDB_HANDLE* handle, const SQLCA* sqlca) {
  std::string text = error_text(sqlca);
  trace(handle, "\nRVSDB_DBVAX_ERRS: sqlca_p->sqlerrtxt:\n");
  trace(handle, "%.*s\n", static_cast<int>(text.size()), text.c_str());
}

}  // namespace

uint32_t check_link_result(RVMDB_HANDLE* handle, const SQLCA* sqlca) {
  static const SQLCA kNoSqlca{};  // a connection that never came up reads as all zero
  // Standing in the zeroed SQLCA keeps every later read defined: native is 0, and a NOLINK takes
  // its text from link_load_error because sqlerrml is 0.
  if (!sqlca) sqlca = &kNoSqlca;
  RVMDB_FEEDBACK* fb = handle->feedback_p;
  trace(handle, "\nRVSDB_CHECK_SQIRC: sqlca_p = " QX_TRACE_PTR ".\n", ptr(sqlca));
  // The link's result arrives in fb->rc, so it must be read before FAILURE is stored there; each
  // branch below then sets its own codes.
  int32_t result = static_cast<int32_t>(fb->rc);
  trace(handle, "RVSDB_CHECK_SQIRC: rc = %d.\n", result);
  fb->rc = RVMDB_RC_FAILURE;
  int32_t native = sqlca->sqlerrd[0];
  // Order matters: table entries first, then NOLINK, then any result other than SQLERR becomes
  // LINKRESULT with the native number as its insert.
  if (const LinkOutcome* o = link_outcome(result)) {
    set_codes(fb, o->rc, o->fdbk);
    fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
    if (o->on_stderr) print_feedback_text(fb);
  } else if (result == SQLLINK_RC_NOLINK) {
    // What is missing: the client library the link names in the SQLCA, or
    // the link itself.
    std::string missing = sqlca->sqlerrml > 0 ? error_text(sqlca) : link_load_error();
    set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_NOLINK);
    // An empty name gives no insert rather than an empty string.
    fill_feedback_text(fb, missing.empty() ? nullptr : missing.c_str(), RVMDB_INSERT_STRING);
  } else if (result != SQLLINK_RC_SQLERR) {
    set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKRESULT);
    fill_feedback_text(fb, &native, RVMDB_INSERT_LONG);
  } else if (sqlca->sqlcode == SQLLINK_RC_NODATA) {
    set_codes(fb, RVMDB_RC_RECOVER, RVMDB_FDBK_ENDOFDATA);
    fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
  } else if (server_kind() == SERVER_KIND_DBVAX && is_link_native(native)) {
    // This link's own error numbers are outside every kind-0 class: they
    // map as for kind 8 (without the server-text line), never to a raw
    // negative sqlcode as fdbk.
    map_link_native(handle, sqlca);
    // Only the catch-all SQLERROR mapping shows the native number; the specific codes take their
    // own text.
    if (fb->fdbk == RVMDB_FDBK_SQLERROR) {
      fill_feedback_text(fb, &native, RVMDB_INSERT_LONG);
    } else {
      fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
    }
  } else if (server_kind() == SERVER_KIND_DBVAX) {
    map_dbvax_error(handle, sqlca);
  } else if (server_kind() == SERVER_KIND_SQLSRV) {
    map_sqlsrv_error(handle, sqlca);
  } else {
    // Any other server kind gets the general SQL error with the native number.
    set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_SQLERROR);
    fill_feedback_text(fb, &native, RVMDB_INSERT_LONG);
  }
  trace(handle, "RVSDB_CHECK_SQIRC: return(rtn_rc) = %d.\n", static_cast<int32_t>(fb->rc));
  return fb->rc;
}

uint32_t map_dbvax_error(RVMDB_HANDLE* handle, const SQLCA* sqlca) {
  RVMDB_FEEDBACK* fb = handle->feedback_p;
  fb->rc = RVMDB_RC_FAILURE;
  int32_t e = sqlca->sqlerrd[0];
  std::string text = error_text(sqlca);
  trace(handle, "\nRVSDB_DBVAX_ERRS: sqlca_p->sqlerrd[0] = %d.\n", e);
  trace(handle, "RVSDB_DBVAX_ERRS: sqlca_p->sqlerrtxt =\n");
  trace(handle, "%.*s\n", static_cast<int>(text.size()), text.c_str());
  int cls = dbvax_class(e);
  trace(handle, "RVSDB_DBVAX_ERRS: err_type = %s.\n", class_name(cls));
  // code sets fixed codes with no insert; general adds the native number as the insert and traces
  // the server's text.
  auto code = [&](uint32_t rc, uint32_t fdbk) {
    set_codes(fb, rc, fdbk);
    fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
  };
  auto general = [&](uint32_t rc, uint32_t fdbk) {
    set_codes(fb, rc, fdbk);
    fill_feedback_text(fb, &e, RVMDB_INSERT_LONG);
    trace_text(handle, sqlca);
  };
  switch (cls) {
    case kWarnings:
    case kCompErr:
    case kSqlcmdUnsuc:
    case kOperErr:
      switch (e) {
        case -400096:
          // Here the server's own text, with trailing blanks removed, becomes the message in place
          // of a filled feedback text.
          set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_SERVERTEXT);
          set_text(fb, trimmed_error_text(sqlca));
          break;
        case -400162: code(RVMDB_RC_FAILURE, RVMDB_FDBK_SRV400162); break;
        case -400161: code(RVMDB_RC_FAILURE, RVMDB_FDBK_SRV400161); break;
        case -400080:
        case 100001: code(RVMDB_RC_RECOVER, RVMDB_FDBK_SRVNODONE); break;
        case -400068: code(RVMDB_RC_FAILURE, RVMDB_FDBK_SRV400068); break;
        case -400027: code(RVMDB_RC_RECOVER, RVMDB_FDBK_SRV400027); break;
        case -400005: code(RVMDB_RC_FAILURE, RVMDB_FDBK_SRV400005); break;
        case 100009: code(RVMDB_RC_RECOVER, RVMDB_FDBK_SRV100009); break;
        default: general(RVMDB_RC_FAILURE, RVMDB_FDBK_SQLERROR);
      }
      break;
    case kTxnAbort:
      fb->rc = RVMDB_RC_RECOVER;
      switch (e) {
        case -500020:
          set_codes(fb, RVMDB_RC_BADCALL, RVMDB_FDBK_NOSPACE);
          set_text(fb, trimmed_error_text(sqlca));
          print_feedback_text(fb);
          break;
        case -500003: code(RVMDB_RC_RECOVER, RVMDB_FDBK_TXNRETRY); break;
        case -500002:
        case -500001:
          code(RVMDB_RC_BADCALL, RVMDB_FDBK_TXNSEVERE);
          print_feedback_text(fb);
          break;
        default: general(RVMDB_RC_RECOVER, RVMDB_FDBK_TXNABORT);
      }
      break;
    case kInternErr:
      // The two listed numbers get the fixed INTERNAL code, and any other in the class gets
      // INTERNALN with the number. Every internal error is then printed.
      if (e == -700002 || e == -700001) {
        code(RVMDB_RC_BADCALL, RVMDB_FDBK_INTERNAL);
      } else {
        set_codes(fb, RVMDB_RC_BADCALL, RVMDB_FDBK_INTERNALN);
        fill_feedback_text(fb, &e, RVMDB_INSERT_LONG);
      }
      print_feedback_text(fb);
      break;
    default:
      // Apart from the one compile code, a number in no class keeps rc at FAILURE and takes the
      // SQLCA's sqlcode as fdbk. Its message is the server's text, cut to the message field, and
      // fill_feedback_text is not called.
      if (e == -200001) {
        code(RVMDB_RC_BADCALL, RVMDB_FDBK_COMPILE);
        print_feedback_text(fb);
      } else {
        fb->fdbk = static_cast<uint32_t>(sqlca->sqlcode);
        std::memset(fb->msg, ' ', sizeof fb->msg);
        std::memcpy(fb->msg, text.data(), text.size() < sizeof fb->msg ? text.size() : sizeof fb->msg);
        trace_text(handle, sqlca);
      }
  }
  trace(handle, "RVSDB_DBVAX_ERRS: return(rtn_rc) = %d.\n", static_cast<int32_t>(fb->rc));
  return fb->rc;
}

uint32_t map_sqlsrv_error(RVMDB_HANDLE* handle, const SQLCA* sqlca) {
  RVMDB_FEEDBACK* fb = handle->feedback_p;
  std::string text = error_text(sqlca);
  // The report takes its inserts as intptr_t values, here the single pointer to the server's text;
  // text stays alive through the call.
  const intptr_t server_text[] = {reinterpret_cast<intptr_t>(text.c_str())};
  qx::msg::report(kSqlsrvReportLine, kReportSource, RVMDB_FDBK_SERVERMSG, QX_MSGF_LINE, server_text);
  trace(handle, "RVSDB_SQLSRV_ERRS: sqlca_p->sqlerrtxt =\n");
  trace(handle, "%s\n", text.c_str());
  // The codes come from the link's native number, and the message is then filled with no insert;
  // the report above shows the server's own words.
  map_link_native(handle, sqlca);
  fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
  return fb->rc;
}

// Positive numbers below 100000, just under the range dbvax_class calls warnings.
bool is_link_native(int32_t e) { return e > 0 && e < 100000; }

// Unlisted numbers become the general SQLERROR failure. The lock, deadlock, serialization and
// connection cases set RECOVER, while an aborted transaction stays a FAILURE.
void map_link_native(RVMDB_HANDLE* handle, const SQLCA* sqlca) {
  RVMDB_FEEDBACK* fb = handle->feedback_p;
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
    case kNativeTxnAborted: set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_TXNABORT); break;
    default: set_codes(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_SQLERROR);
  }
}

}  // namespace qx::db
