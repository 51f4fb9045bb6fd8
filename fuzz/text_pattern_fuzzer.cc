// QXRegCompile + QXRegExec on outside text: the first byte picks the options,
// the pattern runs to the first null byte, the rest is the subject. Captures
// must point into the subject, and matching must finish. The backtracking
// search and the position search it hands long searches to must agree on the
// result and on every capture.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/text.h"
#include "text/pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int options = data[0] & 7;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = rest.find('\0');
  std::string pattern = rest.substr(0, cut);
  std::string subject = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  subject = subject.c_str();  // the subject is a C string

  QX_REGEX* regex = nullptr;
  int result = QXRegCompile(&regex, pattern.c_str(), options);
  if (result != 0) {
    if (regex || (result != 2 && result != 3)) abort();
    return 0;
  }
  char* captures[10] = {};
  int matched = QXRegExec(regex, subject.c_str(), captures);
  if (matched < 0 || matched > 2) abort();
  for (char* capture : captures) {
    if (capture && (capture < subject.data() || capture > subject.data() + subject.size())) abort();
  }
  // Without captures the answer is the same.
  if (QXRegExec(regex, subject.c_str(), nullptr) != matched) abort();
  // From sets of positions from the first step: the same answer and captures.
  qx::text::set_search_budget(0);
  char* by_positions[10] = {};
  int positions_matched = QXRegExec(regex, subject.c_str(), by_positions);
  qx::text::set_search_budget(-1);
  if (positions_matched != matched) abort();
  for (int slot = 0; slot < 10; ++slot) {
    if (by_positions[slot] != captures[slot]) abort();
  }
  QXRegFree(regex);
  return 0;
}
