// Statement text: a qualifier chain and a server kind into one SQL text.
// A pure function of its input; what it does on the way is told to an
// optional observer (the call trace), so it needs neither link nor file.
#pragma once

#include <cstddef>
#include <string>

#include "qx/db.h"

namespace qx::db {

// The room of a statement in a buffer of `bfr_size` as a caller of
// rvsdb_sql counts it: the buffer it would allocate is this many bytes
// longer than it names, less the two length bytes and the NUL.
constexpr size_t kBufferExtra = 4;
constexpr size_t kLengthBytes = 2;
constexpr size_t kNulByte = 1;
constexpr size_t statement_room(long long bfr_size) {
  return static_cast<size_t>(bfr_size < 0 ? 0 : bfr_size) + kBufferExtra - kLengthBytes - kNulByte;
}

struct StatementInput {
  const RVMDB_QUALIFIER* root;
  // The room of the statement: the text and its terminator fit in it.
  size_t room;
  int nbr_of_values;
  int server_kind;
  // Whether a NUL inside a record's text is to be reported (a caller's
  // chain may hold one; the requests' own chains never do).
  bool check_nul;
  // When given, one entry per value record in chain order: offset and
  // length of each literal in the text are set.
  SQLLINK_VALUE* typed;
};

struct StatementOutcome {
  bool too_long = false;
  bool nul_inside = false;
  int values_placed = 0;  // entries of `typed` set
};

// The steps of composing, for whoever wants to show them.
class StatementObserver {
 public:
  virtual ~StatementObserver() = default;
  virtual void where_before_strip(const std::string& where) = 0;
  virtual void where_after_strip(const std::string& where) = 0;
  // A record's text was written; `so_far` is the whole text yet.
  virtual void record_written(const char* text, size_t len, const std::string& so_far) = 0;
  // The record is done: where the next write goes, where the room ends.
  virtual void record_done(const char* position, const char* end, const RVMDB_QUALIFIER* next) = 0;
  virtual void refused_as_too_long(const char* position, const char* end) = 0;
};

// Writes the statement into `text` (cleared first; its capacity is kept).
// WHERE texts are stripped of match-everything predicates on a copy.
StatementOutcome compose_statement(const StatementInput& in, std::string& text,
                                   StatementObserver* observer = nullptr);

}  // namespace qx::db
