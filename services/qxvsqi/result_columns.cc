/*
 * Holds a result's column descriptions and current-row values, and mirrors them into one
 * heap-allocated SQLDA whose SQLVARs point into per-column buffers. reset sizes both the column
 * vector and the SQLDA. describe records each column's type, length and short name. The setters
 * convert an incoming value to the column's declared type, store it in the column's data string,
 * and call publish to refresh the SQLVAR's data pointer, length and indicator. Since the SQLVARs
 * point into std::string buffers, every change to a column's data must be followed by publish.
 * attach_names runs lazily on the first sqlda() after a describe.
 */
#include "result_columns.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "packed_decimal.h"

namespace qxvsqi {
namespace {

// The kind-8 error numbers a value conversion reports.
constexpr int kOverflow = 8115;      // arithmetic overflow
constexpr int kTruncation = 8152;    // data would be truncated
constexpr int kConversion = 245;     // conversion failed

// A decimal's precision must fit the low byte of sqllen.
constexpr unsigned kMaxPackedPrecision = 255;

// Fills err and returns false, so a setter can report a failure in one return statement.
bool fail(ValueError& err, int native, std::string text) {
  err.native = native;
  err.text = std::move(text);
  return false;
}

// A decimal column's sqllen keeps the precision in its low byte and the scale above it; for
// example, 0x0209 is precision 9, scale 2.
int precision_of(unsigned sqllen) { return static_cast<int>(sqllen & 0xFF); }
int scale_of(unsigned sqllen) { return static_cast<int>(sqllen >> 8); }

}  // namespace

// Discards every column and allocates a zeroed SQLDA sized for n SQLVARs, with sqln and sqld both
// n. Each column starts as an empty VARCHAR until describe is called for it.
void ResultColumns::reset(int n) {
  columns_.assign(static_cast<size_t>(n), Column{});
  size_t size = SQLDA_SIZE(n);
  // Raw operator new pairs with the header's deleter, which frees with operator delete; reset also
  // frees the previous SQLDA.
  sqlda_.reset(static_cast<SQLDA*>(::operator new(size)));
  std::memset(sqlda_.get(), 0, size);
  std::memcpy(sqlda_->sqldaid, "SQLDA   ", 8);
  sqlda_->sqldabc = static_cast<int32_t>(size);
  sqlda_->sqln = static_cast<int16_t>(n);
  sqlda_->sqld = static_cast<int16_t>(n);
}

// The SQLDA again with every whole name after its SQLVARs, NUL-ended, in
// column order; sqldabc counts them. A name holding a NUL ends there.
void ResultColumns::attach_names() {
  // Set before the null check, so even a missing SQLDA stops sqlda() from retrying on every call.
  names_attached_ = true;
  if (!sqlda_) return;
  size_t n = columns_.size();
  size_t head = SQLDA_SIZE(n);
  size_t size = head;
  // strnlen stops at an embedded NUL, so the size matches the copy below; names "ID" and "NAME"
  // add 3 + 5 = 8 bytes after the header.
  for (const Column& c : columns_) size += strnlen(c.name.c_str(), c.name.size()) + 1;
  std::unique_ptr<SQLDA, void (*)(SQLDA*)> grown{static_cast<SQLDA*>(::operator new(size)),
                                                 [](SQLDA* p) { ::operator delete(p); }};
  // Only the header and SQLVARs are copied; their sqldata and sqlind pointers still point into
  // columns_, so they stay valid in the new block.
  std::memcpy(grown.get(), sqlda_.get(), head);
  char* at = reinterpret_cast<char*>(grown.get()) + head;
  for (const Column& c : columns_) {
    size_t len = strnlen(c.name.c_str(), c.name.size());
    std::memcpy(at, c.name.data(), len);
    at[len] = '\0';
    at += len + 1;
  }
  grown->sqldabc = static_cast<int32_t>(size);
  sqlda_ = std::move(grown);
}

// Stores type and length on both the Column and its SQLVAR. It copies at most the fixed width of
// sqlnamec, blank-padded, with sqlnamel set to the copied length. It keeps the whole name for
// attach_names and leaves the column NULL.
void ResultColumns::describe(int i, std::string_view name, int sqltype, unsigned sqllen) {
  Column& c = columns_[i];
  c.sqltype = sqltype;
  c.sqllen = sqllen;
  SQLVAR& v = sqlda_->sqlvar[i];
  v.sqltype = static_cast<int16_t>(sqltype);
  v.sqllen = static_cast<uint16_t>(sqllen);
  size_t n = name.size() < sizeof v.sqlnamec ? name.size() : sizeof v.sqlnamec;
  std::memset(v.sqlnamec, ' ', sizeof v.sqlnamec);
  std::memcpy(v.sqlnamec, name.data(), n);
  v.sqlnamel = static_cast<int16_t>(n);
  c.name.assign(name);
  // A new name makes the appended names stale, so the next sqlda() rebuilds them.
  names_attached_ = false;
  set_null(i);  // a defined value before the first row
}

void ResultColumns::describe_decimal(int i, std::string_view name, int precision, int scale) {
  // Precision is rounded up to odd: precision 10 becomes 11, stored in (11 + 1) / 2 = 6 bytes.
  unsigned p = static_cast<unsigned>(precision) | 1u;
  // A description that cannot be packed falls back to an 8-byte FLOAT instead of failing; for
  // example, precision 300 gives p 301, which exceeds 255.
  if (precision < 1 || scale < 0 || scale > precision || p > kMaxPackedPrecision) {
    describe(i, name, SQLTYPE_FLOAT, sizeof(double));
  } else {
    describe(i, name, SQLTYPE_DECIMAL, p | static_cast<unsigned>(scale) << 8);
  }
}

// Points the SQLVAR at the column's current buffer. This must run after every change to data,
// because assigning or resizing a std::string can move its storage.
void ResultColumns::publish(int i) {
  Column& c = columns_[i];
  SQLVAR& v = sqlda_->sqlvar[i];
  v.sqldata = c.data.data();
  v.sqlind = &c.indicator;
  if (c.sqltype == SQLTYPE_VARCHAR) {
    // A VARCHAR buffer starts with a 2-byte length that sqldatalen leaves out.
    v.sqldatalen = static_cast<int32_t>(c.data.size() - 2);
  } else {
    v.sqldatalen = static_cast<int32_t>(c.data.size());
  }
  if (c.sqltype == SQLTYPE_BINARY) {
    // A BINARY column reports its actual size in sqllen, capped at 0xFFFF because the field is 16
    // bits.
    v.sqllen = static_cast<uint16_t>(c.data.size() > 0xFFFF ? 0xFFFF : c.data.size());
  }
}

// An indicator of -1 marks NULL. The buffer is still filled in the type's layout: a zero length
// for VARCHAR, blanks for CHAR, and sqllen zero bytes for fixed-size types.
void ResultColumns::set_null(int i) {
  Column& c = columns_[i];
  c.indicator = -1;
  switch (c.sqltype) {
    case SQLTYPE_VARCHAR:
      c.data.assign(2, '\0');
      break;
    case SQLTYPE_CHAR:
      c.data.assign(c.sqllen, ' ');
      break;
    case SQLTYPE_DECIMAL: {
      int p = precision_of(c.sqllen);
      // (p + 1) / 2 bytes, the same size the decimal setters use.
      c.data.assign(static_cast<size_t>(p + 1) / 2, '\0');
      c.data.back() = 0x0C;
      break;
    }
    case SQLTYPE_BINARY:
      c.data.clear();
      break;
    default:
      c.data.assign(c.sqllen, '\0');
  }
  publish(i);
}

// Stores text in the layout of a character or binary column; numeric columns are sent to
// set_number_text to be parsed.
bool ResultColumns::set_text(int i, std::string_view text, ValueError& err) {
  Column& c = columns_[i];
  switch (c.sqltype) {
    case SQLTYPE_VARCHAR: {
      // The first two bytes hold the length as a native-order uint16_t, and the bytes follow.
      uint16_t len = static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size());
      c.data.resize(2 + text.size());
      std::memcpy(c.data.data(), &len, 2);
      // An empty view may have a null data pointer, so memcpy is skipped for it.
      if (!text.empty()) std::memcpy(c.data.data() + 2, text.data(), text.size());
      break;
    }
    case SQLTYPE_CHAR: {
      // Trailing blanks do not count toward the fit: "AB   " passes in char(2) with used 2, but
      // "ABC" fails.
      size_t used = text.find_last_not_of(' ');
      used = used == std::string_view::npos ? 0 : used + 1;
      if (used > c.sqllen) {
        return fail(err, kTruncation, "value of " + std::to_string(used) + " bytes does not fit char(" +
                                          std::to_string(c.sqllen) + ")");
      }
      // The stored value is always padded with blanks to exactly sqllen bytes.
      c.data.assign(c.sqllen, ' ');
      if (used) std::memcpy(c.data.data(), text.data(), used);
      break;
    }
    case SQLTYPE_BINARY:
      c.data.assign(text);
      break;
    default:
      return set_number_text(i, text, err);
  }
  c.indicator = 0;
  publish(i);
  return true;
}

