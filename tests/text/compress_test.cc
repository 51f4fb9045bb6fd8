// qxcompress, qxdecompress and qxdecompressm: the token format, the limits
// and input cut short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "qx/text.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Compressed {
  unsigned result;
  Bytes bytes;
};

Compressed compress(const Bytes& input) {
  Bytes out(input.size() + 1, 0xEE);
  unsigned result = qxcompress(input.data(), out.data(), static_cast<unsigned>(input.size()));
  EXPECT_EQ(out.back(), 0xEE) << "wrote past size";
  out.resize(result > QX_COMPRESS_CLEANUP ? result : 0);
  return {result, out};
}

Bytes expand(const Bytes& input) {
  void* buffer = nullptr;
  unsigned length = qxdecompressm(input.data(), &buffer, static_cast<unsigned>(input.size()));
  EXPECT_NE(buffer, nullptr);
  Bytes out(static_cast<unsigned char*>(buffer), static_cast<unsigned char*>(buffer) + length);
  std::free(buffer);
  return out;
}

TEST(Compress, TokenFormat) {
  struct {
    const char* name;
    Bytes input;
    unsigned result;
    Bytes output;
  } rows[] = {
      {"run then literal", {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x42}, 5, {0xFE, 0x41, 0x06, 0x00, 0x42}},
      {"four equal stay literals", {0x41, 0x41, 0x41, 0x41}, 4, {0x41, 0x41, 0x41, 0x41}},
      {"five equal", {7, 7, 7, 7, 7}, 4, {0xFE, 7, 5, 0}},
      {"escape of a single marker",
       {1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 0xFE, 9},
       13,
       {1, 2, 3, 4, 0xFE, 5, 7, 0, 0xFE, 0xFE, 1, 0, 9}},
      {"markers in a short run", {9, 9, 9, 9, 9, 0xFE, 0xFE, 0xFE, 1, 2}, 10, {0xFE, 9, 5, 0, 0xFE, 0xFE, 3, 0, 1, 2}},
      {"marker run of five", {0xFE, 0xFE, 0xFE, 0xFE, 0xFE}, 4, {0xFE, 0xFE, 5, 0}},
      {"marker cannot fit", {1, 0xFE, 2, 3}, QX_COMPRESS_NOFIT, {}},
      {"no gain", {1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4, 5, 6}},
      {"three bytes", {1, 1, 1}, QX_COMPRESS_SHORT, {}},
      // The room check for a marker counts the marker itself, so a token
      // that would end exactly at the end is refused.
      {"marker token at the very end", {4, 4, 4, 4, 4, 4, 4, 0xFE}, QX_COMPRESS_NOFIT, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Compressed got = compress(row.input);
    EXPECT_EQ(got.result, row.result);
    if (row.result > QX_COMPRESS_CLEANUP) {
      EXPECT_EQ(got.bytes, row.output);
      EXPECT_EQ(expand(got.bytes), row.input);
    }
  }
}

TEST(Compress, LongRunsAreSplit) {
  Bytes input(65535 + 65535 + 10, 'z');
  Compressed got = compress(input);
  ASSERT_EQ(got.result, 12u);
  EXPECT_EQ(got.bytes, (Bytes{0xFE, 'z', 0xFF, 0xFF, 0xFE, 'z', 0xFF, 0xFF, 0xFE, 'z', 10, 0}));
  EXPECT_EQ(expand(got.bytes), input);
}

TEST(Compress, RoundTripsRandomRecords) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    Bytes input(4 + random() % 200);
    for (auto& b : input) b = static_cast<unsigned char>(random() % 3 == 0 ? 0xFE : random() % 4);
    SCOPED_TRACE(round);
    Compressed got = compress(input);
    if (got.result == QX_COMPRESS_NOFIT) continue;
    ASSERT_GE(got.result, 4u);
    ASSERT_EQ(expand(got.bytes), input);
  }
}

