// SDS lists: entries already in network form, kept in order until packed.
#pragma once

#include <cstdint>

#include "qx/sds.h"

struct SDS_LIST_NODE {
  SDS_LIST_NODE* next_p;
  uint32_t size;  // of the entry that follows the node in the same block
};

namespace qx::sds {

inline unsigned char* node_entry(SDS_LIST_NODE* node) noexcept {
  return reinterpret_cast<unsigned char*>(node + 1);
}

SDS_LIST* init_list() noexcept;
unsigned free_list(SDS_LIST* list) noexcept;
unsigned add_list_entry(SDS_LIST* list, const char* name, uint32_t data_length, const void* data,
                        unsigned char type) noexcept;

}  // namespace qx::sds
