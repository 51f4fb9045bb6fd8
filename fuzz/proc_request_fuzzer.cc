// qxrund's reader of run requests, and QXrun's readers of replies (local and
// remote), on any
// bytes: a request read must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "proc/run_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qx::proc::reply_result(text);
  // A remote answer is one line of the text that starts with "rc=".
  if (auto answer = qx::proc::remote_answer(text)) {
    if (answer->compare(0, 3, "rc=") != 0 || answer->find('\n') != std::string::npos ||
        text.find(*answer) == std::string_view::npos) {
      std::abort();
    }
  }
  auto request = qx::proc::decode_run_request(data, size);
  if (!request) return 0;
  unsigned char again[QX_RUN_REQUEST_SIZE];
  if (qx::proc::encode_run_request(*request, again) != qx::proc::EncodeResult::kOk) std::abort();
  // Bytes after each text's NUL are not read; the texts and words must agree.
  auto request2 = qx::proc::decode_run_request(again, sizeof again);
  if (!request2 || request2->command != request->command || request2->directory != request->directory ||
      request2->value != request->value || request2->source_user != request->source_user ||
      request2->source_node != request->source_node || std::memcmp(again, data, 8) != 0) {
    std::abort();
  }
  return 0;
}
