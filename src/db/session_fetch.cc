#include "db/session_fetch.h"

#include <cstring>

#include "db/db_trace.h"
#include "db/node_tree.h"
#include "db/results_feedback.h"
#include "db/session_link.h"
#include "db/statics.h"

namespace qx::db {
namespace {

// Codes a row may carry beside the link's own types, read as the type they
// stand with below.
constexpr int kVarcharToo = 456;
constexpr int kCharToo = 1;
constexpr int kIntToo = 497;
// A column name longer than this is not shown in the trace.
constexpr int kTracedNameLength = 30;

// Copies one column of the current row into a host variable; false for a
// type (or a size) that cannot go there.
bool copy_column(RVMDB_HANDLE* h, const SQLVAR& var, void* host) {
  trace(h, "RVSDB_FETCH: sqlvarn->sqltype = %d\n", var.sqltype);
  const auto* data = static_cast<const unsigned char*>(var.sqldata);
  switch (var.sqltype) {
    case SQLTYPE_VARCHAR:
    case kVarcharToo: {
      auto* hv = static_cast<RVMDB_VARCHAR_HV*>(host);
      // The 16-bit length cannot tell a longer value: refused, never cut.
      if (var.sqldatalen > 0xFFFF) return false;
      uint16_t len;
      std::memcpy(&len, data, 2);
      hv->len = len;
      if (len) std::memcpy(hv->data_p, data + 2, len);
      trace(h, "RVSDB_FETCH: varchar_p->data_p = " QX_TRACE_PTR "\n", ptr(hv->data_p));
      trace(h, "RVSDB_FETCH: varchar_p->len = %2.2d\n", hv->len);
      trace(h, "RVSDB_FETCH: sqlvarn->sqldata+2 = %.*s\n", static_cast<int>(len), data + 2);
      return true;
    }
    case SQLTYPE_CHAR:
    case kCharToo:
      std::memcpy(host, data, var.sqllen);
      trace(h, "RVSDB_FETCH: sqlvarn->sqldata = %.*s\n", static_cast<int>(var.sqllen), data);
      return true;
    case SQLTYPE_FLOAT:
    case SQLTYPE_INT:
    case kIntToo:
    case SQLTYPE_SMALLINT:
      std::memcpy(host, data, var.sqllen);
      trace(h, "RVSDB_FETCH: sqlvarn->sqlvlen.sqllen = %d\n", var.sqllen);
      return true;
    case SQLTYPE_DECIMAL: {
      auto* desc = static_cast<RVMDB_DECDESC*>(host);
      desc->precision = static_cast<uint8_t>(var.sqllen & 0xFF);
      desc->scale = static_cast<uint8_t>(var.sqllen >> 8);
      const int bytes = desc->precision % 2 ? (desc->precision + 1) / 2 : desc->precision / 2 + 1;
      std::memcpy(desc->data_p, data, bytes);
      trace(h, "RVSDB_FETCH: decdesc_p->precision = %x\n", desc->precision);
      trace(h, "RVSDB_FETCH: decdesc_p->scale = %x\n", desc->scale);
      trace(h, "RVSDB_FETCH: decdesc_p->data_p = " QX_TRACE_PTR "\n", ptr(desc->data_p));
      trace(h, "RVSDB_FETCH: decimal_len.lword = %d\n", bytes);
      return true;
    }
    case SQLTYPE_BINARY: {
      auto* hv = static_cast<RVMDB_BINARY_HV*>(host);
      // sqllen is 16 bits; the row's full length is in sqldatalen.
      uint32_t len = var.sqldatalen < 0 ? 0 : static_cast<uint32_t>(var.sqldatalen);
      hv->len = len;
      if (len) std::memcpy(hv->data_p, data, len);
      trace(h, "RVSDB_FETCH: sqlvarn->sqldata = %d\n", static_cast<int>(len));
      return true;
    }
    default:
      return false;
  }
}

// Copies the row's columns into the list's host variables, as far as both
// go; a column type that cannot go into its variable stops the copy.
uint32_t copy_row(RVMDB_HANDLE* h, const SQLDA* da, RVMDB_HOSTVAR_NODE* list) {
  RVMDB_HOSTVAR_NODE* hv = list;
  for (int i = 0; i < da->sqld && hv; ++i, hv = hv->next) {
    const SQLVAR& var = da->sqlvar[i];
    if (h->trace_mode == 'C') {
      trace(h, "\nRVSDB_FETCH: hv_p->host_variable = " QX_TRACE_PTR "\n", ptr(hv->host_variable));
      trace(h, "RVSDB_FETCH: sqlvarn = " QX_TRACE_PTR "\n", ptr(&var));
      trace(h, "RVSDB_FETCH: sqlvarn->sqlnamevar = %.*s\n", var.sqlnamel < 0 || var.sqlnamel > kTracedNameLength ? 0 : var.sqlnamel,
            var.sqlnamec);
    }
    if (!hv->host_variable) continue;  // nowhere to put this column
    if (!copy_column(h, var, hv->host_variable)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_COLTYPE);
    trace(h, "RVSDB_FETCH: hv_p = " QX_TRACE_PTR "\n", ptr(hv->next));
  }
  return RVMDB_RC_SUCCESS;
}

}  // namespace

uint32_t fetch_row(RVMDB_HANDLE* h, RVMDB_HOSTVAR_NODE* list, bool owned) {
  RVMDB_SQLREQ* node = *h->tsqlreq_pp;
  uint32_t rc = RVMDB_RC_SUCCESS;
  trace(h, "\nRVSDB_FETCH: first_hostvar_p = " QX_TRACE_PTR "\n", ptr(list));
  trace(h, "RVSDB_FETCH: cur_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(node));
  trace(h, "RVSDB_FETCH: current_sqlreq_p = " QX_TRACE_PTR "\n", ptr(node->sqlreq));
  trace(h, "RVSDB_FETCH: sqlda = " QX_TRACE_PTR "\n", ptr(node->sqlda));
  trace(h, "RVSDB_FETCH: SQLLINK(FETCHROW,api_statics_p->req);\n");
  int result = api_statics_p ? call_with_statics(SQLLINK_FETCHROW, *node->sqlreq) : SQLLINK_RC_NOCURSOR;
  if (result == SQLLINK_RC_NOCURSOR && process_state().reconnects > 0) {
    // The cursor went with a lost connection.
    rc = set_feedback(h, RVMDB_RC_RECOVER, RVMDB_FDBK_CONNLOST);
  } else if (result != SQLLINK_RC_OK) {
    rc = link_outcome(h, result, connection_sqlca());
  } else if (node->sqlda) {
    rc = copy_row(h, node->sqlda, list);
  }
  trace(h, "RVSDB_FETCH: free host_variable nodes and return.\n");
  if (owned) free_hostvar_list(list);
  return rc;
}

}  // namespace qx::db
