// The arguments of one rvsdb call, read in order from the variable list or,
// after _RVMDB_ARGV, from the caller's vector of pointer-sized words.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace qx::db {

class ArgReader {
 public:
  explicit ArgReader(va_list* args) : args_(args) {}
  void use_vector(const intptr_t* words) { words_ = words; }

  int next_int() { return words_ ? static_cast<int>(*words_++) : va_arg(*args_, int); }
  void* next_ptr() { return words_ ? reinterpret_cast<void*>(*words_++) : va_arg(*args_, void*); }
  // A text argument; a null one reads as empty.
  const char* next_text() {
    auto* text = static_cast<const char*>(next_ptr());
    return text ? text : "";
  }

 private:
  va_list* args_;
  const intptr_t* words_ = nullptr;
};

}  // namespace qx::db
