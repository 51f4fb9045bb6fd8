// qxmsgc: compiles message source files into one catalogue file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "msg/io_errors.h"
#include "qxmsgc/compiler.h"

namespace {

// Prints the help to stderr and returns exit status 2; the help flags print it too but exit 0.
int usage() {
  std::fprintf(stderr,
               "usage: qxmsgc -o CATALOGUE.dat SOURCE.msg...\n"
               "Compiles message source files into one binary message catalogue.\n"
               "Facilities 1 to 99 belong in FAC001.dat, facility N above 100 in FACN.dat;\n"
               "several sources may go into one FAC001.dat, each facility number once.\n");
  return 2;
}

// Prefixes the text with the tool name on stderr and gives exit status 1, used for every input,
// placement and write failure.
int fail(const std::string& text) {
  std::fprintf(stderr, "qxmsgc: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    // A trailing "-o" with no path falls to the dash branch below, so "qxmsgc a.msg -o" prints
    // usage and exits 2.
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      output = argv[++i];
    } else if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
      usage();
      return 0;
    } else if (!std::strcmp(argv[i], "--version")) {
      std::printf("qxmsgc (qxvcomn) %s\n", QX_VERSION);
      // Exits 2 when the version line could not be flushed to stdout.
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    } else if (argv[i][0] == '-') {
      return usage();
    } else {
      sources.push_back(argv[i]);
    }
  }
  if (output.empty() || sources.empty()) return usage();

  qxmsgc::Catalogue catalogue;
  // Every source appends to the one catalogue; the first failure stops before any file is created.
  for (const std::string& path : sources) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(qxmsgc::io_error_text(qx::msg::kNoAccess, path));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return fail(qxmsgc::io_error_text(qx::msg::kReadError, path));
    qxmsgc::Diagnostic error;
    if (!qxmsgc::parse_source(text.str(), path, catalogue, error)) return fail(error.text);
  }
  qxmsgc::Diagnostic misplaced;
  if (!qxmsgc::check_destination(catalogue, output, misplaced)) return fail(misplaced.text);
  std::vector<unsigned char> bytes = qxmsgc::build_catalogue(catalogue);

  // Written beside the target and renamed into place: never a partial file.
  std::string temp = output + ".tmpXXXXXX";
  int fd = mkstemp(temp.data());
  // ENOENT here means the output's directory is missing, so the output path leads the message
  // instead of being its argument.
  if (fd < 0 && errno == ENOENT) return fail(output + ": " + qxmsgc::io_error_text(qx::msg::kNoDirectory, ""));
  if (fd < 0) return fail(qxmsgc::io_error_text(qx::msg::kWriteError, output));
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // mkstemp creates the file as 0600, so it is made readable to others; each step runs even after
  // an earlier failure, so the descriptor is always closed.
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), output.c_str()) != 0) {
    ::unlink(temp.c_str());
    return fail(qxmsgc::io_error_text(qx::msg::kWriteError, output));
  }
  return 0;
}
