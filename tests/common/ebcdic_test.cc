// One pair of EBCDIC tables for QXtrans and the SDS character set: both
// families give the same bytes, also where their tables once differed
// ('|' and the record separator 0x1E).
#include <gtest/gtest.h>

#include <string>

#include "qx/text.h"
#include "sds/host_form.h"

namespace {

unsigned char trans(unsigned char byte, const char* operation) {
  char buffer[1] = {static_cast<char>(byte)};
  EXPECT_EQ(QXtransn(buffer, operation, nullptr, 0, 1), buffer);
  return static_cast<unsigned char>(buffer[0]);
}

unsigned char sds_to_ebcdic(unsigned char byte) {
  qx::sds::ascii_to_ebcdic(&byte, 1);
  return byte;
}

unsigned char sds_to_ascii(unsigned char byte) {
  qx::sds::ebcdic_to_ascii(&byte, 1);
  return byte;
}

TEST(EbcdicTables, BothFamiliesWriteTheSameEbcdic) {
  struct Row {
    unsigned char ascii, ebcdic;
  } rows[] = {
      {'|', 0x6A},  // the library's vertical bar (code page 037 writes 0x4F)
      {0x1E, 0x1E}, // the record separator stays where code page 037 has it
      {'A', 0xC1}, {'Z', 0xE9}, {'a', 0x81}, {'z', 0xA9}, {'0', 0xF0}, {'9', 0xF9}, {' ', 0x40},
      {'[', 0xAD}, {']', 0xBD}, {'^', 0x5F}, {0x1C, 0x22}, {'\n', 0x25}, {0x00, 0x00}, {0x80, 0x80},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.ascii));
    EXPECT_EQ(trans(row.ascii, "toebcdic"), row.ebcdic);
    EXPECT_EQ(sds_to_ebcdic(row.ascii), row.ebcdic);
  }
}

TEST(EbcdicTables, BothFamiliesReadCharactersAlike) {
  struct Row {
    unsigned char ebcdic, ascii;
  } rows[] = {
      {0x4F, '|'}, {0x6A, '|'},  // code page 037's bar and the library's
      {0x8B, '{'}, {0xC0, '{'}, {0x9B, '}'}, {0xD0, '}'},
      {0xC1, 'A'}, {0xA9, 'z'}, {0xF0, '0'}, {0x40, ' '}, {0xAD, '['}, {0xBD, ']'}, {0x5F, '^'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.ebcdic));
    EXPECT_EQ(trans(row.ebcdic, "toascii"), row.ascii);
    EXPECT_EQ(sds_to_ascii(row.ebcdic), row.ascii);
  }
}

TEST(EbcdicTables, OnlySdsTurnsWhatIsNoCharacterIntoASpace) {
  struct Row {
    unsigned char ebcdic, toascii;
  } rows[] = {
      {0x35, 0x1E}, {0x25, '\n'}, {0x01, 0x01},  // controls
      {0x41, 0x41}, {0xBA, 0xBA}, {0xFF, 0xFF},  // codes without an ASCII character
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.ebcdic));
    EXPECT_EQ(trans(row.ebcdic, "toascii"), row.toascii);
    EXPECT_EQ(sds_to_ascii(row.ebcdic), ' ');
  }
  EXPECT_EQ(sds_to_ascii(0x00), 0x00);
}

}  // namespace
