#include "sig/signal_table.h"

#include <signal.h>
#include <string.h>

#include <atomic>
#include <cstring>

namespace qx::sig {
namespace {

constexpr Row kTable[kRows] = {
    {SIGILL, "SIGILL   01 illegal instruction - invalid function image   "},
    {SIGSEGV, "SIGSEGV  02 invalid access to memory                       "},
    {SIGFPE, "SIGFPE   03 floating point exception                       "},
    {SIGTERM, "SIGTERM  04 OS/2 SIGTERM (killprocess) signal              "},
    {SIGABRT, "SIGABRT  05 abort() signal                                 "},
    {SIGINT, "SIGINT   06 OS/2 SIGINTR signal                            "},
};

constexpr bool all_texts_padded() {
  for (const Row& row : kTable) {
    size_t n = 0;
    while (row.text[n]) ++n;
    if (n != kTextLength) return false;
  }
  return true;
}
static_assert(all_texts_padded(), "every row text is kTextLength characters");

// Written by QXsig, which callers serialise; atomic so that a reader on
// another thread never sees a torn flag.
std::atomic<bool> g_left_alone[kMaxSignal + 1] = {};

}  // namespace

const Row* rows() noexcept { return kTable; }

const char* row_text(int signum) noexcept {
  for (const Row& row : kTable) {
    if (row.signum == signum) return row.text;
  }
  return nullptr;
}

void signal_text(int signum, char (&out)[kTextLength + 1]) noexcept {
  std::memset(out, ' ', kTextLength);
  out[kTextLength] = '\0';
  if (const char* text = row_text(signum)) {
    std::memcpy(out, text, kTextLength);
    return;
  }
  // sigabbrev_np and sigdescr_np hand out static texts without touching the
  // locale: safe anywhere.
  const char* abbrev = in_range(signum) ? sigabbrev_np(signum) : nullptr;
  const char* descr = in_range(signum) ? sigdescr_np(signum) : nullptr;
  size_t at = 0;
  auto put = [&](const char* s) {
    for (; s && *s && at < kTextLength; ++s) out[at++] = *s;
  };
  put("SIG");
  put(abbrev ? abbrev : "?");
  at = at < 9 ? 9 : at + 1;  // the number column of the rows
  put("-- ");
  put(descr ? descr : "unknown signal");
}

int status_signal(int status) noexcept { return (status & 0xFF) ? (status & 0x7F) : status; }

bool in_range(int signum) noexcept { return signum >= 1 && signum <= kMaxSignal; }

bool left_alone(int signum) noexcept {
  if (signum == SIGKILL || signum == SIGSTOP) return true;  // the kernel never lets these be caught
  return in_range(signum) && g_left_alone[signum].load();
}

void leave_alone(int signum) noexcept {
  if (in_range(signum)) g_left_alone[signum] = true;
}

}  // namespace qx::sig