// Range checks reject values rather than wrapping them; 3000000000 fails in an INT column with the
// overflow number.
bool ResultColumns::set_integer(int i, int64_t value, ValueError& err) {
  Column& c = columns_[i];
  switch (c.sqltype) {
    case SQLTYPE_INT: {
      if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return fail(err, kOverflow, "value " + std::to_string(value) + " does not fit a 32-bit column");
      }
      int32_t v = static_cast<int32_t>(value);
      c.data.resize(sizeof v);
      std::memcpy(c.data.data(), &v, sizeof v);
      break;
    }
    case SQLTYPE_SMALLINT: {
      if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
        return fail(err, kOverflow, "value " + std::to_string(value) + " does not fit a 16-bit column");
      }
      int16_t v = static_cast<int16_t>(value);
      c.data.resize(sizeof v);
      std::memcpy(c.data.data(), &v, sizeof v);
      break;
    }
    case SQLTYPE_FLOAT: {
      double v = static_cast<double>(value);
      c.data.resize(sizeof v);
      std::memcpy(c.data.data(), &v, sizeof v);
      break;
    }
    case SQLTYPE_DECIMAL: {
      int p = precision_of(c.sqllen);
      int s = scale_of(c.sqllen);
      // A scaled decimal needs its digits shifted, which set_decimal does from text: 42 in
      // decimal(5,2) goes through "42".
      if (s > 0) return set_decimal(i, std::to_string(value), err);
      // With scale 0 the integer is packed directly; decimal(19,0) takes 10 bytes.
      c.data.resize(static_cast<size_t>(p + 1) / 2);
      if (pack_units(value, p, reinterpret_cast<unsigned char*>(c.data.data())) != DecimalStatus::kOk) {
        return fail(err, kOverflow, "value does not fit decimal(" + std::to_string(p) + ",0)");
      }
      break;
    }
    default:
      // Character and binary columns get the decimal digits as text.
      return set_text(i, std::to_string(value), err);
  }
  c.indicator = 0;
  publish(i);
  return true;
}

