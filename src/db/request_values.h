// The value arguments of an INSERT or UPDATE: each read from the arguments
// into its literal text and its typed form for the link to bind.
#pragma once

#include <cstdint>
#include <string>

#include "db/arg_reader.h"
#include "qx/db.h"

namespace qx::db {

struct ValueArgument {
  std::string text;     // the literal, after the UPDATE's "= "
  SQLLINK_VALUE bound{};  // a decimal's data is its record's text, set later
  bool raw = false;     // caller's text: the statement is to be read as text
};

struct ValueContext {
  const char* prefix;            // of the trace lines
  const char* eq;                // "= " in an UPDATE, else empty
  const RVMDB_QUALIFIER* last;   // the record before: a bad decimal names it
};

// Reads the value of `code`. RVMDB_RC_SUCCESS, or the request's outcome
// with the feedback set (a null address, a NUL inside, a bad decimal, an
// unknown code).
uint32_t read_value(RVMDB_HANDLE* h, int code, ArgReader& args, const ValueContext& ctx, ValueArgument& out);

}  // namespace qx::db
