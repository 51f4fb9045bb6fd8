// The exported entry point of the chain family.
#include "qx/chain.h"

#include "chain/chain_internal.h"
#include "common/boundary.h"

extern "C" int QXchain(QXCHAIN_ANCHOR* anchor, void* block, void* reference, void* link,
                       uint32_t function, uint32_t keyLength) try {
  return qx::chain::run(anchor, block, reference, link, function, keyLength);
} QX_BOUNDARY_FAILS(QXCHAIN_FAILED)
