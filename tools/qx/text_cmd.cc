// qx match, qx compress, qx decompress: the pattern matcher and the record
// compression from the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/cli.h"
#include "qx/command.h"
#include "qx/text.h"
#include "qx/whole_file.h"

namespace {

constexpr const char* kMatchUsage =
    "[--case] [--alternatives] [--depth] PATTERN NAME...  tell which names the mask selects";
constexpr const char* kMatchHelp =
    "  --case          letters match only in the case written\n"
    "  --alternatives  \"^\" separates alternatives anywhere in the mask\n"
    "  --depth         a mask with backslashes matches only names with as many\n"
    "Masks are read as 7-bit ASCII: a byte from 0x80 (any UTF-8 letter) is taken\n"
    "modulo 128, and qx warns about it.\n"
    "Exit status: 0 some name matched, 1 none did, 2 a malformed mask or usage.";
constexpr const char* kCompressUsage = "INPUT OUTPUT  run-length compress a file (at most 4 GiB)";
constexpr const char* kCompressHelp =
    "Writes the compressed form to OUTPUT; no header is kept, so the length of\n"
    "INPUT must be known to whoever expands it.\n"
    "Exit status: 0 written; 2 INPUT cannot be read, is shorter than 4 bytes or would\n"
    "get longer, or OUTPUT cannot be written.";
constexpr const char* kDecompressUsage = "INPUT OUTPUT  expand a file made by qx compress";
constexpr const char* kDecompressHelp =
    "Exit status: 0 written; 2 INPUT cannot be read, the expansion does not fit in\n"
    "memory, or OUTPUT cannot be written.";

// Largest input the 32-bit size arguments of the compression functions take.
constexpr size_t kMaxInput = 0xFFFFFFFFu;

int match(int argc, char** argv) {
  // Options stop at PATTERN: a name may start with "--".
  static constexpr qxtool::OptionSpec kOptions[] = {{"--case"}, {"--alternatives"}, {"--depth"}};
  const qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 1, {kOptions, "--", true});
  if (args.error) return qxtool::usage_error("match", *args.error);
  // The three flags are OR-ed into one mask. The same mask goes to QXRegExplain and QXRegCompile,
  // so the check and the compiled matcher read the pattern alike.
  int options = (args.has("--case") ? QX_REG_CASE : 0) | (args.has("--alternatives") ? QX_REG_ALTERNATIVES : 0) |
                (args.has("--depth") ? QX_REG_DEPTH : 0);
  // operands[0] is the pattern and each later operand is a name to test.
  if (args.operands.size() < 2) return qxtool::usage_error("match", "a pattern and at least one name are needed");
  const char* pattern = args.operands[0];
  // The language is 7-bit: such a byte is read modulo 128 and stands for an
  // unrelated ASCII character (or ends the mask).
  for (const char* p = pattern; *p; ++p) {
    // Warn once, at the first high byte; the pattern is still used as given.
    if (static_cast<unsigned char>(*p) >= 0x80) {
      std::fprintf(stderr,
                   "qx match: warning: the mask holds bytes from 0x80 (UTF-8?); the mask language is ASCII "
                   "and reads them modulo 128, which is not what they look like\n");
      break;
    }
  }
  char why[200];
  // Explaining first reports a malformed mask with its reason in why (at most 200 bytes). A
  // compile failure after a successful explain is therefore reported as memory.
  if (QXRegExplain(pattern, options, why, sizeof why) != QX_REG_OK) {
    return qxtool::failure("match", std::string("malformed pattern: ") + why);
  }
  QX_REGEX* regex = nullptr;
  if (QXRegCompile(&regex, pattern, options) != QX_REG_OK) return qxtool::failure("match", "out of memory");
  int selected = 0;
  for (size_t i = 1; i < args.operands.size(); ++i) {
    const char* name = args.operands[i];
    int result = QXRegExec(regex, name, nullptr);
    // One line per name, "match" or "no match", a tab, then the name, in the order given.
    std::printf("%s\t%s\n", result == QX_REG_MATCH ? "match" : "no match", name);
    // The comparison adds 0 or 1, so selected counts the names that matched.
    selected += result == QX_REG_MATCH;
  }
  QXRegFree(regex);
  // Like grep: 0 when some name was selected, 1 when none was.
  return selected ? qxtool::kExitOk : qxtool::kExitNothing;
}

