#include "msg/message_output.h"

#include <cerrno>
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
#include "qx/qxvoprc.h"

namespace qx::msg {
namespace {

constexpr size_t kRingSlots = 25;
constexpr size_t kSlotSize = 512;
constexpr uint32_t kRunTimeErrorCode = 0x0808800Au;  // facility 8, message 1, ERROR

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

// The C library's 24-character local time ("Www Mmm dd hh:mm:ss yyyy", the
// day of month padded with a blank) with the year moved in front of the
// time: "Www Mmm dd yyyy hh:mm:ss". Built by hand: asctime_r formats through
// printf, which costs more than the rest of the line. Empty when the time
// cannot be had or the year has not four digits.
size_t time_stamp(char (&out)[32]) {
  static constexpr char kDays[] = "SunMonTueWedThuFriSat";
  static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  time_t now = time(nullptr);
  tm t{};
  out[0] = '\0';
  if (!localtime_r(&now, &t) || t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11 ||
      t.tm_year + 1900 < 1000 || t.tm_year + 1900 > 9999) {
    return 0;
  }
  auto two = [](char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
  };
  std::memcpy(out, kDays + 3 * t.tm_wday, 3);
  out[3] = ' ';
  std::memcpy(out + 4, kMonths + 3 * t.tm_mon, 3);
  out[7] = ' ';
  two(out + 8, t.tm_mday);
  if (out[8] == '0') out[8] = ' ';
  out[10] = ' ';
  int year = t.tm_year + 1900;
  two(out + 11, year / 100);
  two(out + 13, year % 100);
  out[15] = ' ';
  two(out + 16, t.tm_hour);
  out[18] = ':';
  two(out + 19, t.tm_min);
  out[21] = ':';
  two(out + 22, t.tm_sec);
  out[24] = '\0';
  return 24;
}

// The time-stamped line: the message part, a blank, the stamp, then the
// diagnostic suffix cut to keep the line within 511 characters; every
// newline becomes a blank and one newline ends the line. The message part
// and the stamp are never cut.
size_t output_line(char* out, size_t cap, const char* message_part, const char* source, int line) {
  char stamp[32];
  size_t stamp_len = time_stamp(stamp);
  size_t len = qx::copy_text(out, cap, message_part);
  len += qx::copy_text(out + len, cap - len, " ");
  len += qx::copy_text(out + len, cap - len, std::string_view(stamp, stamp_len));
  len += qx::copy_text(out + len, cap - len, "\n");
  if (diagnostics_on() && len < kSlotSize - 1) {
    char suffix[kSlotSize];
    snprintf(suffix, sizeof suffix, " | %s_%d", source ? source : "", line);
    len += qx::copy_text(out + len, kSlotSize - len, suffix);
  }
  for (size_t i = 0; i < len; ++i) {
    if (out[i] == '\n') out[i] = ' ';
  }
  out[len++] = '\n';
  out[len] = '\0';
  return len;
}

void send_to_console(uint32_t code, const char* text) {
  QX_OPR_RECORD record{};
  record.message_number = static_cast<uint32_t>(number_of(code));
  int severity = severity_of(code);
  record.severity = severity < kLetteredSeverities ? kSeverityLetters[severity] : '?';
  record.text_p = text;
  const unsigned char* facility = facility_record(facility_of(code));
  record.facility_p = reinterpret_cast<const char*>(facility);
  OprMessage(0, &record);
}

}  // namespace

char* output_message(const MessageRequest& request) {
  const uint32_t flags = request.flags;
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  Output& o = output();
  char* slot = o.ring[o.next];
  o.next = (o.next + 1) % kRingSlots;
  set_text_size(sizeof o.block.text);
  slot[0] = '\0';

  if (flags & QX_MSGF_PREFORMATTED) {
    qx::copy_text(slot, kSlotSize, request.preformatted ? request.preformatted : "");
  } else {
    std::memcpy(o.inserts, request.inserts, sizeof o.inserts);
    append_message(slot, request.code);
  }

  if (flags & QX_MSGF_ERRNO) {
    char error_text[256];
    errno_text(request.saved_errno, error_text, sizeof error_text);
    errno = 0;
    std::memset(o.inserts, 0, sizeof o.inserts);
    o.inserts[0] = request.saved_errno;
    o.inserts[1] = reinterpret_cast<intptr_t>(error_text);
    append_message(slot, kRunTimeErrorCode);
  }

  char message_part[kSlotSize];
  std::memcpy(message_part, slot, strnlen(slot, kSlotSize - 1) + 1);
  if (diagnostics_on()) {
    size_t len = strlen(slot);
    if (len > 0 && slot[len - 1] == '\n') slot[len - 1] = ' ';
    char suffix[kSlotSize];
    snprintf(suffix, sizeof suffix, " | %s_%d", request.source ? request.source : "", request.line);
    qx::append_text(slot, kSlotSize, suffix);
  }
  if (flags & QX_MSGF_LINE) {
    char out[2 * kSlotSize + 64];  // message part, stamp, suffix and newline
    size_t len = output_line(out, sizeof out, message_part, request.source, request.line);
    auto verify = verify_proc;
    if (!verify || verify(out) == 0) {
      // Written whole with "%s" semantics: one write on an unbuffered stream.
      fwrite(out, 1, strlen(out) < len ? strlen(out) : len, stdout_option ? stdout : stderr);
    }
  }

  if ((flags & QX_MSGF_CONSOLE) && !(flags & QX_MSGF_NOCONSOLE) && !suppress_console) {
    send_to_console(request.code, slot);
  }
  return slot;
}

void errno_text(int errnum, char* buffer, size_t size) noexcept {
  const char* s = strerror_r(errnum, buffer, size);  // GNU form: may return a static text
  if (s != buffer) qx::copy_text(buffer, size, s ? s : "");
}

void set_stdout_option(int value) noexcept { stdout_option = value; }

void set_suppress_console(int value) noexcept { suppress_console = value; }

void set_verify_proc(int (*proc)(char*)) noexcept { verify_proc = proc; }

OutputSwitches output_switches() noexcept { return {stdout_option, suppress_console, verify_proc}; }

}  // namespace qx::msg
