// What the chain family offers the other families (the only header of this
// folder they include): the operations of QXchain on one chain, without the
// exported entry point. Blocks are plain memory owned by the caller, reached
// through the link pair and key at fixed offsets from each block's start.
#pragma once

#include <cstdint>

#include "qx/chain.h"

namespace qx::chain {

int run(QXCHAIN_ANCHOR* anchor, void* block, void* reference, void* link, uint32_t function,
        uint32_t key_length) noexcept;

}  // namespace qx::chain
