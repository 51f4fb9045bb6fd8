// QXtrans and QXtransn: character maps and named operations.
#include <gtest/gtest.h>

#include <string>

#include "qx/text.h"
#include "text/translate.h"

namespace {

// Runs QXtrans on a private copy of `text` and checks that it hands back the same buffer it was
// given, so each test compares only the translated bytes.
std::string trans(std::string text, const char* to, const char* from, char pad) {
  char* result = QXtrans(text.data(), to, from, pad);
  EXPECT_EQ(result, text.data());
  return text;
}

TEST(Translate, ByCharacterMap) {
  EXPECT_EQ(trans("ab*c?", "%_", "*?", 0), "ab%c_");
  // A `to` shorter than `from` maps the remaining bytes of `from` to `pad`: here 'a' becomes 'x',
  // and 'b' and 'c' both become '-', while 'd' is not in `from` and stays.
  EXPECT_EQ(trans("abcd", "x", "abc", '-'), "x--d");
  // A byte named twice takes its last mapping.
  EXPECT_EQ(trans("aa", "xy", "aa", 0), "yy");
  // Bytes above 127 map like any other.
  EXPECT_EQ(trans("\xE9t\xE9", "e", "\xE9", 0), "ete");
}

TEST(Translate, EbcdicTables) {
  EXPECT_EQ(trans("A0", "toebcdic", nullptr, 0), "\xC1\xF0");
  EXPECT_EQ(trans("\xC1", "toascii", nullptr, 0), "A");
  // Bytes from 128 up pass through toebcdic unchanged, as the round-trip test checks for each of
  // them.
  EXPECT_EQ(trans("\x80", "toebcdic", nullptr, 0), "\x80");
  struct {
    unsigned char ascii, ebcdic;
  } changed[] = {{0x1C, 0x22}, {'[', 0xAD}, {']', 0xBD}, {'^', 0x5F}, {'|', 0x6A}};
  for (const auto& row : changed) {
    SCOPED_TRACE(static_cast<int>(row.ascii));
    EXPECT_EQ(qx::text::kAsciiToEbcdic[row.ascii], row.ebcdic);
  }
  struct {
    unsigned char ebcdic, ascii;
  } back[] = {{0x16, 0x18}, {0x35, 0x1E}, {0x4F, '|'}, {0x6A, '|'}, {0x8B, '{'},
              {0xC0, '{'},  {0x9B, '}'},  {0xD0, '}'}, {0xAD, '['}, {0x22, 0x1C}};
  for (const auto& row : back) {
    SCOPED_TRACE(static_cast<int>(row.ebcdic));
    EXPECT_EQ(qx::text::kEbcdicToAscii[row.ebcdic], row.ascii);
  }
}

TEST(Translate, EbcdicRoundTripsEveryAsciiCodeButBackspace) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    unsigned char there = qx::text::kAsciiToEbcdic[c];
    if (c >= 128) {
      EXPECT_EQ(there, c);
      continue;
    }
    // Backspace, 0x08, comes back as 0x18; every other code below 128 returns to itself after
    // going to EBCDIC and back.
    EXPECT_EQ(qx::text::kEbcdicToAscii[there], c == 0x08 ? 0x18 : c);
  }
}

TEST(Translate, CaseAndGraphic) {
  EXPECT_EQ(trans("aBc1", "toupper", nullptr, 0), "ABC1");
  EXPECT_EQ(trans("aBc1", "tolower", nullptr, 0), "abc1");
  // tograph keeps printable ASCII and puts the pad in place of the blank, the tab, DEL and the
  // byte above 127.
  EXPECT_EQ(trans("a b\t\x7F\xE9~", "tograph", nullptr, '.'), "a.b...~");
}

TEST(Translate, RefusalsLeaveTheBufferAlone) {
  std::string text = "abc";
  // An unknown name, a name in capitals, a null `to`, a zero length and a null or empty buffer
  // each return null, and none of these calls changes "abc".
  EXPECT_EQ(QXtrans(text.data(), "nosuch", nullptr, 0), nullptr);
  EXPECT_EQ(QXtrans(text.data(), "TOASCII", nullptr, 0), nullptr);
  EXPECT_EQ(QXtrans(text.data(), nullptr, "a", 0), nullptr);
  EXPECT_EQ(QXtransn(text.data(), "x", "a", 0, 0), nullptr);
  EXPECT_EQ(QXtrans(nullptr, "toupper", nullptr, 0), nullptr);
  EXPECT_EQ(text, "abc");
  std::string empty;
  EXPECT_EQ(QXtrans(empty.data(), "toupper", nullptr, 0), nullptr);
}

TEST(Translate, LengthLimitsTheWork) {
  char buffer[] = {'a', 'b', 'c', 'd'};
  // The length, 2, bounds the work: the buffer has no terminator and its last two bytes stay as
  // they are.
  EXPECT_EQ(QXtransn(buffer, "toupper", nullptr, 0, 2), buffer);
  EXPECT_EQ(std::string(buffer, 4), "ABcd");
}

}  // namespace
