// qx match, qx compress, qx decompress: the pattern matcher and the record
// compression from the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qx/command.h"
#include "qx/text.h"

namespace {

constexpr const char* kMatchUsage =
    "[--case] [--alternatives] [--depth] PATTERN NAME...  tell which names the mask selects";
constexpr const char* kCompressUsage = "INPUT OUTPUT  run-length compress a file (at most 4 GiB)";
constexpr const char* kDecompressUsage = "INPUT OUTPUT  expand a file made by qx compress";

int match(int argc, char** argv) {
  int options = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (!std::strcmp(argv[i], "--case")) {
      options |= QX_REG_CASE;
    } else if (!std::strcmp(argv[i], "--alternatives")) {
      options |= QX_REG_ALTERNATIVES;
    } else if (!std::strcmp(argv[i], "--depth")) {
      options |= QX_REG_DEPTH;
    } else if (!std::strcmp(argv[i], "--")) {
      ++i;
      break;
    } else {
      return qxtool::usage_error("match", std::string("unknown option ") + argv[i]);
    }
  }
  if (argc - i < 2) return qxtool::usage_error("match", "a pattern and at least one name are needed");
  const char* pattern = argv[i++];
  char why[200];
  if (QXRegExplain(pattern, options, why, sizeof why) != QX_REG_OK) {
    return qxtool::failure("match", std::string("malformed pattern: ") + why);
  }
  QX_REGEX* regex = nullptr;
  if (QXRegCompile(&regex, pattern, options) != QX_REG_OK) return qxtool::failure("match", "out of memory");
  int selected = 0;
  for (; i < argc; ++i) {
    int result = QXRegExec(regex, argv[i], nullptr);
    std::printf("%s\t%s\n", result == QX_REG_MATCH ? "match" : "no match", argv[i]);
    selected += result == QX_REG_MATCH;
  }
  QXRegFree(regex);
  // Like grep: 0 when some name was selected, 1 when none was.
  return selected ? 0 : 1;
}

bool read_all(const char* path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_all(const char* path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

int compress(int argc, char** argv) {
  if (argc != 3) return qxtool::usage_error("compress", "an input and an output file are needed");
  std::vector<unsigned char> input;
  if (!read_all(argv[1], input)) return qxtool::failure("compress", std::string("cannot read ") + argv[1]);
  if (input.size() > 0xFFFFFFFFu) return qxtool::failure("compress", "input larger than 4 GiB");
  std::vector<unsigned char> output(input.size() + 1);
  unsigned result = qxcompress(input.data(), output.data(), static_cast<unsigned>(input.size()));
  if (result == QX_COMPRESS_SHORT) return qxtool::failure("compress", "input shorter than 4 bytes");
  if (result == QX_COMPRESS_NOFIT) return qxtool::failure("compress", "input does not get shorter");
  if (!write_all(argv[2], output.data(), result)) {
    return qxtool::failure("compress", std::string("cannot write ") + argv[2]);
  }
  std::fprintf(stderr, "%zu -> %u bytes\n", input.size(), result);
  return 0;
}

int decompress(int argc, char** argv) {
  if (argc != 3) return qxtool::usage_error("decompress", "an input and an output file are needed");
  std::vector<unsigned char> input;
  if (!read_all(argv[1], input)) return qxtool::failure("decompress", std::string("cannot read ") + argv[1]);
  if (input.size() > 0xFFFFFFFFu) return qxtool::failure("decompress", "input larger than 4 GiB");
  input.push_back(0);  // an address even for an empty file; not part of the input
  void* buffer = nullptr;
  unsigned length = qxdecompressm(input.data(), &buffer, static_cast<unsigned>(input.size() - 1));
  if (!buffer) return qxtool::failure("decompress", "expansion too large for memory");
  bool written = write_all(argv[2], buffer, length);
  std::free(buffer);
  if (!written) return qxtool::failure("decompress", std::string("cannot write ") + argv[2]);
  return 0;
}

}  // namespace

QX_COMMAND("match", kMatchUsage, match);
QX_COMMAND("compress", kCompressUsage, compress);
QX_COMMAND("decompress", kDecompressUsage, decompress);
