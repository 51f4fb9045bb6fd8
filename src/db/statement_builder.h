// Statement building: a qualifier chain into one SQL text, sent on the
// right request node; and the "USE" that selects a request's database.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

// rvsdb_sql: frees the chain (records and value texts) in every case.
uint32_t build_and_send(RVMDB_HANDLE* h, RVMDB_QUALIFIER* root, long long bfr_size, int nbr_of_values);

// Sends "USE <open database>" on the handle's current request, unless the
// connection is in that database already.
uint32_t send_use(RVMDB_HANDLE* h);

// Frees every record of a chain and the value texts it owns.
void free_chain(RVMDB_QUALIFIER* root);

}  // namespace qx::db
