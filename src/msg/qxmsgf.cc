// QXmsgf: the library's common report path, and its process-wide switches.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "common/bounded.h"
#include "msg/catalogue.h"
#include "msg/lookup.h"
#include "msg/message_code.h"
#include "msg/output_lock.h"
#include "qx/msg.h"
#include "qx/qxvoprc.h"

namespace qx::msg {
namespace {

// Each call takes the next of 25 slots, so a returned pointer keeps its text until 25 more calls
// have been made from any thread.
constexpr size_t kRingSlots = 25;
constexpr size_t kSlotSize = 512;
constexpr uint32_t kRunTimeErrorCode = 0x0808800Au;  // facility 8, message 1, ERROR

// Shared by every QXmsgf call, and read and written only under output_lock.
struct Output {
  char ring[kRingSlots][kSlotSize] = {};
  size_t next = 0;
  QX_MSGBLOCK block = {};
  intptr_t inserts[QX_MSG_INSERTS] = {};
};

Output& output() {
  static auto* o = new Output;
  return *o;
}

// The switches are single words, written without the lock.
volatile int stdout_option = 0;
volatile int suppress_console = 0;
int (*volatile verify_proc)(char*) = nullptr;

// Fetches `code` into the shared block and appends its trimmed text and "\n".
void append_message(char* slot, uint32_t code) {
  Output& o = output();
  o.block.code = code;
  lookup_message(code, o.block.text, sizeof o.block.text, o.inserts);
  append_text(slot, kSlotSize, trimmed_area(o.block.text, sizeof o.block.text));
  append_text(slot, kSlotSize, "\n");
}

// The C library's 24-character local time with the year moved in front of
// the time: "Www Mmm dd yyyy hh:mm:ss".
std::string time_stamp() {
  time_t now = time(nullptr);
  tm local{};
  char c[32];
  // asctime_r's parts are cut at fixed offsets (day and date from 0 for 11, year from 20 for 4,
  // time from 11 for 8), so fewer than 24 characters gives an empty stamp.
  if (!localtime_r(&now, &local) || !asctime_r(&local, c) || strlen(c) < 24) return "";
  return std::string(c, 11) + std::string(c + 20, 4) + " " + std::string(c + 11, 8);
}

std::string diagnostic_suffix(const char* source, int line) {
  return std::string(" | ") + (source ? source : "") + "_" + std::to_string(line);
}

// The time-stamped line of step 6; the message part and stamp are never cut.
std::string output_line(const char* message_part, const char* source, int line) {
  std::string out = std::string(message_part) + " " + time_stamp() + "\n";
  if (diagnostics_on()) {
    std::string suffix = diagnostic_suffix(source, line);
    // Cut so the line before its final newline stays within 511 characters: at 500 characters only
    // 11 characters of the suffix fit, and at 511 or more none is added.
    if (out.size() < kSlotSize - 1) out += suffix.substr(0, kSlotSize - 1 - out.size());
  }
  for (char& ch : out) {
    // The message part ends in the newline that append_message adds, and the stamp is followed by
    // one, so both turn into blanks here.
    if (ch == '\n') ch = ' ';
  }
  out += '\n';
  return out;
}

void send_to_console(uint32_t code, const char* text) {
  QX_OPR_RECORD record{};
  record.message_number = static_cast<uint32_t>(number_of(code));
  int severity = severity_of(code);
  // ERROR (2) gives 'E'; severities 5 to 7 have no letter and give '?'.
  record.severity = severity <= 4 ? "WSEIF"[severity] : '?';
  record.text_p = text;
  const unsigned char* facility = find_facility(facility_of(code));
  record.facility_p = reinterpret_cast<const char*>(facility);
  OprMessage(0, &record);
}

}  // namespace
}  // namespace qx::msg

using namespace qx::msg;

extern "C" char* QXmsgf(int, int line, const char* source, uint32_t code, uint32_t flags, ...) {
  int saved_errno = errno;
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  Output& o = output();
  char* slot = o.ring[o.next];
  o.next = (o.next + 1) % kRingSlots;
  set_text_size(512);
  slot[0] = '\0';

  va_list args;
  va_start(args, flags);
  if (flags & QX_MSGF_PREFORMATTED) {
    const char* text = va_arg(args, const char*);
    qx::copy_text(slot, kSlotSize, text ? text : "");
  } else {
    // Cleared so that words beyond this call's count are 0, not left over from an earlier call.
    std::memset(o.inserts, 0, sizeof o.inserts);
    unsigned count = flags & 0xFFu;
    if (count > QX_MSG_INSERTS) count = QX_MSG_INSERTS;
    for (unsigned i = 0; i < count; ++i) o.inserts[i] = va_arg(args, intptr_t);
    append_message(slot, code);
  }
  va_end(args);

  if (flags & QX_MSGF_ERRNO) {
    // The caller sees errno as 0 after an errno report; the saved value is the one printed.
    errno = 0;
    std::memset(o.inserts, 0, sizeof o.inserts);
    o.inserts[0] = saved_errno;
    o.inserts[1] = reinterpret_cast<intptr_t>(QXmsgf_errno(saved_errno));
    append_message(slot, kRunTimeErrorCode);
  }

  try {
    // Copied before the suffix is added, so the printed line gets the suffix once, after the
    // stamp.
    std::string message_part = slot;
    if (diagnostics_on()) {
      size_t len = strlen(slot);
      if (len > 0 && slot[len - 1] == '\n') slot[len - 1] = ' ';
      qx::append_text(slot, kSlotSize, diagnostic_suffix(source, line));
    }
    if (flags & QX_MSGF_LINE) {
      std::string out = output_line(message_part.c_str(), source, line);
      // Read once, so the pointer tested is the one called even if the switch changes on another
      // thread.
      auto verify = verify_proc;
      // A result of zero from the verify procedure lets the line through; any other result drops
      // it, and the console path below is unaffected.
      if (!verify || verify(out.data()) == 0) {
        fprintf(stdout_option ? stdout : stderr, "%s", out.c_str());
      }
    }
  } catch (...) {
    // Out of memory for the line: the slot still holds the message.
  }

  if ((flags & QX_MSGF_CONSOLE) && !(flags & QX_MSGF_NOCONSOLE) && !suppress_console) {
    send_to_console(code, slot);
  }
  return slot;
}

extern "C" char* QXmsgf_errno(int errnum) {
  static thread_local char text[256];
  const char* s = strerror_r(errnum, text, sizeof text);  // GNU form: may return a static text
  if (s != text) qx::copy_text(text, sizeof text, s ? s : "");
  return text;
}

extern "C" void ToggleSTDOUTOption(int value) { stdout_option = value; }

extern "C" void ToggleSuppressConsole(int value) { suppress_console = value; }

extern "C" void QXmsgfSetVerifyProc(int (*proc)(char*)) { verify_proc = proc; }

extern "C" void QX_openlog(void) {}
extern "C" void QX_syslog(void) {}
extern "C" void QX_closelog(void) {}
