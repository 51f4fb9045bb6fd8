// Helpers for the SDS tests: buffers built through the public interface,
// released automatically, and raw bytes for buffers that no writer of ours
// would produce.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "qx/sds.h"

namespace sdstest {

// A value to put in a list: name, type and the value bytes in host form.
struct Value {
  std::string name;
  unsigned char type;
  std::vector<unsigned char> bytes;
};
Value long_value(std::string name, uint32_t v);
Value short_value(std::string name, uint16_t v);
Value text_value(std::string name, std::string text);

// A buffer owned by the test, released with SdsFreeBuffer.
class OwnedBuffer {
 public:
  OwnedBuffer() = default;
  explicit OwnedBuffer(void* p, uint32_t size) : p_(p), size_(size) {}
  ~OwnedBuffer();
  OwnedBuffer(OwnedBuffer&& other) noexcept;
  OwnedBuffer& operator=(OwnedBuffer&& other) noexcept;
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;

  void* get() const { return p_; }
  void** address() { return &p_; }
  uint32_t size() const { return size_; }
  uint32_t* size_address() { return &size_; }
  std::vector<unsigned char> bytes() const;

 private:
  void* p_ = nullptr;
  uint32_t size_ = 0;
};

// Packs the values through a list and SdsCreateBuffer (fails the test on error).
OwnedBuffer make_buffer(std::initializer_list<Value> values);

// Raw buffer bytes: header with the given total (default: the real size),
// the entry bytes and a terminator.
std::vector<unsigned char> raw_buffer(const std::vector<unsigned char>& entries,
                                      int64_t total = -1);
// One entry's raw bytes in network form with the given length word.
std::vector<unsigned char> raw_entry(uint32_t length_word, unsigned char type,
                                     const std::string& name_with_nul,
                                     const std::vector<unsigned char>& value);

}  // namespace sdstest
