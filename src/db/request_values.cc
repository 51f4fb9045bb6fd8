/*
 * Turns one INSERT or UPDATE value argument, chosen by its type code, into two forms: the literal
 * text placed in the statement (after an UPDATE's "= ") and a typed SQLLINK_VALUE that points at
 * the caller's data for binding. read_value picks one reader per kind. Each reader pulls its
 * addresses from the ArgReader in order and refuses a null address, and the text kinds also refuse
 * an embedded NUL before building anything. A failure comes back as the request's outcome with the
 * feedback already set, so the caller stops on anything other than success.
 */
#include "db/request_values.h"

#include <cstring>
#include <string_view>

#include "common/hex.h"
#include "db/db_trace.h"
#include "db/packed_text.h"
#include "db/results_feedback.h"
#include "db/sql_literal.h"

namespace qx::db {
namespace {

// The longest literal of a packed value (precision up to 255) and its NUL.
constexpr size_t kDecimalLiteral = 256 + 3;

// A value given by a null address is refused: storing 0 or '' for it
// would put data nobody gave.
uint32_t null_value(RVMDB_HANDLE* h) { return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NULLVALUE); }

// Refuses a text value whose given length spans a NUL character; memchr finds it anywhere in the
// first n bytes.
uint32_t nul_inside(RVMDB_HANDLE* h) { return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NULVALUE); }

// The reformatting of a quoted value and its finished literal, as the trace
// of a string or varchar value shows them. `value` holds the literal after
// its optional "= ".
void trace_string_value(RVMDB_HANDLE* h, const char* prefix, std::string_view chars, const std::string& value) {
  // Only a value holding a quote gets the reformat lines. The doubled text is what lies after the
  // literal's first quote, less its last character: for a literal such as = 'it''s' that leaves
  // it''s, 5 characters.
  if (chars.find('\'') != std::string_view::npos) {
    std::string_view doubled(value);
    doubled.remove_prefix(doubled.find('\'') + 1);
    doubled.remove_suffix(1);
    trace(h, "%s: nbr_chars = %d\n", prefix, static_cast<int>(doubled.size()));
    trace(h, "%s: sq_text = " QX_TRACE_PTR "\n", prefix, ptr(doubled.data()));
    trace(h, "%s: *sq_text = %.*s\n", prefix, static_cast<int>(doubled.size()), doubled.data());
  }
  trace(h, "%s: string_len = %d\n", prefix, static_cast<int>(chars.size()));
}

template <class Integer>
uint32_t read_integer(RVMDB_HANDLE* h, ArgReader& args, const ValueContext& ctx, ValueArgument& out) {
  // The integer is read through its address, and the pointer type picks int32_t or uint16_t; the
  // bound form carries the number itself and no data pointer.
  auto* p = static_cast<const Integer*>(args.next_ptr());
  if (!p) return null_value(h);
  out.text = ctx.eq + std::to_string(*p);
  out.bound = {SQLLINK_VALUE_INTEGER, 0, 0, 0, *p, nullptr};
  return RVMDB_RC_SUCCESS;
}

// _RVMDB_STRING (quoted) and _RVMDB_RAW (as it stands): a length, then the
// characters.
uint32_t read_text(RVMDB_HANDLE* h, int code, ArgReader& args, const ValueContext& ctx, ValueArgument& out) {
  // The length comes before the address. A negative or zero length is an empty value, yet a null
  // address is still refused.
  int len = args.next_int();
  auto* p = static_cast<const char*>(args.next_ptr());
  if (!p) return null_value(h);
  size_t n = len > 0 ? static_cast<size_t>(len) : 0;
  if (n && std::memchr(p, '\0', n)) return nul_inside(h);
  std::string_view chars(p, n);
  if (code == _RVMDB_STRING && chars.find('\'') != std::string_view::npos) {
    trace(h, "%s: SINGLE_QUOTE found, reformat.\n", ctx.prefix);
    trace(h, "%s: host_len = %d\n", ctx.prefix, len);
  }
  // Raw text goes in as given, unquoted, and marks the argument raw, which makes WriteStatement
  // stop carrying typed values. A string is quoted through quoted_literal.
  out.raw = code == _RVMDB_RAW;
  out.text = ctx.eq + (out.raw ? std::string(chars) : quoted_literal(chars));
  if (!out.raw) trace_string_value(h, ctx.prefix, chars, out.text);
  // The bound form points at the caller's n characters, not at the quoted literal.
  out.bound = {SQLLINK_VALUE_TEXT, 0, 0, static_cast<int32_t>(n), 0, chars.data()};
  return RVMDB_RC_SUCCESS;
}

