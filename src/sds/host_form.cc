#include "sds/host_form.h"

#include "common/ebcdic.h"

namespace qx::sds {

void ascii_to_ebcdic(unsigned char* p, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i) p[i] = qx::ebcdic::kAsciiToEbcdic[p[i]];
}

// Only characters go to the network: NUL stays NUL, a code that stands for
// no printable ASCII character becomes a space.
void ebcdic_to_ascii(unsigned char* p, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == 0) continue;
    unsigned char graphic = qx::ebcdic::graphic_of(p[i]);
    p[i] = graphic ? graphic : ' ';
  }
}

}  // namespace qx::sds
