// messagef: the simple message route, with no ring, lock or time stamp.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/bounded.h"
#include "msg/lookup.h"
#include "qx/msg.h"
#include "qx/qxvoprc.h"

// Keeps its text in a 2048-byte stack buffer and shares no state with QXmsgf. The first three
// arguments are not read, and the result is 0 whatever the flags ask.
extern "C" int messagef(int, int, const char*, char* destination, size_t destinationSize, uint32_t part6,
                        uint32_t number, uint32_t part8, uint32_t flags, int count, ...) {
  char text[2048] = "";
  va_list args;
  va_start(args, count);
  if (flags & QX_MSGF_PREFORMATTED) {
    const char* preformatted = va_arg(args, const char*);
    qx::copy_text(text, sizeof text, preformatted ? preformatted : "");
  } else {
    // Number 5 gives 5 << 3 = 0x28 and, with part6 and part8 zero, code 0x08008028, which
    // number_of decodes back to (0x8028 >> 3) & 0xFFF = 5.
    uint32_t code = 0x08008000u | (number << 3) | part6 | part8;
    intptr_t inserts[QX_MSG_INSERTS] = {};
    // A negative count reads no words, and one above QX_MSG_INSERTS reads only that many; the rest
    // stay 0.
    int n = count < 0 ? 0 : (count > QX_MSG_INSERTS ? QX_MSG_INSERTS : count);
    for (int i = 0; i < n; ++i) inserts[i] = va_arg(args, intptr_t);
    char area[512];
    qx::msg::lookup_message(code, area, sizeof area, inserts);
    qx::copy_text(text, sizeof text, qx::msg::trimmed_area(area, sizeof area));
    qx::append_text(text, sizeof text, "\n");
  }
  va_end(args);

  if (destination && destinationSize) {
    // Like strncpy: a text of destinationSize characters or more is not
    // terminated in the destination.
    size_t n = strlen(text) + 1;
    std::memcpy(destination, text, n < destinationSize ? n : destinationSize);
  }
  if (flags & QX_MSGF_LINE) fprintf(stderr, "%s", text);
  if ((flags & QX_MSGF_CONSOLE) && !(flags & QX_MSGF_NOCONSOLE)) __oprmsg(text);
  return 0;
}