uint32_t read_varchar(RVMDB_HANDLE* h, ArgReader& args, const ValueContext& ctx, ValueArgument& out) {
  auto* hv = static_cast<const RVMDB_VARCHAR_HV*>(args.next_ptr());
  // Only a varchar with a length but no data address is refused. A null data address with zero
  // length is an empty value, bound to "" rather than to a null pointer.
  if (!hv || (!hv->data_p && hv->len)) return null_value(h);
  size_t n = hv->data_p ? hv->len : 0;
  if (n && std::memchr(hv->data_p, '\0', n)) return nul_inside(h);
  std::string_view chars(n ? hv->data_p : "", n);
  if (chars.find('\'') != std::string_view::npos) {
    trace(h, "%s: SINGLE_QUOTE found, reformat.\n", ctx.prefix);
    trace(h, "%s: ushort = %d\n", ctx.prefix, static_cast<int>(n));
  }
  out.text = ctx.eq + quoted_literal(chars);
  trace_string_value(h, ctx.prefix, chars, out.text);
  out.bound = {SQLLINK_VALUE_TEXT, 0, 0, static_cast<int32_t>(n), 0, chars.data()};
  return RVMDB_RC_SUCCESS;
}

// A packed value that cannot be read names the column it was meant for.
uint32_t bad_decimal(RVMDB_HANDLE* h, const RVMDB_QUALIFIER* last) {
  // With no record before, or one with no text, the column name is empty; otherwise len_of_text
  // characters of that record's text are copied. The outcome is RECOVER, not FAILURE.
  const char* column = last && last->text ? last->text : "";
  std::string name(column, last ? static_cast<size_t>(last->len_of_text) : 0);
  h->feedback_p->rc = RVMDB_RC_RECOVER;
  h->feedback_p->fdbk = RVMDB_FDBK_DECIMAL;
  fill_feedback_text(h->feedback_p, name.c_str(), RVMDB_INSERT_STRING);
  return RVMDB_RC_RECOVER;
}

uint32_t read_decimal(RVMDB_HANDLE* h, ArgReader& args, const ValueContext& ctx, ValueArgument& out) {
  auto* desc = static_cast<const RVMDB_DECDESC*>(args.next_ptr());
  // packed_to_text writes the literal into this buffer and returns false for a value it cannot
  // read. A null descriptor takes the same path, naming the column rather than reporting a null
  // address.
  char literal[kDecimalLiteral];
  if (!desc || !packed_to_text(*desc, literal)) return bad_decimal(h, ctx.last);
  out.text = ctx.eq + std::string(literal);
  out.bound = {SQLLINK_VALUE_DECIMAL, 0, 0, 0, 0, nullptr};  // its text once the record holds it
  return RVMDB_RC_SUCCESS;
}

uint32_t read_binary(RVMDB_HANDLE* h, ArgReader& args, const ValueContext& ctx, ValueArgument& out) {
  auto* hv = static_cast<const RVMDB_BINARY_HV*>(args.next_ptr());
  if (!hv || (!hv->data_p && hv->len)) return null_value(h);
  // The value becomes a 0x literal with two hex digits per byte, reserved up front; zero bytes
  // give just 0x, and the bound data is "".
  out.text = std::string(ctx.eq) + "0x";
  size_t n = hv->data_p ? hv->len : 0;
  out.text.reserve(out.text.size() + 2 * n);
  for (size_t i = 0; i < n; ++i) qx::hex::append_byte(out.text, hv->data_p[i]);
  out.bound = {SQLLINK_VALUE_BLOB, 0, 0, static_cast<int32_t>(n), 0, n ? reinterpret_cast<const char*>(hv->data_p) : ""};
  return RVMDB_RC_SUCCESS;
}

}  // namespace

uint32_t read_value(RVMDB_HANDLE* h, int code, ArgReader& args, const ValueContext& ctx, ValueArgument& out) {
  switch (code) {
    case _RVMDB_INT: return read_integer<int32_t>(h, args, ctx, out);
    case _RVMDB_USHORT: return read_integer<uint16_t>(h, args, ctx, out);
    case _RVMDB_STRING:
    case _RVMDB_RAW: return read_text(h, code, args, ctx, out);
    case _RVMDB_VARCHAR: return read_varchar(h, args, ctx, out);
    case _RVMDB_DECIMAL: return read_decimal(h, args, ctx, out);
    case _RVMDB_BINARY: return read_binary(h, args, ctx, out);
    // Any other code is refused as a bad value, with nothing read from the arguments.
    default: return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADVALUE);
  }
}

}  // namespace qx::db
