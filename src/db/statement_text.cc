#include "db/statement_text.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "db/statement_keywords.h"
#include "db/where_strip.h"

namespace qx::db {
namespace {

// Rooms up to this size are reserved up front.
constexpr size_t kReserveLimit = 1u << 20;

// The statement text with its room fixed up front: every write checks
// that it fits, and a write that does not fit spoils the whole text.
class BoundedText {
 public:
  BoundedText(size_t room, std::string& buffer) : room_(room), text_(buffer) {
    text_.clear();
    if (room < kReserveLimit) text_.reserve(room);
  }
  void put(const char* p, size_t n) {
    if (overflow_ || n > room_ - text_.size()) {
      overflow_ = true;
      return;
    }
    text_.append(p, n);
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void drop_last_blank() {
    if (!text_.empty() && text_.back() == ' ') text_.pop_back();
  }
  bool overflow() const { return overflow_; }
  const std::string& text() const { return text_; }
  const char* position() const { return text_.data() + text_.size(); }
  const char* end() const { return text_.data() + room_; }

 private:
  size_t room_;
  std::string& text_;
  bool overflow_ = false;
};

size_t text_length(const RVMDB_QUALIFIER* q) {
  if (!q->text || q->len_of_text <= 0) return 0;
  return static_cast<size_t>(q->len_of_text);
}

// The terminator a server kind expects after a statement.
std::string_view terminator(int server_kind) { return server_kind == SERVER_KIND_SQLSRV ? " " : ";"; }

class Composer {
 public:
  Composer(const StatementInput& in, std::string& text, StatementObserver* observer)
      : in_(in), out_(in.room, text), observer_(observer), values_left_(in.nbr_of_values) {}

  StatementOutcome run() {
    for (const RVMDB_QUALIFIER* q = in_.root; q && !out_.overflow(); q = q->next) write_record(q);
    if (!out_.overflow()) finish();
    outcome_.too_long = out_.overflow() || out_.text().size() > INT32_MAX;
    if (outcome_.too_long && observer_) observer_->refused_as_too_long(out_.position(), out_.end());
    return outcome_;
  }

 private:
  bool is_insert() const { return in_.root->request == _RVMDB_INSERT_INTO; }

  void write_record(const RVMDB_QUALIFIER* q) {
    const char* text = q->text;
    size_t len = text_length(q);
    std::string stripped;
    if (q->request == _RVMDB_WHERE) {
      stripped.assign(q->text ? q->text : "", len);
      if (!strip(stripped)) return;  // no keyword, and no blank for an empty clause
      text = stripped.c_str();
      len = stripped.size();
    } else {
      write_keyword(q->request);
    }
    if (in_.check_nul && len && std::memchr(text, '\0', len)) outcome_.nul_inside = true;
    if (q->request == _RVMDB_VALUE) place_value(len);
    if (len) out_.put(text, len);
    if (observer_) observer_->record_written(text, len, out_.text());
    if (q->request == _RVMDB_VALUE) {
      if (values_left_ > 1) out_.put(",");
      --values_left_;
    }
    out_.put(" ");
    if (observer_) observer_->record_done(out_.position(), out_.end(), q->next);
  }

  // Strips the copy of a where text; whether anything is left of it.
  bool strip(std::string& where) {
    if (observer_) observer_->where_before_strip(where);
    bool left = strip_where(where);
    if (observer_) observer_->where_after_strip(where);
    if (left) out_.put(clause_keyword(_RVMDB_WHERE));
    return left;
  }

  // SET is written before the first SET record only; an INSERT's values
  // open their parentheses before the first value.
  void write_keyword(int request) {
    if (request == _RVMDB_SET) {
      if (!keyword_written_) out_.put(clause_keyword(_RVMDB_SET));
      keyword_written_ = true;
    } else if (request == _RVMDB_VALUE) {
      if (is_insert() && !keyword_written_) out_.put(kValuesOpen);
      if (is_insert()) keyword_written_ = true;
    } else {
      out_.put(clause_keyword(request));
    }
  }

  void place_value(size_t len) {
    if (!in_.typed || outcome_.values_placed >= in_.nbr_of_values) return;
    SQLLINK_VALUE& v = in_.typed[outcome_.values_placed++];
    v.offset = static_cast<int32_t>(out_.text().size());
    v.length = static_cast<int32_t>(len);
  }

  void finish() {
    out_.drop_last_blank();
    if (is_insert()) out_.put(kValuesClose);
    out_.put(terminator(in_.server_kind));
  }

  const StatementInput& in_;
  BoundedText out_;
  StatementObserver* observer_;
  StatementOutcome outcome_;
  int values_left_;
  bool keyword_written_ = false;  // SET, or an INSERT's "VALUES ("
};

}  // namespace

StatementOutcome compose_statement(const StatementInput& in, std::string& text, StatementObserver* observer) {
  return Composer(in, text, observer).run();
}

}  // namespace qx::db
