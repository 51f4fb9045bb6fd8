// Statements built from a qualifier chain and sent on the right request
// node: a cursor's on a new node, any other on the handle's first one.
#pragma once

#include <cstdint>
#include <string_view>

#include "qx/db.h"

namespace qx::db {

// rvsdb_sql: frees the chain (records and value texts) in every case,
// unless `free_after` is false (the caller owns it).
// `typed`, when given, holds one entry per value record in chain order; the
// builder sets where each literal stands in the text and hands them to the
// link beside it.
uint32_t build_and_send(RVMDB_HANDLE* h, RVMDB_QUALIFIER* root, long long bfr_size, int nbr_of_values,
                        SQLLINK_VALUE* typed = nullptr, bool free_after = true);

// Writes a finished statement to the trace file (display modes Y and D)
// and, unless in mode D, sends it: on a new request node that becomes the
// handle's current one (a cursor), or on the handle's first request.
uint32_t send_text(RVMDB_HANDLE* h, std::string_view text, bool new_request,
                   const SQLLINK_VALUES* values = nullptr);

// Sends "USE <open database>" on the handle's current request, unless the
// connection is in that database already.
uint32_t send_use(RVMDB_HANDLE* h);

}  // namespace qx::db
