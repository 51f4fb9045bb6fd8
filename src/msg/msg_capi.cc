// C entry points of the message family: each checks its arguments, gathers
// its variable arguments and hands over to the internals.
#include <cerrno>
#include <cstdarg>

#include "msg/lookup.h"
#include "msg/message_output.h"
#include "msg/secondary_route.h"
#include "qx/msg.h"
#include "common/boundary.h"

namespace {

// Any sizeSelector other than kShortSelector gets the long area, so a caller passing 0 or 2 must
// own a full QX_MSGBLOCK.
constexpr size_t kShortArea = sizeof(QX_MSGBLOCK80::text);
constexpr size_t kLongArea = sizeof(QX_MSGBLOCK::text);
constexpr int kShortSelector = 1;

// The text area of a block, which starts after its two 32-bit words.
char* area_of(void* block) { return static_cast<QX_MSGBLOCK*>(block)->text; }

// min(count, 12) insert words from `args`; the rest stay 0.
void take_inserts(va_list args, int count, intptr_t (&inserts)[QX_MSG_INSERTS]) {
  // A count below 0 reads nothing; a count of 20 reads QX_MSG_INSERTS words and leaves the extra
  // arguments unread.
  int n = count < 0 ? 0 : (count > QX_MSG_INSERTS ? QX_MSG_INSERTS : count);
  for (int i = 0; i < n; ++i) inserts[i] = va_arg(args, intptr_t);
}

}  // namespace

// The lookup reads the code from the block's first word and writes the formatted text into its
// area; its status is the result.
extern "C" uint32_t qximsgv(const char*, int, void* block, const intptr_t* inserts, int sizeSelector) try {
  if (!block) return QX_STS_FAILURE;
  size_t size = sizeSelector == kShortSelector ? kShortArea : kLongArea;
  return qx::msg::lookup_message(static_cast<QX_MSGBLOCK*>(block)->code, area_of(block), size, inserts);
} QX_BOUNDARY_FAILS(QX_STS_FAILURE)

extern "C" const QX_FACILITY_RECORD* QX_get_facility(int facility) try {
  return reinterpret_cast<const QX_FACILITY_RECORD*>(qx::msg::facility_record(facility));
} QX_BOUNDARY_FAILS(nullptr)

extern "C" const QX_MSG_ENTRY* QX_get_msg_ptr(const QX_FACILITY_RECORD* record, int messageNumber) try {
  return reinterpret_cast<const QX_MSG_ENTRY*>(
      qx::msg::message_entry(reinterpret_cast<const unsigned char*>(record), messageNumber));
} QX_BOUNDARY_FAILS(nullptr)

extern "C" uint32_t QX_get_msg(void*, int, uint32_t textOffset) try {
  // Only textOffset is used; the first two arguments are ignored.
  return qx::msg::load_text(textOffset) ? QX_STS_SUCCESS : QX_STS_FAILURE;
} QX_BOUNDARY_FAILS(QX_STS_FAILURE)

extern "C" int QX_severity_not_equal(const char* text, int severity) try {
  // Inverted for C callers: 0 when the text carries the severity, 1 when it does not or when an
  // exception reaches the boundary.
  return qx::msg::severity_matches(text, severity) ? 0 : 1;
} QX_BOUNDARY_FAILS(1)

extern "C" uint32_t QX_init_file(void) try { return QX_STS_SUCCESS; } QX_BOUNDARY_FAILS(QX_STS_FAILURE)

extern "C" uint32_t QX_IO_error(void* block, int index, const char* argument) try {
  // Writes the error text only when a block is given, and reports failure whether or not it did.
  if (block) qx::msg::write_io_error(area_of(block), index, argument);
  return QX_STS_FAILURE;
} QX_BOUNDARY_FAILS(QX_STS_FAILURE)

extern "C" uint32_t QX_msg_error(void* block, int index, const char* argument) try {
  if (block) qx::msg::write_io_error(area_of(block), index, argument);
  return QX_STS_FAILURE;
} QX_BOUNDARY_FAILS(QX_STS_FAILURE)

extern "C" char* QXmsgf(int, int line, const char* source, uint32_t code, uint32_t flags, ...) try {
  qx::msg::MessageRequest request;
  // Captured first, before anything below can change errno, so a QX_MSGF_ERRNO report prints the
  // caller's error.
  request.saved_errno = errno;
  request.line = line;
  request.source = source;
  request.code = code;
  request.flags = flags;
  va_list args;
  va_start(args, flags);
  if (flags & QX_MSGF_PREFORMATTED) {
    request.preformatted = va_arg(args, const char*);
  } else {
    // The low byte of flags is the insert count: a low byte of 3 reads three words. A preformatted
    // call reads one text pointer instead.
    take_inserts(args, static_cast<int>(flags & 0xFFu), request.inserts);
  }
  va_end(args);
  // The result is a ring slot shared by all threads, or the boundary's empty text when an
  // exception escapes.
  return qx::msg::output_message(request);
} QX_BOUNDARY_FAILS(qx::boundary::empty_text())

extern "C" char* QXmsgf_errno(int errnum) try {
  // One buffer per thread, so concurrent callers do not overwrite each other; each call on the
  // same thread replaces the previous text.
  static thread_local char text[256];
  qx::msg::errno_text(errnum, text, sizeof text);
  return text;
} QX_BOUNDARY_FAILS(qx::boundary::empty_text())

extern "C" void ToggleSTDOUTOption(int value) try { qx::msg::set_stdout_option(value); } QX_BOUNDARY_RETURNS

extern "C" void ToggleSuppressConsole(int value) try { qx::msg::set_suppress_console(value); } QX_BOUNDARY_RETURNS

extern "C" void QXmsgfSetVerifyProc(int (*proc)(char*)) try { qx::msg::set_verify_proc(proc); } QX_BOUNDARY_RETURNS

extern "C" void QX_openlog(void) try {} QX_BOUNDARY_RETURNS
extern "C" void QX_syslog(void) try {} QX_BOUNDARY_RETURNS
extern "C" void QX_closelog(void) try {} QX_BOUNDARY_RETURNS

extern "C" int messagef(int, int, const char*, char* destination, size_t destinationSize, uint32_t part6,
                        uint32_t number, uint32_t part8, uint32_t flags, int count, ...) try {
  const char* preformatted = nullptr;
  intptr_t inserts[QX_MSG_INSERTS] = {};
  va_list args;
  va_start(args, count);
  if (flags & QX_MSGF_PREFORMATTED) {
    preformatted = va_arg(args, const char*);
  } else {
    take_inserts(args, count, inserts);
  }
  va_end(args);
  // The same composition as the simple route: bits 27 and 15 set, the number shifted past the
  // three severity bits, and part6 and part8 merged in unchanged.
  uint32_t code = 0x08008000u | (number << 3) | part6 | part8;
  qx::msg::route_message(destination, destinationSize, code, flags, preformatted, inserts);
  return 0;
} QX_BOUNDARY_FAILS(0)

extern "C" int MessageNode(const char* node, const char* text) try {
  // Maps the route's bool to the C convention: 1 when a node and a messenger command were found,
  // and 0 otherwise or on an escaped exception.
  return qx::msg::send_to_node(node, text) ? 1 : 0;
} QX_BOUNDARY_FAILS(0)
