// qx rdw: look inside RDW record files, make one from a CSV file, append one
// to another. Faults inside a file are reported by the library's own
// messages on standard error; the lines here name the file and the record.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/cli.h"
#include "qx/command.h"
#include "qx/csv_writer.h"
#include "qx/json_writer.h"
#include "qx/rdw.h"
#include "qx/utf8_text.h"
#include "qx/whole_file.h"

namespace {

constexpr const char* kName = "rdw";
// Default field limit for the reader; --max-fields accepts 1 to 65535.
constexpr int kDefaultMaxFields = 256;
constexpr int kDefaultMaxLen = QX_RDW_MAX_LENGTH + 1;  // fields of up to 32767 bytes

using Row = std::vector<std::string>;

// Settings from the whole command line; args holds the operands, with the subcommand first until
// run removes it.
struct Options {
  std::vector<std::string> args;
  // One of "table", "csv" or "json"; the last format flag given decides.
  std::string format = "table";
  // Empty means --from-csv was not given, which create refuses.
  std::string from_csv;
  int max_fields = kDefaultMaxFields;
  // The two limits go to openRDW_R for dump and to appendRDW for append; create does not use them.
  int max_len = kDefaultMaxLen;
};

// On a bad or out-of-range value, out is left as it was and false is returned.
bool parse_int(const char* text, int low, int high, int& out) {
  auto v = qxtool::parse_number(text, low, high);
  if (v) out = static_cast<int>(*v);
  return v.has_value();
}

// Returns an error text, or nothing when the options are good. Options may
// stand anywhere; after "--" a file name may start with '-'.
std::optional<std::string> parse_options(int argc, char** argv, int first, Options& o) {
  static constexpr qxtool::OptionSpec kOptions[] = {{"--csv"},           {"--json"},          {"--table"},
                                                    {"--from-csv", true}, {"--max-fields", true}, {"--max-len", true}};
  const qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, first, {kOptions, "-"});
  if (args.error) return args.error;
  // Options are taken in the order given, so "--csv --json" ends with json.
  for (const auto& [name, value] : args.options) {
    if (name == "--csv" || name == "--json" || name == "--table") {
      // Drops the leading "--": "--csv" becomes "csv".
      o.format = name.substr(2);
    } else if (name == "--from-csv") {
      o.from_csv = value;
    } else if (name == "--max-fields") {
      if (!parse_int(value, 1, 65535, o.max_fields)) return "--max-fields needs a number from 1 to 65535";
    } else if (!parse_int(value, 1, kDefaultMaxLen, o.max_len)) {
      return "--max-len needs a number from 1 to " + std::to_string(kDefaultMaxLen);
    }
  }
  o.args.assign(args.operands.begin(), args.operands.end());
  return std::nullopt;
}

// ---- output forms ----

using qxtool::display_columns;
using qxtool::printable;

size_t columns(const std::string& shown) { return display_columns(shown); }

