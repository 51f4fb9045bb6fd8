/*
 * Builds one message text in a 2048-byte stack buffer and sends it to whichever of a caller's
 * buffer, standard error and the console text entry the flags select. A preformatted text is
 * copied as given; otherwise the catalogue text of the code with its inserts is trimmed and ended
 * with a newline.
 */
#include "msg/secondary_route.h"

#include <cstdio>
#include <cstring>

#include "common/bounded.h"
#include "msg/lookup.h"
#include "qx/qxvoprc.h"

namespace qx::msg {

void route_message(char* destination, size_t destination_size, uint32_t code, uint32_t flags,
                   const char* preformatted, const intptr_t (&inserts)[QX_MSG_INSERTS]) {
  char text[2048] = "";
  if (flags & QX_MSGF_PREFORMATTED) {
    copy_text(text, sizeof text, preformatted ? preformatted : "");
  } else {
    char area[512];
    lookup_message(code, area, sizeof area, inserts);
    copy_text(text, sizeof text, trimmed_area(area, sizeof area));
    append_text(text, sizeof text, "\n");
  }
  if (destination && destination_size) {
    // Like strncpy: a text of destination_size characters or more is not
    // terminated in the destination.
    size_t n = strlen(text) + 1;
    std::memcpy(destination, text, n < destination_size ? n : destination_size);
  }
  if (flags & QX_MSGF_LINE) fprintf(stderr, "%s", text);
  if ((flags & QX_MSGF_CONSOLE) && !(flags & QX_MSGF_NOCONSOLE)) __oprmsg(text);
}

}  // namespace qx::msg
