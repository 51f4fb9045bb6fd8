// Name comparison ignores the case of ASCII letters only, whole names, at
// every position of names of any length (the comparison works a word at a
// time, so positions inside and after the first eight bytes both count).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qx/sds.h"
#include "sds/entry_reader.h"
#include "sds_fixture.h"

namespace {

unsigned char reference_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

TEST(SdsNameMatch, EveryBytePairAtAWordAndATailPosition) {
  for (size_t position : {size_t{3}, size_t{9}}) {
    for (int a = 1; a < 256; ++a) {
      for (int b = 1; b < 256; ++b) {
        std::string x = "abcdefghij", y = x;
        x[position] = static_cast<char>(a);
        y[position] = static_cast<char>(b);
        const bool expected = reference_lower(static_cast<unsigned char>(a)) ==
                              reference_lower(static_cast<unsigned char>(b));
        if (qx::sds::same_name(x, y) != expected) {
          ADD_FAILURE() << "position " << position << " bytes " << a << " and " << b;
          return;
        }
      }
    }
  }
}

TEST(SdsNameMatch, NamesOfEveryLengthAreFoundWhateverTheirCase) {
  for (size_t length = 1; length <= 20; ++length) {
    SCOPED_TRACE(length);
    std::string name, asked, longer;
    for (size_t i = 0; i < length; ++i) {
      name += static_cast<char>('a' + i);
      asked += static_cast<char>('A' + i);
    }
    longer = name + "x";
    sdstest::OwnedBuffer buffer = sdstest::make_buffer(
        {sdstest::long_value(longer, 1), sdstest::long_value(name, 2), sdstest::text_value(name + "_", "t")});
    void* value = nullptr;
    uint32_t data_length = 0;
    ASSERT_EQ(SdsGetBufferEntry(asked.c_str(), buffer.get(), &data_length, &value), SDS_RC_SUCCESS);
    uint32_t v = 0;
    std::memcpy(&v, value, 4);  // values are not aligned inside a buffer
    EXPECT_EQ(v, 2u);
    char walked[32];
    void* cursor = nullptr;
    ASSERT_EQ(SdsGetBufferEntries(walked, buffer.get(), &data_length, nullptr, nullptr, &cursor), SDS_RC_SUCCESS);
    EXPECT_EQ(walked, longer);
  }
}

}  // namespace
