// The message compiler: message source text to the binary catalogue format.
//
// Source format, one directive or message per line; '!' starts a comment,
// on a line of its own, after a directive or after a quoted text:
//   .FACILITY NAME NUMBER   opens a facility (name at most 11 characters)
//   .SEVERITY LEVEL         WARNING, SUCCESS, ERROR, INFORMATIONAL or FATAL
//   .BASE NUMBER            number of the next message (never lower than used)
//   IDENT text...           a message: number = the next number, text becomes
//                           "-L-IDENT, text" with L the severity letter
//   .END                    closes the facility
// A text may be written in double quotes to keep blanks at its ends.
// Conversions are printf-style; "%2$s" names its insert explicitly and
// compiles to the insert-order bytes (the text keeps "%s"). An insert is read
// either as a text (%s) or as a number, never both.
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
  std::string file;  // the source and line of its .FACILITY directive
  int line = 0;
};

struct Catalogue {
  std::vector<Facility> facilities;
};

inline constexpr int kNoTableEntry = -1;

struct Diagnostic {
  std::string file;
  int line = 0;
  int index = 0;     // entry of the catalogue I/O error table, or kNoTableEntry
  std::string text;  // "FILE:LINE: %QXIMSGV_F_00nn ..." or "FILE:LINE: what is wrong"
};

// Parses one source text and appends its facilities to `catalogue`.
// Returns false and fills `error` at the first fault.
bool parse_source(std::string_view source, std::string_view file_name, Catalogue& catalogue,
                  Diagnostic& error);

// Checks that every facility belongs in the catalogue file `output` (its
// name, without directories, decides): facilities 1 to 99 in FAC001.dat,
// facility N from 101 up in FACN.dat. Returns false and fills `error` at the
// first facility that does not.
bool check_destination(const Catalogue& catalogue, std::string_view output, Diagnostic& error);

// Lays the catalogue out: 160-byte header, index, end record, texts.
std::vector<unsigned char> build_catalogue(const Catalogue& catalogue);

// The text of entry `index` of the catalogue I/O error table, with its
// argument, as "%QXIMSGV_F_00nn ...".
std::string io_error_text(int index, std::string_view argument);

}  // namespace qxmsgc