// Each column is as wide as its widest printable cell, header included; rows have the header's
// number of cells, as dump builds them.
void print_table(const Row& header, const std::vector<Row>& rows) {
  std::vector<size_t> width(header.size());
  for (size_t i = 0; i < header.size(); ++i) width[i] = columns(printable(header[i]));
  for (const Row& r : rows) {
    for (size_t i = 0; i < r.size(); ++i) width[i] = std::max(width[i], columns(printable(r[i])));
  }
  auto line = [&](const Row& r) {
    std::string out;
    for (size_t i = 0; i < r.size(); ++i) {
      std::string cell = printable(r[i]);
      // Every column but the last is padded to its width in display columns, not bytes, so
      // multibyte text lines up.
      if (i + 1 < r.size()) cell.append(width[i] - columns(cell), ' ');
      out += cell;
      if (i + 1 < r.size()) out += "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::printf("%s\n", out.c_str());
  };
  line(header);
  Row rule;
  // The rule row is dashes as wide as each column: header "ID","NAME" over a row "7","Bo" gives
  // "--" and "----".
  for (size_t w : width) rule.push_back(std::string(w, '-'));
  line(rule);
  for (const Row& r : rows) line(r);
}

void print_csv_row(const Row& r) { std::fputs(qxtool::csv_record(r).c_str(), stdout); }

// Every field goes out as a text cell, and end() is printed even when there are no rows.
void print_json(const Row& header, const std::vector<Row>& rows) {
  qxtool::JsonRowsWriter json(header);
  for (const Row& r : rows) {
    std::vector<qxtool::Cell> cells;
    for (const std::string& field : r) cells.push_back(qxtool::Cell::of_text(field));
    std::fputs(json.row(cells).c_str(), stdout);
  }
  std::fputs(json.end().c_str(), stdout);
}

// ---- dump ----

// The first operand past the `max` a subcommand takes, refused by name.
int refuse_surplus(const Options& o, size_t max) {
  // Callers test the result as nonzero, which relies on kExitOk being 0, the status the help gives
  // for done.
  return o.args.size() > max ? qxtool::unexpected_argument(kName, o.args[max]) : qxtool::kExitOk;
}

int dump(const Options& o) {
  if (int status = refuse_surplus(o, 1)) return status;
  if (o.args.size() != 1) return qxtool::usage_error(kName, "dump takes one FILE");
  if (o.format != "table" && o.format != "csv" && o.format != "json") {
    return qxtool::usage_error(kName, "dump prints --table, --csv or --json");
  }
  const std::string& file = o.args[0];
  RDW_HANDLE* h = openRDW_R(file.c_str(), o.max_fields, o.max_len);
  if (!h) return qxtool::failure(kName, file + ": cannot open: " + std::strerror(errno));
  // A negative field count marks a descriptor record the reader could not use; the handle is still
  // open and is closed here.
  if (h->nFields < 0) {
    closeRDW(h);
    return qxtool::failure(kName, file + ": record 1 (the descriptor record) cannot be used; "
                                         "see the message above (--max-fields and --max-len raise the limits)");
  }
  Row header;
  for (int i = 0; i < h->nFields; ++i) header.emplace_back(h->names[i]);
  std::vector<Row> rows;
  int rc = 0;
  // Counts the records read, the descriptor as record 1, so after the loop record + 1 is the one
  // that failed: a descriptor and three data records read before a failure report record 5.
  long record = 1;
  // readRDW returns 0 for each record read; after the loop -1 is taken as the plain end and any
  // other value as a fault.
  while ((rc = readRDW(h)) == 0) {
    ++record;
    Row r;
    for (int i = 0; i < h->nFields; ++i) r.emplace_back(h->values[i]);
    rows.push_back(std::move(r));
  }
  // Closed before printing, since header and rows hold std::string copies of every field.
  closeRDW(h);
  if (o.format == "json") {
    print_json(header, rows);
  } else if (!header.empty() || !rows.empty()) {
    if (o.format == "table") {
      print_table(header, rows);
    } else {
      print_csv_row(header);
      for (const Row& r : rows) print_csv_row(r);
    }
  }
  if (rc != -1) {
    // Flushed so the records shown reach standard output before the error line.
    std::fflush(stdout);
    return qxtool::failure(kName, file + ": record " + std::to_string(record + 1) +
                                      " is damaged or cannot be read; see the message above. The records before it "
                                      "are shown.");
  }
  return qxtool::kExitOk;
}

// ---- create ----

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line
// breaks. Returns an error text naming the line, or nothing.
std::optional<std::string> parse_csv(const std::string& text, std::vector<Row>& rows,
                                     std::vector<long>& lines) {
  Row row;
  std::string field;
  // quoted: the scan is inside a quoted field. was_quoted: the current field began with a quote,
  // so only a comma, a line end or the end of the text may follow its closing quote.
  bool quoted = false, was_quoted = false;
  // line is the current line; row_line is the line the current row began on, which stays put while
  // a quoted field spans line breaks and is what lines receives.
  long line = 1, row_line = 1;
  size_t i = 0;
  auto end_field = [&] {
    row.push_back(field);
    field.clear();
    was_quoted = false;
  };
  auto end_row = [&] {
    end_field();
    rows.push_back(std::move(row));
    lines.push_back(row_line);
    row.clear();
  };
  while (i < text.size()) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Inside quotes, two quotes in a row stand for one: the field written "x""y" reads as x"y.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        // A lone quote closes the field; was_quoted stays set until the field ends.
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      ++i;
      continue;
    }
    if (c == '"') {
      // A quote may only open a field: ab"c is refused here.
      if (!field.empty() || was_quoted) return "line " + std::to_string(line) + ": a quote inside an unquoted field";
      quoted = was_quoted = true;
    } else if (c == ',') {
      end_field();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // CRLF ends the row at the '\n'.
    } else if (c == '\n') {
      // A bare LF ends the row too; the next row begins on the next line.
      end_row();
      row_line = ++line;
    } else if (c == '\0') {
      // Refused here only outside quotes; a NUL inside a quoted field is kept and caught by
      // create.
      return "line " + std::to_string(line) + ": a NUL byte cannot be stored in a field";
    } else {
      // Text after a closing quote, as in "a"b, is refused; a CR not followed by LF lands here too
      // and is kept as field text in an unquoted field.
      if (was_quoted) return "line " + std::to_string(line) + ": text after a closing quote";
      field += c;
    }
    ++i;
  }
  // An unclosed quote is reported at the line its row began on.
  if (quoted) return "line " + std::to_string(row_line) + ": a quote is never closed";
  // Adds a last row that has no line break after it. Text ending in a line break adds no empty
  // row, but "a," gives the row a and an empty field, and a final field written as two quotes also
  // counts.
  if (!field.empty() || !row.empty() || was_quoted) end_row();
  return std::nullopt;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A new, empty file with an unpredictable name in the directory of `file`,
