// What the SQL link benchmarks share: the link's entry, a client of it and
// the peak resident memory of this process.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qx/sqllink.h"

namespace qxbench {

// Loads the library that QX_BENCH_SQLLINK names once, at the first call, and returns its SQLLINK
// entry, or nullptr if loading or lookup fails.
inline SQLLINK_ENTRY sqllink() {
  static SQLLINK_ENTRY entry = [] {
    void* h = dlopen(QX_BENCH_SQLLINK, RTLD_NOW);
    return h ? reinterpret_cast<SQLLINK_ENTRY>(dlsym(h, "SQLLINK")) : nullptr;
  }();
  return entry;
}

inline intptr_t word(const void* p) { return reinterpret_cast<intptr_t>(p); }

struct LinkSession {
  SQLCA* sqlca = nullptr;
  SQLDA* first_sqlda = nullptr;
  std::vector<char> buffer;

  bool connect(const std::string& text, const char* db) {
    char node[32] = {};
    // The name goes into a zero-filled 32-byte field, with at most 32 bytes copied.
    std::memcpy(node, db, strnlen(db, sizeof node));
    return sqllink()(SQLLINK_CONNECT, word(node), 0, word(&sqlca), word(&first_sqlda), word(text.c_str())) == 0;
  }
  void disconnect() { sqllink()(SQLLINK_DISCONNECT, word("ABRT"), 0, word(&sqlca), 0, 0); }
  int send(const std::string& sql, SQLDA** sqlda, int* cursor) {
    // The buffer is a 2-byte length in native order, capped at 0xFFFF, then the text with its NUL:
    // "SELECT 1" gives 11 bytes, the first two holding 8.
    buffer.resize(sql.size() + 3);
    uint16_t len = static_cast<uint16_t>(sql.size() < 0xFFFF ? sql.size() : 0xFFFF);
    std::memcpy(buffer.data(), &len, 2);
    std::memcpy(buffer.data() + 2, sql.c_str(), sql.size() + 1);
    return sqllink()(SQLLINK_SENDSQL, word(buffer.data()), 0, word(&sqlca), word(sqlda), word(cursor));
  }
  int fetch(SQLDA** sqlda, int* cursor) {
    return sqllink()(SQLLINK_FETCHROW, 0, 0, word(&sqlca), word(sqlda), word(cursor));
  }
  int free(int* cursor) { return sqllink()(SQLLINK_FREECURSOR, 0, 0, word(&sqlca), 0, word(cursor)); }
};

// Peak resident memory since the last reset, in MiB (Linux VmHWM).
inline double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // VmHWM is given in kB; atof skips the blanks and stops at " kB", so 204800 kB gives 200 MiB.
    // Without that line the result is 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

inline void reset_peak_rss() {
  // Writing 5 to clear_refs resets the VmHWM peak to the current resident size.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

}  // namespace qxbench
