// A request's qualifier chain under construction, and the typed values of
// an INSERT beside it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "qx/db.h"

namespace qx::db {

// A chain under construction. Its records and short value texts live in
// the chain itself (a request builds one per call: no heap for the usual
// statement); longer chains and texts go to the heap. The chain frees what
// it holds; the builder is told not to.
class Chain {
 public:
  Chain() = default;
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  ~Chain() {
    // Only what the chain made: a caller's text is never freed, whatever
    // code the caller gave its record.
    for (char* text : heap_texts_) std::free(text);
    for (RVMDB_QUALIFIER* q = root_; q;) {
      RVMDB_QUALIFIER* next = q->next;
      if (!in_records(q)) std::free(q);
      q = next;
    }
  }
  RVMDB_QUALIFIER* add(int request, const char* text, size_t len) {
    RVMDB_QUALIFIER* q = records_used_ < kRecords
                             ? &records_[records_used_++]
                             : static_cast<RVMDB_QUALIFIER*>(std::calloc(1, sizeof(RVMDB_QUALIFIER)));
    if (!q) return nullptr;
    *q = RVMDB_QUALIFIER{};
    q->request = request;
    q->text = const_cast<char*>(text);  // never written: the builder copies what it rewrites
    q->len_of_text = static_cast<int32_t>(len);
    if (!root_) {
      root_ = last_ = q;
    } else {
      q->prev = last_;
      last_->next = q;
      last_ = q;
    }
    return q;
  }
  // A value record owning its text.
  RVMDB_QUALIFIER* add_value(std::string_view text) {
    char* copy = nullptr;
    if (text.size() < sizeof texts_ - texts_used_) {
      copy = texts_ + texts_used_;
      texts_used_ += text.size() + 1;
    } else {
      heap_texts_.push_back(nullptr);  // its slot first, so the copy is never lost
      if (!(copy = static_cast<char*>(std::malloc(text.size() + 1)))) {
        heap_texts_.pop_back();
        return nullptr;
      }
      heap_texts_.back() = copy;
    }
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return add(_RVMDB_VALUE, copy, text.size());
  }
  RVMDB_QUALIFIER* root() const { return root_; }
  RVMDB_QUALIFIER* last() const { return last_; }

 private:
  static constexpr size_t kRecords = 24;
  bool in_records(const RVMDB_QUALIFIER* q) const { return q >= records_ && q < records_ + kRecords; }

  RVMDB_QUALIFIER* root_ = nullptr;
  RVMDB_QUALIFIER* last_ = nullptr;
  RVMDB_QUALIFIER records_[kRecords];
  size_t records_used_ = 0;
  char texts_[1024];
  size_t texts_used_ = 0;
  std::vector<char*> heap_texts_;
};

// The typed values of one INSERT: a row's usual count without the heap.
class SmallValues {
 public:
  void push_back(const SQLLINK_VALUE& v) {
    if (size_ < kInline) {
      inline_[size_] = v;
    } else {
      if (size_ == kInline) more_.assign(inline_, inline_ + kInline);
      more_.push_back(v);
    }
    ++size_;
  }
  size_t size() const { return size_; }
  SQLLINK_VALUE* data() { return size_ <= kInline ? inline_ : more_.data(); }

 private:
  static constexpr size_t kInline = 16;
  SQLLINK_VALUE inline_[kInline];
  std::vector<SQLLINK_VALUE> more_;
  size_t size_ = 0;
};

}  // namespace qx::db
