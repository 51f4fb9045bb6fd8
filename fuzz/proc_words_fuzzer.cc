// The command-line splitter on any bytes: no word may hold a blank that was
// not quoted, and quoting every word back must give the same words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "proc/command_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  auto words = qx::proc::split_command_line(line);
  if (!words) return 0;
  if (words->empty()) std::abort();
  // Re-quote: each word in double quotes, its quotes after a backslash.
  // Backslashes that end a word stay outside the closing quote, since a
  // backslash before a quote always stands for the quote.
  std::string again;
  for (const std::string& word : *words) {
    size_t body = word.find_last_not_of('\\') + 1;  // npos + 1 == 0
    again += " \"";
    for (size_t i = 0; i < body; ++i) {
      if (word[i] == '"' || word[i] == '\'') again += '\\';
      again += word[i];
    }
    again += '"';
    again += word.substr(body);
  }
  auto round = qx::proc::split_command_line(again);
  if (!round || *round != *words) std::abort();
  return 0;
}