bool ResultColumns::set_double(int i, double value, ValueError& err) {
  Column& c = columns_[i];
  switch (c.sqltype) {
    case SQLTYPE_FLOAT:
      c.data.resize(sizeof value);
      std::memcpy(c.data.data(), &value, sizeof value);
      break;
    case SQLTYPE_INT:
    case SQLTYPE_SMALLINT:
      // Only finite whole values within about ±9.2e18 pass, which keeps the int64 cast below in
      // range. 3.5 or NaN fail as a conversion, and set_integer then checks the column's width.
      if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > 9.2e18) {
        return fail(err, kConversion, "value is not a whole number for an integer column");
      }
      return set_integer(i, static_cast<int64_t>(value), err);
    case SQLTYPE_DECIMAL: {
      if (!std::isfinite(value)) return fail(err, kConversion, "value is not a finite number");
      int64_t units = 0;
      // When scaled_units yields a count of units for the column's scale, that count is packed
      // directly. Otherwise the value is printed with exactly scale fraction digits and parsed by
      // set_decimal.
      if (scaled_units(value, scale_of(c.sqllen), units)) {
        int p = precision_of(c.sqllen);
        c.data.resize(static_cast<size_t>(p + 1) / 2);
        if (pack_units(units, p, reinterpret_cast<unsigned char*>(c.data.data())) != DecimalStatus::kOk) {
          return fail(err, kOverflow, "value does not fit decimal(" + std::to_string(p) + "," +
                                          std::to_string(scale_of(c.sqllen)) + ")");
        }
        break;
      }
      char text[400];
      std::snprintf(text, sizeof text, "%.*f", scale_of(c.sqllen), value);
      return set_decimal(i, text, err);
    }
    default: {
      char text[32];
      // %.17g gives enough digits to round-trip a double; 0.1 prints as 0.10000000000000001.
      std::snprintf(text, sizeof text, "%.17g", value);
      return set_text(i, text, err);
    }
  }
  c.indicator = 0;
  publish(i);
  return true;
}

