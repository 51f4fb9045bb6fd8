/*
 * Converts run requests between RunRequest and the fixed QX_RUN_REQUEST byte layout, and reads
 * result codes out of replies. The encoder and decoder share the offset constants and the
 * NUL-terminated text rule of put_text and get_text. reply_result reads a reply's code, and
 * remote_answer first picks that reply out of a remote login's output.
 */
#include "proc/run_request.h"

#include <climits>
#include <cstring>

#include "common/ascii.h"
#include "common/bytes.h"

namespace qx::proc {

namespace {

// Offsets and sizes come from the record itself, so the encoder and decoder follow qx/proc.h's
// layout.
constexpr size_t kValue = offsetof(QX_RUN_REQUEST, value);
constexpr size_t kSourceNode = offsetof(QX_RUN_REQUEST, source_node);
constexpr size_t kSourceUser = offsetof(QX_RUN_REQUEST, source_user);
constexpr size_t kDirectory = offsetof(QX_RUN_REQUEST, directory);
constexpr size_t kCommand = offsetof(QX_RUN_REQUEST, command);
constexpr size_t kSourceNodeSize = sizeof(QX_RUN_REQUEST::source_node);
constexpr size_t kSourceUserSize = sizeof(QX_RUN_REQUEST::source_user);
constexpr size_t kDirectorySize = sizeof(QX_RUN_REQUEST::directory);
constexpr size_t kCommandSize = sizeof(QX_RUN_REQUEST::command);

// Copies the text without its terminator, which the caller's zeroed buffer supplies; so the text
// must be strictly shorter than the field and hold no embedded NUL.
bool put_text(unsigned char* field, size_t size, const std::string& text) {
  if (text.size() >= size || text.find('\0') != std::string::npos) return false;
  std::memcpy(field, text.data(), text.size());
  return true;
}

// Gives nothing when the field holds no NUL, so a decoded string never runs past its field.
std::optional<std::string> get_text(const unsigned char* field, size_t size) {
  const void* end = std::memchr(field, '\0', size);
  if (!end) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(field), static_cast<const unsigned char*>(end) - field);
}

}  // namespace

EncodeResult encode_run_request(const RunRequest& request, unsigned char (&out)[QX_RUN_REQUEST_SIZE]) noexcept {
  // Zeroing first gives each text its terminator and leaves a source name that does not fit as all
  // zeros.
  std::memset(out, 0, sizeof out);
  store_le32(out, QX_RUN_MAGIC);
  store_le32(out + kValue, static_cast<uint32_t>(request.value));
  put_text(out + kSourceNode, kSourceNodeSize, request.source_node);
  put_text(out + kSourceUser, kSourceUserSize, request.source_user);
  if (!put_text(out + kDirectory, kDirectorySize, request.directory)) return EncodeResult::kDirectoryTooLong;
  if (!put_text(out + kCommand, kCommandSize, request.command)) return EncodeResult::kCommandTooLong;
  return EncodeResult::kOk;
}

std::optional<RunRequest> decode_run_request(const unsigned char* data, size_t size) {
  if (!data || size != QX_RUN_REQUEST_SIZE || load_le32(data) != QX_RUN_MAGIC) return std::nullopt;
  auto node = get_text(data + kSourceNode, kSourceNodeSize);
  auto user = get_text(data + kSourceUser, kSourceUserSize);
  auto directory = get_text(data + kDirectory, kDirectorySize);
  auto command = get_text(data + kCommand, kCommandSize);
  if (!node || !user || !directory || !command) return std::nullopt;
  RunRequest request;
  request.value = static_cast<int32_t>(load_le32(data + kValue));
  request.source_node = std::move(*node);
  request.source_user = std::move(*user);
  request.directory = std::move(*directory);
  request.command = std::move(*command);
  return request;
}

int reply_result(std::string_view reply) noexcept {
  if (reply.substr(0, 3) != "rc=") return 0;
  size_t i = 3;
  while (i < reply.size() && ascii::is_space(static_cast<unsigned char>(reply[i]))) ++i;
  bool negative = false;
  if (i < reply.size() && (reply[i] == '-' || reply[i] == '+')) negative = reply[i++] == '-';
  long long value = 0;
  for (; i < reply.size() && ascii::is_digit(reply[i]); ++i) {
    // Digits stop counting once the value passes INT_MAX + 1, which keeps it inside long long.
    // INT_MAX + 1 itself is kept, so "rc=-2147483648" negates to INT_MIN, while "rc=99999999999"
    // clamps to INT_MAX.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (reply[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::optional<std::string> remote_answer(std::string_view text) {
  size_t at = std::string_view::npos;
  // Only an "rc=" at the text's start or right after a newline counts, and the last such one wins:
  // "motd\nxrc=1\nrc=0\n" yields "rc=0".
  for (size_t i = text.find("rc="); i != std::string_view::npos; i = text.find("rc=", i + 1)) {
    if (i == 0 || text[i - 1] == '\n') at = i;
  }
  if (at == std::string_view::npos) return std::nullopt;
  size_t end = text.find('\n', at);
  return std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

}  // namespace qx::proc
