// The common report path behind QXmsgf, and its process-wide switches.
#pragma once

#include <cstdint>

#include "qx/msg.h"

namespace qx::msg {

// What one QXmsgf call hands over: either a preformatted text (flag 0x100)
// or up to twelve insert words, and the C run-time error number that held
// when the call was entered.
struct MessageRequest {
  int line = 0;
  const char* source = nullptr;
  uint32_t code = 0;
  uint32_t flags = 0;
  const char* preformatted = nullptr;
  intptr_t inserts[QX_MSG_INSERTS] = {};
  int saved_errno = 0;
};

// Builds, writes and delivers the message under the output lock; returns its
// ring slot.
char* output_message(const MessageRequest& request);

// The C run-time's text for `errnum` in `buffer`.
void errno_text(int errnum, char* buffer, size_t size) noexcept;

// The switches are single words, written without the lock.
void set_stdout_option(int value) noexcept;
void set_suppress_console(int value) noexcept;
void set_verify_proc(int (*proc)(char*)) noexcept;

// The switches as they stand, for a writer that cannot take the lock (the
// signal manager's report from inside a signal handler).
struct OutputSwitches {
  int stdout_option;
  int suppress_console;
  int (*verify_proc)(char*);
};
OutputSwitches output_switches() noexcept;

}  // namespace qx::msg
