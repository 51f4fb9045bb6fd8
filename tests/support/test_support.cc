/*
 * Test helpers: a temporary directory removed recursively, an environment variable set and later
 * restored, a file descriptor redirected into a temporary file and read back, and the built qx run
 * either directly by fork and execv or through /bin/sh. Message source text is compiled in memory
 * into catalogue bytes and written out as a .dat file. Both run helpers return a CommandResult
 * whose status stays -1 when the program was not run or did not exit normally.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "qxmsgc/compiler.h"

namespace qxtest {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX in the string's own
  // buffer.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/qxtest.XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload is used so that a failed removal never throws from the destructor.
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    // The old value is copied into old_ because the pointer from getenv may not survive the setenv
    // below.
    old_ = old;
  }
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// Buffered stdio output is flushed first, so it goes to the old target. saved_ keeps the original
// descriptor. tmp can be closed once fd_ refers to the file. The capture file is always under
// /tmp, whatever TMPDIR says.
CaptureFd::CaptureFd(int fd) : fd_(fd) {
  char templ[] = "/tmp/qxcapture.XXXXXX";
  int tmp = mkstemp(templ);
  if (tmp < 0) throw std::runtime_error("mkstemp failed");
  path_ = templ;
  fflush(nullptr);
  saved_ = dup(fd_);
  dup2(tmp, fd_);
  close(tmp);
}

std::string CaptureFd::take() {
  // Only the first call restores the descriptor. saved_ is set to -1 after that, so the
  // destructor's call to take does no second restore.
  if (saved_ >= 0) {
    fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  std::string text = read_file(path_);
  unlink(path_.c_str());
  return text;
}

CaptureFd::~CaptureFd() { take(); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The built qx, which ctest names in QX_QX_BIN; null (and a failed test) when absent.
const char* qx_binary() {
  const char* bin = std::getenv("QX_QX_BIN");
  if (!bin) ADD_FAILURE() << "QX_QX_BIN is not set: run the tests through ctest";
  return bin;
}

}  // namespace

// argv points into argv_text, which must outlive the exec. The flush before fork keeps buffered
// output from being written twice. Variables change only in the child: "A=b=c" sets A to "b=c",
// and a bare "A" unsets it. Exit code 126 means a redirection file could not be opened, and 127
// means execv failed.
CommandResult run_qx(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  CommandResult result;
  const char* bin = qx_binary();
  if (!bin) return result;
  TempDir dir;
  std::string out_path = dir.file("out"), err_path = dir.file("err");
  std::vector<std::string> argv_text{bin};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
      }
    }
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(bin, argv.data());
    _exit(127);
  }
  int status = 0;
  // When fork or waitpid fails, the default result is returned, with status -1 and no output.
  if (child < 0 || waitpid(child, &status, 0) < 0) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

CommandResult run_qx_shell(const std::string& args, const std::string& env, bool merge_stderr) {
  CommandResult result;
  const char* bin = qx_binary();
  if (!bin) return result;
  TempDir dir;
  std::string out = dir.file("out"), err = dir.file("err");
  // Only the binary's path is quoted. args and env are inserted unquoted, so the shell parses
  // them.
  std::string command = env + " '" + bin + "' " + args + " <" + "/dev/null >'" + out + "' " +
                        (merge_stderr ? std::string("2>&1") : "2>'" + err + "'");
  int status = std::system(command.c_str());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(out);
  result.err = merge_stderr ? "" : read_file(err);
  return result;
}

// On a parse error the current test fails and the bytes are empty. compile_catalogue then writes
// an empty file.
std::vector<unsigned char> catalogue_bytes(std::string_view source) {
  qxmsgc::Catalogue catalogue;
  qxmsgc::Diagnostic error;
  if (!qxmsgc::parse_source(source, "test.msg", catalogue, error)) {
    ADD_FAILURE() << "message source does not compile: " << error.text;
    return {};
  }
  return qxmsgc::build_catalogue(catalogue);
}

void compile_catalogue(const std::string& dir, std::string_view catalogue, std::string_view source) {
  std::vector<unsigned char> bytes = catalogue_bytes(source);
  write_file(dir + "/" + std::string(catalogue) + ".dat",
             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace qxtest
