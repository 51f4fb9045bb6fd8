// The run request and reply of the remote-run service, byte-exact: written
// by QXrun, read by qxrund. The layout is the record QX_RUN_REQUEST of
// qx/proc.h; offsets here are its fields'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qx/proc.h"

namespace qx::proc {

struct RunRequest {
  int32_t value = 0;
  std::string source_node;
  std::string source_user;
  std::string directory;
  std::string command;
};

enum class EncodeResult { kOk, kDirectoryTooLong, kCommandTooLong };

// Writes the 592 bytes. Source names that do not fit stay zeros; a directory
// or command that does not fit is refused, never cut.
EncodeResult encode_run_request(const RunRequest& request, unsigned char (&out)[QX_RUN_REQUEST_SIZE]) noexcept;

// Reads a request as received: nothing unless it is exactly 592 bytes with
// the magic and every text NUL-terminated inside its field.
std::optional<RunRequest> decode_run_request(const unsigned char* data, size_t size);

// The result code of a reply: the number after a leading "rc=" (sign and
// digits, clamped to int), 0 when the reply does not start so.
int reply_result(std::string_view reply) noexcept;

// The answer in what a remote login printed (qxrund --stdio's output after
// whatever the login wrote first): its last line that starts with "rc=",
// without the line end; nothing when no line does.
std::optional<std::string> remote_answer(std::string_view text);

}  // namespace qx::proc
