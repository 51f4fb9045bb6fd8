/*
 * Routes every SQL link call through the process-wide statics and turns a nonzero link result into
 * the handle's feedback through the result mapping for the current server kind.
 */
#include "db/session_link.h"

#include "db/link_loader.h"
#include "db/results_mapping.h"
#include "db/statics.h"

namespace qx::db {

int call_with_statics(int operation, const SQLLINK_REQ& req) {
  api_statics_p->req = req;
  if (!api_statics_p->req.word[2]) api_statics_p->req.word[2] = reinterpret_cast<intptr_t>(&api_statics_p->sqlca_p);
  return call_link(operation, api_statics_p->req);
}

SQLCA* connection_sqlca() { return api_statics_p ? api_statics_p->sqlca_p : nullptr; }

bool transaction_open() {
  return api_statics_p && api_statics_p->sqlca_p && api_statics_p->sqlca_p->sqlerrd[SQLCA_TXN_OPEN] != 0;
}

uint32_t link_outcome(RVMDB_HANDLE* h, int result, const SQLCA* sqlca) {
  if (result == SQLLINK_RC_OK) return RVMDB_RC_SUCCESS;
  // The raw link code goes into the feedback before the mapping runs.
  h->feedback_p->rc = static_cast<uint32_t>(result);
  return check_link_result(h, sqlca, server_kind());
}

}  // namespace qx::db
