// The columns of a result as the link hands them out: an SQLDA describing
// them and, per row, each value in the layout of its sqltype (qx/sqllink.h).
// Buffers are kept from row to row, so a fetch allocates only when a value
// outgrows its buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qx/sqllink.h"

namespace qxvsqi {

// A value that its column cannot take: a kind-8 error number and a text.
struct ValueError {
  int native = 0;
  std::string text;
};

class ResultColumns {
 public:
  // Starts a new description with n columns.
  void reset(int n);
  void describe(int i, std::string_view name, int sqltype, unsigned sqllen);
  // Describes a numeric(p,s) column: 484 with an odd precision, or 480 when
  // the precision does not fit the byte of sqllen.
  void describe_decimal(int i, std::string_view name, int precision, int scale);
  int count() const { return static_cast<int>(columns_.size()); }
  int sqltype(int i) const { return columns_[i].sqltype; }
  // The SQLDA; after the columns are described, the whole names follow its
  // SQLVARs (qx/sqllink.h).
  SQLDA* sqlda() {
    if (!names_attached_) attach_names();
    return sqlda_.get();
  }

  // Per-row values; the setters convert to the column's type and fail with
  // a ValueError rather than cut or wrap a value.
  void set_null(int i);
  bool set_text(int i, std::string_view text, ValueError& err);
  bool set_integer(int i, int64_t value, ValueError& err);
  bool set_double(int i, double value, ValueError& err);
  bool set_number_text(int i, std::string_view text, ValueError& err);  // a number written out
  bool set_bytes(int i, std::string_view bytes, ValueError& err);

 private:
  struct Column {
    int sqltype = SQLTYPE_VARCHAR;
    unsigned sqllen = 0;
    std::string data;
    int16_t indicator = 0;
    std::string name;
  };
  void publish(int i);
  void attach_names();
  bool set_decimal(int i, std::string_view text, ValueError& err);

  std::vector<Column> columns_;
  bool names_attached_ = true;
  std::unique_ptr<SQLDA, void (*)(SQLDA*)> sqlda_{nullptr, [](SQLDA* p) { ::operator delete(p); }};
};

}  // namespace qxvsqi