// so that it can be renamed over `file` at the end and a failure leaves the
// old file as it was. mkstemp refuses to follow a planted link; the file
// then gets the mode a plain creation would give it.
std::FILE* create_beside(const std::string& file, std::string& temp) {
  const size_t slash = file.rfind('/');
  // The name is made in the directory of file, "data/out.rdw" giving "data/.qx-rdw-XXXXXX", so the
  // rename at the end stays within one file system.
  temp = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + ".qx-rdw-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return nullptr;
  // umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // With a umask of 022 the file gets mode 0644.
  std::FILE* out = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "wb") : nullptr;
  if (!out) {
    // errno is kept across close and unlink so the caller's strerror names the first failure.
    const int saved = errno;
    close(fd);
    unlink(temp.c_str());
    errno = saved;
  }
  return out;
}

int create(const Options& o) {
  if (int status = refuse_surplus(o, 1)) return status;
  if (o.args.size() != 1 || o.from_csv.empty()) return qxtool::usage_error(kName, "create takes FILE --from-csv CSV");
  const std::string& file = o.args[0];
  std::string text;
  if (auto error = qxtool::read_whole_file(o.from_csv, text)) {
    return qxtool::failure(kName, o.from_csv + ": cannot read: " + *error);
  }
  // Spreadsheets often begin UTF-8 files with a byte-order mark; it is no
  // part of the first field name.
  if (text.starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
  std::vector<Row> rows;
  std::vector<long> lines;
  if (auto err = parse_csv(text, rows, lines)) return qxtool::failure(kName, o.from_csv + ": " + *err);
  if (rows.empty()) return qxtool::failure(kName, o.from_csv + ": no header line");
  const Row& header = rows[0];
  // The header row is checked too, both for its field count and its size.
  for (size_t n = 0; n < rows.size(); ++n) {
    if (rows[n].size() != header.size()) {
      return qxtool::failure(kName, o.from_csv + ": line " + std::to_string(lines[n]) + ": " +
                                        std::to_string(rows[n].size()) + " fields, the header has " +
                                        std::to_string(header.size()));
    }
    // A size estimate: 2, plus 2 and the length of each field, an empty field counting as 1.
    // Fields "ab" and "" give 2 + 4 + 3 = 9.
    long record_len = 2;
    for (const std::string& f : rows[n]) {
      record_len += 2 + static_cast<long>(f.empty() ? 1 : f.size());
    }
    if (record_len > QX_RDW_MAX_LENGTH) {
      return qxtool::failure(kName, o.from_csv + ": line " + std::to_string(lines[n]) + ": the record would take " +
                                        std::to_string(record_len) + " bytes; the format allows 32767");
    }
  }
  // parse_csv refuses a NUL only outside quotes, so a NUL in a quoted field is caught here, before
  // any file is created.
  for (const Row& r : rows) {
    for (const std::string& f : r) {
      if (std::memchr(f.data(), '\0', f.size())) return qxtool::failure(kName, o.from_csv + ": NUL byte in a field");
    }
  }

  std::string temp;
  std::FILE* out = create_beside(file, temp);
  if (!out) return qxtool::failure(kName, file + ": cannot create a file beside it: " + std::strerror(errno));
  std::string error;
  // Stops at the first record that fails; record numbers count the header as record 1.
  for (size_t n = 0; n < rows.size() && error.empty(); ++n) {
    std::vector<char*> fields;
    // Pointers into the strings of rows itself; rows is not const, so data() yields the char* that
    // putRDWdata takes.
    for (auto& f : rows[n]) fields.push_back(f.data());
    if (putRDWdata(out, fields.data(), static_cast<int>(fields.size())) != 0) {
      error = file + ": record " + std::to_string(n + 1) + " (CSV line " + std::to_string(lines[n]) +
              ") could not be written; see the message above";
    }
  }
  // Flushed and synced before the rename, so the contents are on disk before the file takes the
  // final name.
  if (error.empty() && (std::fflush(out) != 0 || fsync(fileno(out)) != 0)) {
    error = file + ": writing failed: " + std::strerror(errno);
  }
  // fclose runs on every path and also closes the descriptor; its error is kept only if none came
  // earlier.
  if (std::fclose(out) != 0 && error.empty()) error = file + ": writing failed: " + std::strerror(errno);
  // The rename replaces file in one step; until then the old file stays as it was.
  if (error.empty() && std::rename(temp.c_str(), file.c_str()) != 0) {
    error = file + ": cannot replace: " + std::strerror(errno);
  }
  if (!error.empty()) {
    // On any error the temporary file is removed and file is left untouched.
    unlink(temp.c_str());
    return qxtool::failure(kName, error);
  }
  return qxtool::kExitOk;
}

// ---- append ----

int append(const Options& o) {
  if (int status = refuse_surplus(o, 2)) return status;
  if (o.args.size() != 2) return qxtool::usage_error(kName, "append takes TARGET SOURCE");
  // stdout is flushed before and after the call so output buffered here and anything written
  // during the call stay in order with the library's messages.
  std::fflush(stdout);
  int rc = appendRDW(o.args[0].c_str(), o.args[1].c_str(), o.max_fields, o.max_len);
  std::fflush(stdout);
  if (rc == 0) return qxtool::kExitOk;
  // Indexed by appendRDW's result 1 to 6; entry 0 is never read, since a result of 0 returned
  // above.
  static const char* const kWhy[] = {"",
                                     "the target cannot be opened or has no usable descriptor",
                                     "the source cannot be opened or has no usable descriptor",
                                     "the target cannot be reopened for append",
                                     "values could not be stored",
                                     "a record could not be written",
                                     "a source record is damaged or cannot be read"};
  // Any other result, negatives included, is reported as unknown.
  std::string why = rc > 0 && rc <= 6 ? kWhy[rc] : "unknown failure";
  return qxtool::failure(kName, "append " + o.args[1] + " to " + o.args[0] + " failed (" + std::to_string(rc) +
                                    "): " + why + "; " + o.args[0] + " is unchanged");
}

int run(int argc, char** argv) {
  Options o;
  if (auto err = parse_options(argc, argv, 1, o)) return qxtool::usage_error(kName, *err);
  if (o.args.empty()) return qxtool::usage_error(kName, "give dump, create or append");
  // Options were already taken from anywhere on the line, so "--csv dump f" and "dump f --csv"
  // both work; removing the subcommand leaves each handler only its own operands.
  std::string sub = o.args.front();
  o.args.erase(o.args.begin());
  if (sub == "dump") return dump(o);
  if (sub == "create") return create(o);
  if (sub == "append") return append(o);
  return qxtool::usage_error(kName, "unknown subcommand " + sub);
}

constexpr const char* kHelp =
    "  dump FILE [--table|--csv|--json]  show the records; JSON keeps UTF-8 text as it\n"
    "                                    stands and writes other bytes as \\u00XX\n"
    "  create FILE --from-csv CSV        write FILE from a CSV file whose first line\n"
    "                                    names the fields (a UTF-8 byte-order mark is dropped)\n"
    "  append TARGET SOURCE              add the records of SOURCE to TARGET, by position\n"
    "  --max-fields N, --max-len N       the reader's limits (decimal or 0x hexadecimal;\n"
    "                                    defaults 256 fields of up to 32767 bytes)\n"
    "Exit status: 0 done; 2 a bad argument, a file that cannot be read or written,\n"
    "or a damaged record (dump shows the records before it).";

}  // namespace

QX_COMMAND("rdw",
           "dump FILE [--csv|--json] | create FILE --from-csv CSV | append TARGET SOURCE"
           "   (limits: [--max-fields N] [--max-len N])",
           run, kHelp);
