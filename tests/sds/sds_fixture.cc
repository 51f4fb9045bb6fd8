/*
 * Builds SDS test inputs in two ways. make_buffer feeds Value records through a list into
 * SdsCreateBuffer. raw_buffer and raw_entry assemble the bytes by hand, with big-endian length
 * words. The value helpers copy integers in host byte order, so a built buffer holds whatever the
 * library makes of host values. OwnedBuffer hands out its pointer and size fields by address so
 * SdsCreateBuffer can fill them, and releases the pointer with SdsFreeBuffer when it is destroyed
 * or assigned over.
 */
#include "sds_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace sdstest {

Value long_value(std::string name, uint32_t v) {
  std::vector<unsigned char> b(4);
  std::memcpy(b.data(), &v, 4);
  return {std::move(name), SDS_TYPE_LONG, b};
}

Value short_value(std::string name, uint16_t v) {
  std::vector<unsigned char> b(2);
  std::memcpy(b.data(), &v, 2);
  return {std::move(name), SDS_TYPE_SHORT, b};
}

Value text_value(std::string name, std::string text) {
  return {std::move(name), SDS_TYPE_TEXT, std::vector<unsigned char>(text.begin(), text.end())};
}

OwnedBuffer::~OwnedBuffer() {
  if (p_) SdsFreeBuffer(p_);
}

// The source gives up its pointer, so only one object ever frees it; the source's size field is
// left as it was.
OwnedBuffer::OwnedBuffer(OwnedBuffer&& other) noexcept
    : p_(std::exchange(other.p_, nullptr)), size_(other.size_) {}

OwnedBuffer& OwnedBuffer::operator=(OwnedBuffer&& other) noexcept {
  if (this != &other) {
    if (p_) SdsFreeBuffer(p_);
    p_ = std::exchange(other.p_, nullptr);
    size_ = other.size_;
  }
  return *this;
}

std::vector<unsigned char> OwnedBuffer::bytes() const {
  auto* b = static_cast<const unsigned char*>(p_);
  return {b, b + size_};
}

OwnedBuffer make_buffer(std::initializer_list<Value> values) {
  SDS_LIST* list = SdsInitList();
  EXPECT_NE(list, nullptr);
  for (const auto& v : values) {
    EXPECT_EQ(SdsAddListEntry(list, v.name.c_str(), static_cast<uint32_t>(v.bytes.size()),
                              v.bytes.data(), v.type),
              SDS_RC_SUCCESS)
        << v.name;
  }
  OwnedBuffer buffer;
  // These checks are EXPECT rather than ASSERT, so a failed create still reaches SdsFreeList and
  // the function still returns the buffer.
  EXPECT_EQ(SdsCreateBuffer(list, buffer.size_address(), buffer.address()), SDS_RC_SUCCESS);
  SdsFreeList(list);
  return buffer;
}

namespace {
void put_be32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
}  // namespace

std::vector<unsigned char> raw_buffer(const std::vector<unsigned char>& entries, int64_t total) {
  std::vector<unsigned char> out = {0x02, 0x25, 0x0D, 0x1D, 0x11, 0x71, 0x03, 0x13};
  put_be32(out, SDS_VERSION);
  // The 20 counts the 16 header bytes written above plus the 4-byte terminator, so the default
  // total of -1 gives the real length; for example, 10 entry bytes make a total of 30.
  put_be32(out, total < 0 ? static_cast<uint32_t>(20 + entries.size()) : static_cast<uint32_t>(total));
  out.insert(out.end(), entries.begin(), entries.end());
  put_be32(out, 0);
  return out;
}

std::vector<unsigned char> raw_entry(uint32_t length_word, unsigned char type,
                                     const std::string& name_with_nul,
                                     const std::vector<unsigned char>& value) {
  std::vector<unsigned char> out;
  put_be32(out, length_word);
  out.push_back(type);
  out.push_back(0);
  out.insert(out.end(), name_with_nul.begin(), name_with_nul.end());
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

}  // namespace sdstest