TEST(Compress, InPlaceUsesTheWorkBuffer) {
  Bytes buffer = {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x42};
  ASSERT_EQ(qxcompress(buffer.data(), buffer.data(), 7), 5u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{0xFE, 0x41, 0x06, 0x00, 0x42}));

  // A failure in place leaves the input as it was.
  Bytes tight = {1, 0xFE, 2, 3};
  EXPECT_EQ(qxcompress(tight.data(), tight.data(), 4), QX_COMPRESS_NOFIT);
  EXPECT_EQ(tight, (Bytes{1, 0xFE, 2, 3}));

  // A bigger buffer grows the work buffer; the clean-up call frees it and a
  // later call allocates anew.
  Bytes big(5000, 'q');
  ASSERT_EQ(qxcompress(big.data(), big.data(), 5000), 4u);
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 4), (Bytes{0xFE, 'q', 0x88, 0x13}));
  EXPECT_EQ(qxcompress(nullptr, nullptr, 0), QX_COMPRESS_CLEANUP);
  EXPECT_EQ(qxcompress(nullptr, nullptr, 100), QX_COMPRESS_CLEANUP);
  Bytes again(10, 'r');
  EXPECT_EQ(qxcompress(again.data(), again.data(), 10), 4u);
  EXPECT_EQ(qxcompress(nullptr, nullptr, 0), QX_COMPRESS_CLEANUP);
}

TEST(Compress, NullBuffersAreRefused) {
  Bytes out(10);
  EXPECT_EQ(qxcompress(nullptr, out.data(), 10), QX_COMPRESS_NOFIT);
  EXPECT_EQ(qxcompress(out.data(), nullptr, 10), QX_COMPRESS_NOFIT);
  EXPECT_EQ(qxcompress(nullptr, out.data(), 2), QX_COMPRESS_SHORT);
}

TEST(Decompress, Tokens) {
  // A zero count writes nothing and consumes the token.
  Bytes out(8, 0xEE);
  Bytes zero = {0xFE, 0x41, 0x00, 0x00};
  EXPECT_EQ(qxdecompress(zero.data(), out.data(), 4), 0u);
  EXPECT_EQ(out[0], 0xEE);

  Bytes token = {0xFE, 0x41, 0x06, 0x00, 0x42};
  void* buffer = nullptr;
  ASSERT_EQ(qxdecompressm(token.data(), &buffer, 5), 7u);
  EXPECT_EQ(Bytes(static_cast<unsigned char*>(buffer), static_cast<unsigned char*>(buffer) + 7),
            (Bytes{0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x42}));
  std::free(buffer);
}

TEST(Decompress, TokenCutShortIsIgnored) {
  // Each input ends inside a run token: only the bytes before it expand,
  // and nothing is read past the input (ASan would see it).
  const Bytes rows[] = {{'a', 0xFE}, {'a', 0xFE, 0x41}, {'a', 0xFE, 0x41, 0x05}};
  for (const Bytes& row : rows) {
    SCOPED_TRACE(row.size());
    Bytes input(row);  // exact size, so any over-read is caught
    Bytes out(16, 0xEE);
    EXPECT_EQ(qxdecompress(input.data(), out.data(), static_cast<unsigned>(input.size())), 1u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0xEE);
    EXPECT_EQ(expand(input), Bytes{'a'});
  }
}

TEST(Decompress, ExpansionBeyondFourGigabytesIsRefused) {
  // 65538 full run tokens announce 65538 * 65535 bytes, more than the result
  // can count: nothing is allocated.
  Bytes tokens;
  for (int i = 0; i < 65538; ++i) tokens.insert(tokens.end(), {0xFE, 0x41, 0xFF, 0xFF});
  void* buffer = reinterpret_cast<void*>(&tokens);
  EXPECT_EQ(qxdecompressm(tokens.data(), &buffer, static_cast<unsigned>(tokens.size())), 0u);
  EXPECT_EQ(buffer, nullptr);
}

TEST(Decompress, EmptyAndNull) {
  void* buffer = nullptr;
  EXPECT_EQ(qxdecompressm("", &buffer, 0), 0u);
  EXPECT_NE(buffer, nullptr);  // an empty expansion still gives a buffer
  std::free(buffer);
  EXPECT_EQ(qxdecompressm(nullptr, &buffer, 4), 0u);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(qxdecompressm("abc", nullptr, 3), 0u);
  EXPECT_EQ(qxdecompress(nullptr, &buffer, 3), 0u);
}

}  // namespace