// Packs numeric text into the column's (p + 1) / 2 bytes and maps pack_decimal's status to the
// overflow or conversion error number.
bool ResultColumns::set_decimal(int i, std::string_view text, ValueError& err) {
  Column& c = columns_[i];
  int p = precision_of(c.sqllen);
  c.data.resize(static_cast<size_t>(p + 1) / 2);
  switch (pack_decimal(text, p, scale_of(c.sqllen), reinterpret_cast<unsigned char*>(c.data.data()))) {
    case DecimalStatus::kOk:
      break;
    case DecimalStatus::kOverflow:
      return fail(err, kOverflow, "value does not fit decimal(" + std::to_string(p) + "," +
                                      std::to_string(scale_of(c.sqllen)) + ")");
    case DecimalStatus::kNotANumber:
      return fail(err, kConversion, "value is not a number for a decimal column");
  }
  c.indicator = 0;
  publish(i);
  return true;
}

bool ResultColumns::set_number_text(int i, std::string_view text, ValueError& err) {
  Column& c = columns_[i];
  switch (c.sqltype) {
    case SQLTYPE_DECIMAL:
      return set_decimal(i, text, err);
    case SQLTYPE_INT:
    case SQLTYPE_SMALLINT: {
      std::string s(text);
      char* end = nullptr;
      // errno is cleared first, so ERANGE afterwards can only come from this strtoll.
      errno = 0;
      long long v = std::strtoll(s.c_str(), &end, 10);
      // The whole text must be consumed: "-7" passes, while "12 " and "1.0" are rejected because
      // end stops at the blank or the point.
      if (s.empty() || *end != '\0' || errno == ERANGE) {
        return fail(err, kConversion, "value is not an integer for an integer column");
      }
      return set_integer(i, v, err);
    }
    case SQLTYPE_FLOAT: {
      std::string s(text);
      char* end = nullptr;
      double v = std::strtod(s.c_str(), &end);
      if (s.empty() || *end != '\0') return fail(err, kConversion, "value is not a number for a float column");
      return set_double(i, v, err);
    }
    default:
      return set_text(i, text, err);
  }
}

// Bytes are stored as-is, through set_text, and only in character or binary columns.
bool ResultColumns::set_bytes(int i, std::string_view bytes, ValueError& err) {
  Column& c = columns_[i];
  if (c.sqltype == SQLTYPE_BINARY || c.sqltype == SQLTYPE_VARCHAR || c.sqltype == SQLTYPE_CHAR) {
    return set_text(i, bytes, err);
  }
  return fail(err, kConversion, "binary value in a numeric column");
}

}  // namespace qxvsqi
