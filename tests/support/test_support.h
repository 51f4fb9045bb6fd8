// Small fixtures shared by the test suites: temporary directories, scoped
// environment variables (logicals), capture of a standard stream, and
// catalogues compiled in memory from message source text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxtest {

// A fresh directory under $TMPDIR, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Sets (or with a null value, unsets) an environment variable for the life of
// the object, then restores what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Redirects a file descriptor (1 or 2) into a temporary file until take().
class CaptureFd {
 public:
  explicit CaptureFd(int fd);
  ~CaptureFd();
  CaptureFd(const CaptureFd&) = delete;
  CaptureFd& operator=(const CaptureFd&) = delete;
  std::string take();  // restores the descriptor and returns what was written

 private:
  int fd_;
  int saved_ = -1;
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

// What a program run by run_qx left behind.
struct CommandResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs the built qx (the ctest environment names it in QX_QX_BIN) with
// `args`, without a shell. `env` entries "NAME=value" set a variable for the
// run, a bare "NAME" removes it. Standard input is empty.
CommandResult run_qx(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// Runs "ENV qx ARGS" through /bin/sh, so that ARGS (and the optional ENV
// prefix, e.g. "env -u QXI_DATEFMT" or "TZ=UTC") are written as on a
// command line, quotes and all. With `merge_stderr`, standard error goes to
// `out` as well, in the order written.
CommandResult run_qx_shell(const std::string& args, const std::string& env = "", bool merge_stderr = false);

// Compiles message source text into `dir`/`catalogue`.dat (e.g. "FAC001");
// fails the current test on a compile error.
void compile_catalogue(const std::string& dir, std::string_view catalogue, std::string_view source);

// The catalogue bytes for a message source text.
std::vector<unsigned char> catalogue_bytes(std::string_view source);

}  // namespace qxtest
