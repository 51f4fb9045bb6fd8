// Native errors of server kind 0: the class of the number, then a table of
// the numbers with codes of their own, then the class's general outcome.
#include <iterator>
#include <string>

#include "db/db_trace.h"
#include "db/results_feedback_text.h"
#include "db/results_mapping.h"
#include "db/results_sqlca_text.h"

namespace qx::db {
namespace {

// Native error classes of server kind 0 (bounds exclusive).
enum DbvaxClass { kWarnings = 1, kCompErr, kSqlcmdUnsuc, kTxnAbort, kOperErr, kInternErr };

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
    default: return "sqlca_p->sqlerrd[0]";
  }
}

// The classes that share one table: a statement's own errors.
enum Group { kStatement, kTransaction, kInternal, kOutside };

Group group_of(int cls) {
  switch (cls) {
    case kWarnings:
    case kCompErr:
    case kSqlcmdUnsuc:
    case kOperErr: return kStatement;
    case kTxnAbort: return kTransaction;
    case kInternErr: return kInternal;
    default: return kOutside;
  }
}

// What goes into the message area.
enum class Text {
  kCatalogue,        // the catalogue text of fdbk
  kNumber,           // the catalogue text with the native number
  kNumberTraced,     // the same, and the server's text to the trace
  kServer,           // the server's text, trimmed
  kServerAsSqlcode,  // fdbk is the sqlcode, the text the server's as sent
};

constexpr int32_t kAnyNative = 0;  // a group's row for every other number

struct DbvaxOutcome {
  Group group;
  int32_t native;
  uint32_t rc, fdbk;
  Text text;
  bool on_stderr;
};

// First match wins: a group's kAnyNative row comes last.
constexpr DbvaxOutcome kDbvaxOutcomes[] = {
    {kStatement, -400096, RVMDB_RC_FAILURE, RVMDB_FDBK_SERVERTEXT, Text::kServer, false},
    {kStatement, -400162, RVMDB_RC_FAILURE, RVMDB_FDBK_SRV400162, Text::kCatalogue, false},
    {kStatement, -400161, RVMDB_RC_FAILURE, RVMDB_FDBK_SRV400161, Text::kCatalogue, false},
    {kStatement, -400080, RVMDB_RC_RECOVER, RVMDB_FDBK_SRVNODONE, Text::kCatalogue, false},
    {kStatement, 100001, RVMDB_RC_RECOVER, RVMDB_FDBK_SRVNODONE, Text::kCatalogue, false},
    {kStatement, -400068, RVMDB_RC_FAILURE, RVMDB_FDBK_SRV400068, Text::kCatalogue, false},
    {kStatement, -400027, RVMDB_RC_RECOVER, RVMDB_FDBK_SRV400027, Text::kCatalogue, false},
    {kStatement, -400005, RVMDB_RC_FAILURE, RVMDB_FDBK_SRV400005, Text::kCatalogue, false},
    {kStatement, 100009, RVMDB_RC_RECOVER, RVMDB_FDBK_SRV100009, Text::kCatalogue, false},
    {kStatement, kAnyNative, RVMDB_RC_FAILURE, RVMDB_FDBK_SQLERROR, Text::kNumberTraced, false},
    {kTransaction, -500020, RVMDB_RC_BADCALL, RVMDB_FDBK_NOSPACE, Text::kServer, true},
    {kTransaction, -500003, RVMDB_RC_RECOVER, RVMDB_FDBK_TXNRETRY, Text::kCatalogue, false},
    {kTransaction, -500002, RVMDB_RC_BADCALL, RVMDB_FDBK_TXNSEVERE, Text::kCatalogue, true},
    {kTransaction, -500001, RVMDB_RC_BADCALL, RVMDB_FDBK_TXNSEVERE, Text::kCatalogue, true},
    {kTransaction, kAnyNative, RVMDB_RC_RECOVER, RVMDB_FDBK_TXNABORT, Text::kNumberTraced, false},
    {kInternal, -700002, RVMDB_RC_BADCALL, RVMDB_FDBK_INTERNAL, Text::kCatalogue, true},
    {kInternal, -700001, RVMDB_RC_BADCALL, RVMDB_FDBK_INTERNAL, Text::kCatalogue, true},
    {kInternal, kAnyNative, RVMDB_RC_BADCALL, RVMDB_FDBK_INTERNALN, Text::kNumber, true},
    {kOutside, -200001, RVMDB_RC_BADCALL, RVMDB_FDBK_COMPILE, Text::kCatalogue, true},
    {kOutside, kAnyNative, RVMDB_RC_FAILURE, 0, Text::kServerAsSqlcode, false},
};

const DbvaxOutcome& dbvax_outcome(Group group, int32_t e) {
  for (const DbvaxOutcome& o : kDbvaxOutcomes) {
    if (o.group == group && (o.native == e || o.native == kAnyNative)) return o;
  }
  return kDbvaxOutcomes[std::size(kDbvaxOutcomes) - 1];  // every group has its kAnyNative row
}

void trace_text(RVMDB_HANDLE* handle, const SQLCA* sqlca) {
  std::string text = error_text(sqlca);
  trace(handle, "\nRVSDB_DBVAX_ERRS: sqlca_p->sqlerrtxt:\n");
  trace(handle, "%.*s\n", static_cast<int>(text.size()), text.c_str());
}

void apply(RVMDB_HANDLE* handle, const SQLCA* sqlca, const DbvaxOutcome& o, int32_t e) {
  RVMDB_FEEDBACK* fb = handle->feedback_p;
  switch (o.text) {
    case Text::kCatalogue:
      set_codes(fb, o.rc, o.fdbk);
      fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
      break;
    case Text::kNumber:
    case Text::kNumberTraced:
      set_codes(fb, o.rc, o.fdbk);
      fill_feedback_text(fb, &e, RVMDB_INSERT_LONG);
      if (o.text == Text::kNumberTraced) trace_text(handle, sqlca);
      break;
    case Text::kServer:
      set_codes(fb, o.rc, o.fdbk);
      set_text(fb, trimmed_error_text(sqlca));
      break;
    case Text::kServerAsSqlcode:
      set_codes(fb, o.rc, static_cast<uint32_t>(sqlca->sqlcode));
      set_text(fb, error_text(sqlca));
      trace_text(handle, sqlca);
      break;
  }
  if (o.on_stderr) print_feedback_text(fb);
}

}  // namespace

uint32_t map_dbvax_error(RVMDB_HANDLE* handle, const SQLCA* sqlca) {
  RVMDB_FEEDBACK* fb = handle->feedback_p;
  int32_t e = sqlca->sqlerrd[0];
  std::string text = error_text(sqlca);
  trace(handle, "\nRVSDB_DBVAX_ERRS: sqlca_p->sqlerrd[0] = %d.\n", e);
  trace(handle, "RVSDB_DBVAX_ERRS: sqlca_p->sqlerrtxt =\n");
  trace(handle, "%.*s\n", static_cast<int>(text.size()), text.c_str());
  int cls = dbvax_class(e);
  trace(handle, "RVSDB_DBVAX_ERRS: err_type = %s.\n", class_name(cls));
  apply(handle, sqlca, dbvax_outcome(group_of(cls), e), e);
  trace(handle, "RVSDB_DBVAX_ERRS: return(rtn_rc) = %d.\n", static_cast<int32_t>(fb->rc));
  return fb->rc;
}

}  // namespace qx::db
