// Sending one statement on the handle's current request node: the
// statement buffer, the USE that puts the connection in the handle's
// database, and what a lost connection means to the statement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/db.h"

namespace qx::db {

// What a lost connection means to a statement: outside a transaction it
// is made again and the statement sent once more (every rule); inside one
// it is reported (kReport), or the statement runs on a new connection
// (kRetry, BEGIN), or counts as done (kTransactionGone, ROLLBACK).
enum class LostConnection { kReport, kRetry, kTransactionGone };

// Sends a statement on the handle's current request, after a USE of the
// handle's database when the connection is in another one; frees the buffer.
// `values`: the statement's values typed, for the link to bind (word 1).
uint32_t send_statement(RVMDB_HANDLE* h, SQLCA** sqlca_pp, char* buffer,
                        LostConnection lost = LostConnection::kReport, const SQLLINK_VALUES* values = nullptr);

// Sends "USE <handle's database>" on the current request unless the
// connection is in that database already.
uint32_t select_database(RVMDB_HANDLE* h);

// Records the database the connection is in (after a connect).
void set_connection_database(const char* name);

// The statement buffer for `text`: a 16-bit length (0xFFFF for 65535 bytes
// or more: the link then reads to the NUL), the text and a NUL. Null when
// memory runs out.
char* make_statement_buffer(const char* text, size_t len);

// Writes a statement to the trace file in lines of 78 characters (display
// modes Y and D).
void display_statement(const RVMDB_HANDLE* h, const char* text, size_t len);

}  // namespace qx::db
