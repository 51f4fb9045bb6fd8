/*
 * Both functions build a MessageRequest from the caller's errno, position and code, then hand it
 * to output_message. Any exception is swallowed, so these noexcept calls never throw.
 */
#include <cerrno>

#include "msg/msg_internal.h"

namespace qx::msg {
namespace {

void deliver(MessageRequest& request) noexcept {
  try {
    output_message(request);
  } catch (...) {
    // Lost, as the header says; nothing of it may reach the caller.
  }
}

}  // namespace

void report(int line, const char* source, uint32_t code, uint32_t flags,
            std::span<const intptr_t> inserts) noexcept {
  MessageRequest request;
  // errno is saved before delivery can change it.
  request.saved_errno = errno;
  request.line = line;
  request.source = source;
  request.code = code;
  size_t count = inserts.size() < QX_MSG_INSERTS ? inserts.size() : QX_MSG_INSERTS;
  for (size_t i = 0; i < count; ++i) request.inserts[i] = inserts[i];
  // The low byte of the flags is replaced by the insert count. With 15 inserts, only 12 are kept
  // and the count is 12.
  request.flags = (flags & ~uint32_t{0xFF}) | static_cast<uint32_t>(count);
  deliver(request);
}

void report_text(int line, const char* source, uint32_t code, uint32_t flags, const char* text) noexcept {
  MessageRequest request;
  request.saved_errno = errno;
  request.line = line;
  request.source = source;
  request.code = code;
  request.flags = flags | QX_MSGF_PREFORMATTED;
  request.preformatted = text;
  deliver(request);
}

}  // namespace qx::msg
