// The secondary message routes behind messagef and MessageNode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/msg.h"

namespace qx::msg {

// messagef's work: the text of `code` with `inserts` (or `preformatted` with
// flag 0x100) into `destination`, standard error and the console text entry
// as the flags ask. Keeps its state on the stack; the lookup takes the lock.
void route_message(char* destination, size_t destination_size, uint32_t code, uint32_t flags,
                   const char* preformatted, const intptr_t (&inserts)[QX_MSG_INSERTS]);

// MessageNode's work: starts the messenger for `node` (or QX_NETMSG_NODE)
// with `text`; false when no node or no messenger is configured.
bool send_to_node(const char* node, const char* text);

}  // namespace qx::msg
