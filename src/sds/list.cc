#include "sds/list.h"

#include <cstddef>
#include <cstring>

#include "sds/buffer_format.h"
#include "sds/entry_writer.h"
#include "sds/memory.h"

namespace qx::sds {
namespace {

// Nodes are carved from chunks that the list owns, so that adding an entry
// costs no allocation of its own most of the time; the node chain itself is
// as callers know it.
struct Chunk {
  Chunk* next;
  size_t used;
  size_t capacity;
  unsigned char* bytes() noexcept { return reinterpret_cast<unsigned char*>(this + 1); }
};

// The first chunk comes with the list header (below); together they stay
// within the largest block glibc's per-thread cache serves (1032 bytes), so
// making and freeing a list takes its fast path.
constexpr size_t kListBlockLimit = 1032;
constexpr size_t kChunkSize = kListBlockLimit - 2 * sizeof(void*) - sizeof(void*) - 3 * sizeof(size_t);
constexpr size_t kAlign = alignof(SDS_LIST_NODE);

// What SdsInitList hands out: the public list header first, so that the
// caller's SDS_LIST* is this block's address. The first chunk comes with it:
// a list of a few dozen small entries then costs one allocation.
struct ListBlock {
  SDS_LIST head;
  Chunk* chunks;
  Chunk first;
  alignas(SDS_LIST_NODE) unsigned char first_bytes[kChunkSize];
};
static_assert(offsetof(ListBlock, head) == 0);
static_assert(offsetof(ListBlock, first_bytes) == offsetof(ListBlock, first) + sizeof(Chunk));
static_assert(sizeof(ListBlock) <= kListBlockLimit);

ListBlock* block_of(SDS_LIST* list) noexcept { return reinterpret_cast<ListBlock*>(list); }

void* carve(ListBlock* block, size_t size) noexcept {
  size = (size + kAlign - 1) & ~(kAlign - 1);
  Chunk* chunk = block->chunks;
  if (!chunk || chunk->capacity - chunk->used < size) {
    const size_t capacity = size > kChunkSize ? size : kChunkSize;
    chunk = static_cast<Chunk*>(allocate(sizeof(Chunk) + capacity));
    if (!chunk) return nullptr;
    chunk->next = block->chunks;
    chunk->used = 0;
    chunk->capacity = capacity;
    block->chunks = chunk;
  }
  void* at = chunk->bytes() + chunk->used;
  chunk->used += size;
  return at;
}

}  // namespace


SDS_LIST* init_list() noexcept {
  auto* block = static_cast<ListBlock*>(allocate(sizeof(ListBlock)));
  if (!block) return nullptr;
  block->head.first_p = block->head.last_p = nullptr;
  block->first = {nullptr, 0, kChunkSize};
  block->chunks = &block->first;
  return &block->head;
}

unsigned free_list(SDS_LIST* list) noexcept {
  if (!list) return kOk;
  ListBlock* block = block_of(list);
  for (Chunk* chunk = block->chunks; chunk != &block->first;) {
    Chunk* next = chunk->next;
    release(chunk);
    chunk = next;
  }
  release(block);
  return kOk;
}

unsigned add_list_entry(SDS_LIST* list, const char* name, uint32_t data_length, const void* data,
                        unsigned char type) noexcept {
  if (!list) return kNullList;
  if (unsigned rc = check_entry_arguments(name, data_length, data, type); rc != kOk) return rc;
  const size_t name_length = std::strlen(name);
  const uint32_t size = entry_size(name_length, data_length, type);
  if (size == 0) return kNoMemory;
  auto* node = static_cast<SDS_LIST_NODE*>(carve(block_of(list), sizeof(SDS_LIST_NODE) + size));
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
