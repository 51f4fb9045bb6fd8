#include "sds/list.h"

#include <cstring>

#include "sds/buffer_format.h"
#include "sds/entry_writer.h"
#include "sds/memory.h"

namespace qx::sds {

SDS_LIST* init_list() noexcept {
  auto* list = static_cast<SDS_LIST*>(allocate(sizeof(SDS_LIST)));
  if (list) list->first_p = list->last_p = nullptr;
  return list;
}

unsigned free_list(SDS_LIST* list) noexcept {
  if (!list) return kOk;
  for (SDS_LIST_NODE* node = list->first_p; node;) {
    SDS_LIST_NODE* next = node->next_p;
    release(node);
    node = next;
  }
  release(list);
  return kOk;
}

unsigned add_list_entry(SDS_LIST* list, const char* name, uint32_t data_length, const void* data,
                        unsigned char type) noexcept {
  if (!list) return kNullList;
  if (unsigned rc = check_entry_arguments(name, data_length, data, type); rc != kOk) return rc;
  const size_t name_length = std::strlen(name);
  const uint32_t size = entry_size(name_length, data_length, type);
  if (size == 0) return kNoMemory;
  auto* node = static_cast<SDS_LIST_NODE*>(allocate(sizeof(SDS_LIST_NODE) + size));
  if (!node) return kNoMemory;
  node->next_p = nullptr;
  node->size = size;
  write_entry(node_entry(node), name, name_length, data_length, data, type);
  if (list->last_p) {
    list->last_p->next_p = node;
  } else {
    list->first_p = node;
  }
  list->last_p = node;
  return kOk;
}

}  // namespace qx::sds
