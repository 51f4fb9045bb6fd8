// The manager's signal table (six rows with their fixed texts), the state of
// every signal it may be asked for, and the texts of signals without a row.
#pragma once

#include <cstddef>

#include "qx/sig.h"

namespace qx::sig {

inline constexpr int kMaxSignal = QXSIG_MAX_SIGNAL;
// Every row text is blank-padded to 59 characters: 60 bytes with its NUL.
inline constexpr size_t kTextLength = 59;

// The six rows, in table order (the two digits after the name count them).
struct Row {
  int signum;
  const char* text;
};
inline constexpr size_t kRows = 6;
const Row* rows() noexcept;

// The row's text, or null when the signal has no row.
const char* row_text(int signum) noexcept;

// The text the handler reports for any signal 1 to kMaxSignal: the row's
// text, or for a signal without a row "SIGUSR1  -- User defined signal 1"
// built the same way and padded alike.
void signal_text(int signum, char (&out)[kTextLength + 1]) noexcept;

// The signal a status names: its low byte & 0x7F when that byte is not
// zero, else the whole status.
int status_signal(int status) noexcept;

bool in_range(int signum) noexcept;

// Left alone by request (or, for SIGKILL and SIGSTOP, by nature): never
// handled by the manager again in this process.
bool left_alone(int signum) noexcept;
void leave_alone(int signum) noexcept;

}  // namespace qx::sig