// Reads INPUT for compress and decompress; an error line on failure.
bool read_input(const char* name, const char* path, std::string& bytes, int& status) {
  // The kMaxInput limit keeps input.size() within unsigned, so the casts in compress and
  // decompress keep every byte.
  if (auto error = qxtool::read_whole_file(path, bytes, kMaxInput)) {
    // The exit status goes back through status, and the caller returns it unchanged.
    status = qxtool::failure(name, std::string(path) + ": cannot read: " + *error);
    return false;
  }
  return true;
}

int write_output(const char* name, const char* path, const void* data, size_t size) {
  if (auto error = qxtool::write_whole_file(path, data, size)) {
    return qxtool::failure(name, std::string(path) + ": cannot write: " + *error);
  }
  return qxtool::kExitOk;
}

// INPUT and OUTPUT of compress and decompress, after "--" if need be; an
// exit status when they are not exactly two.
int input_output(const char* name, int argc, char** argv, const char*& input, const char*& output) {
  const qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 1);
  if (const char* extra = args.surplus(2)) return qxtool::unexpected_argument(name, extra);
  // Exactly two operands are needed: the input first, then the output.
  if (args.operands.size() != 2) return qxtool::usage_error(name, "an input and an output file are needed");
  input = args.operands[0];
  output = args.operands[1];
  // Returning kExitOk (tested as false by the callers' `if (int status = ...)`) lets the command
  // go on.
  return qxtool::kExitOk;
}

int compress(int argc, char** argv) {
  const char *in = nullptr, *out = nullptr;
  if (int status = input_output("compress", argc, argv, in, out)) return status;
  std::string input;
  int status = 0;
  if (!read_input("compress", in, input, status)) return status;
  // The output buffer is one byte longer than the input. For example, a 1000-byte file gets a
  // 1001-byte buffer.
  std::string output(input.size() + 1, '\0');
  unsigned result = qxcompress(input.data(), output.data(), static_cast<unsigned>(input.size()));
  // result is either one of the two refusal codes or the compressed length.
  if (result == QX_COMPRESS_SHORT) {
    return qxtool::failure("compress", std::string(in) + ": shorter than 4 bytes");
  }
  if (result == QX_COMPRESS_NOFIT) {
    return qxtool::failure("compress", std::string(in) +
                                           ": the compressed form would be longer than the input; nothing written");
  }
  // Only result bytes are written, not the whole buffer.
  if (int rc = write_output("compress", out, output.data(), result)) return rc;
  // The size report goes to standard error, "1000 -> 640 bytes" style.
  std::fprintf(stderr, "%zu -> %u bytes\n", input.size(), result);
  return qxtool::kExitOk;
}

int decompress(int argc, char** argv) {
  const char *in = nullptr, *out = nullptr;
  if (int status = input_output("decompress", argc, argv, in, out)) return status;
  std::string input;
  int status = 0;
  if (!read_input("decompress", in, input, status)) return status;
  void* buffer = nullptr;
  // data() is a valid address even for an empty file.
  unsigned length = qxdecompressm(input.data(), &buffer, static_cast<unsigned>(input.size()));
  // A null buffer is the only failure checked here; a non-null buffer is written with the length
  // returned.
  if (!buffer) return qxtool::failure("decompress", std::string(in) + ": expansion too large for memory");
  int rc = write_output("decompress", out, buffer, length);
  // The buffer is released after writing, whether or not the write succeeded.
  std::free(buffer);
  return rc;
}

}  // namespace

// The three commands are registered by name, with their usage and help texts.
QX_COMMAND("match", kMatchUsage, match, kMatchHelp);
QX_COMMAND("compress", kCompressUsage, compress, kCompressHelp);
QX_COMMAND("decompress", kDecompressUsage, decompress, kDecompressHelp);
