// The message compiler: message source text to the binary catalogue format.
//
// Source format, one directive or message per line; '!' starts a comment line:
//   .FACILITY NAME NUMBER   opens a facility (name at most 11 characters)
//   .SEVERITY LEVEL         WARNING, SUCCESS, ERROR, INFORMATIONAL or FATAL
//   .BASE NUMBER            number of the next message (never lower than used)
//   IDENT text...           a message: number = the next number, text becomes
//                           "-L-IDENT, text" with L the severity letter
//   .END                    closes the facility
// A text may be written in double quotes to keep blanks at its ends.
// Conversions are printf-style; "%2$s" names its insert explicitly and
// compiles to the insert-order bytes (the text keeps "%s").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qxmsgc {

struct Message {
  uint32_t number = 0;
  std::string text;                  // as stored: "-L-IDENT, ..."
  std::array<unsigned char, 12> order{};  // insert order bytes
};

struct Facility {
  std::string name;
  uint32_t number = 0;
  std::vector<Message> messages;
};

struct Catalogue {
  std::vector<Facility> facilities;
};

struct Diagnostic {
  std::string file;
  int line = 0;
  int index = 0;  // entry of the catalogue I/O error table
  std::string text;  // "FILE:LINE: %QXIMSGV_F_00nn ..."
};

// Parses one source text and appends its facilities to `catalogue`.
// Returns false and fills `error` at the first fault.
bool parse_source(std::string_view source, std::string_view file_name, Catalogue& catalogue,
                  Diagnostic& error);

// Lays the catalogue out: 160-byte header, index, end record, texts.
std::vector<unsigned char> build_catalogue(const Catalogue& catalogue);

// The text of entry `index` of the catalogue I/O error table, with its
// argument, as "%QXIMSGV_F_00nn ...".
std::string io_error_text(int index, std::string_view argument);

}  // namespace qxmsgc
