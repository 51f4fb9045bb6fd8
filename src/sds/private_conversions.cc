/*
 * Out-of-line forms of the two private conversions; a null pointer or an ASCII host leaves the
 * text unchanged.
 */
#include "sds/private_conversions.h"

#include <cstring>

#include "sds/host_form.h"

namespace qx::sds {

void Sds_szNet2Host(char* text) noexcept {
  if (text) text_net_to_host(reinterpret_cast<unsigned char*>(text), std::strlen(text));
}

void Sds_Host2Net(char* text, uint32_t length) noexcept {
  if (text) text_host_to_net(reinterpret_cast<unsigned char*>(text), length);
}

}  // namespace qx::sds
