/*
 * Carries out the four chain operations on blocks the caller owns. run reads the operation byte of
 * `function`, derives the link offset from `block` and `link`, and hands a Chain view to add,
 * insert, replace or remove. Chain reads and writes every block's link pair by copy and keeps the
 * anchor's first and last pointers current. Ordered adds derive the key offset the same way and
 * ask key_order where the walk stops. Failures return QXCHAIN_FAILED, with a message when debug
 * output is on; an unknown operation returns QXCHAIN_BAD_FUNCTION.
 */
#include "chain/chain_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chain/key_order.h"
#include "common/logical.h"

namespace qx::chain {
namespace {

// The operation and the sequence each sit in their own byte of `function`; the static_asserts keep
// every flag of each group inside its mask, so a masked value can be compared with a single flag.
constexpr uint32_t kOperationMask = 0xFF0000;
constexpr uint32_t kSequenceMask = 0xFF00;
static_assert(((QXCHAIN_REPLACE | QXCHAIN_INSERT | QXCHAIN_DELETE | QXCHAIN_ADD) & ~kOperationMask) == 0);
static_assert(((QXCHAIN_DESCENDING | QXCHAIN_ASCENDING | QXCHAIN_FRONT | QXCHAIN_END) & ~kSequenceMask) == 0);

// A chain seen through one block's layout: every block has its link pair at
// `link_offset` and its key at `key_offset` from its start.
class Chain {
 public:
  // `link_offset` is the distance from a block's start to its link pair, taken from the block the
  // caller passed and assumed equal for every block in the chain.
  Chain(QXCHAIN_ANCHOR* anchor, uintptr_t link_offset) noexcept
      : anchor_(anchor), link_offset_(link_offset) {}

  // Link fields are read and written by copy: a caller's block need not keep
  // its link pair aligned.
  void* next(void* b) const noexcept { return get(b, 0); }
  // The link pair is next at offset 0 and prev one pointer further on.
  void* prev(void* b) const noexcept { return get(b, sizeof(void*)); }
  void set_next(void* b, void* v) const noexcept { put(b, 0, v); }
  void set_prev(void* b, void* v) const noexcept { put(b, sizeof(void*), v); }

  // A linear walk from first_p, so its cost grows with the chain, and it ends only if the chain
  // has no loop.
  bool contains(const void* block) const noexcept {
    for (void* b = anchor_->first_p; b; b = next(b)) {
      if (b == block) return true;
    }
    return false;
  }

  bool at_either_end(const void* block) const noexcept {
    return block == anchor_->first_p || block == anchor_->last_p;
  }

  // Puts `block` before `at` (null: at the end).
  void link_before(void* block, void* at) const noexcept {
    // The neighbour before `at`, or the current last block when appending; on an empty chain both
    // are null and `block` becomes first and last.
    void* before = at ? prev(at) : anchor_->last_p;
    set_prev(block, before);
    set_next(block, at);
    if (before) {
      set_next(before, block);
    } else {
      anchor_->first_p = block;
    }
    if (at) {
      set_prev(at, block);
    } else {
      anchor_->last_p = block;
    }
  }

  // Precondition: `block` is linked in this chain. Its own link fields are left as they were.
  void unlink(void* block) const noexcept {
    void* before = prev(block);
    void* after = next(block);
    if (before) {
      set_next(before, after);
    } else {
      anchor_->first_p = after;
    }
    if (after) {
      set_prev(after, before);
    } else {
      anchor_->last_p = before;
    }
  }

  QXCHAIN_ANCHOR* anchor() const noexcept { return anchor_; }

 private:
  // Byte address of one slot of a block's link pair; pointer arithmetic only, nothing is read.
  unsigned char* field(void* b, size_t at) const noexcept {
    return static_cast<unsigned char*>(b) + link_offset_ + at;
  }
  void* get(void* b, size_t at) const noexcept {
    void* v;
    std::memcpy(&v, field(b, at), sizeof v);
    return v;
  }
  void put(void* b, size_t at, void* v) const noexcept { std::memcpy(field(b, at), &v, sizeof v); }

  QXCHAIN_ANCHOR* anchor_;
  uintptr_t link_offset_;
};

// `format` takes one %s for the operation name, and it is printed only when debug output is on.
int fail(const char* format, const char* operation) noexcept {
  if (debug_enabled()) {
    std::printf(format, operation);
    std::fflush(stdout);
  }
  return QXCHAIN_FAILED;
}

int not_found(const char* operation) noexcept {
  return fail("\nQXchain_F_NOTFND Invalid linked list location for %s\n", operation);
}

int duplicate(const char* operation) noexcept {
  return fail("\nQXchain_F_BDUP Block to %s already in chain\n", operation);
}

int add_in_order(const Chain& chain, void* block, void* key_field, uint32_t function,
                 uint32_t key_length) noexcept {
  // Anything but descending is treated as ascending; add has already narrowed the sequence to
  // descending or ascending before this runs.
  const Sequence sequence =
      (function & kSequenceMask) == QXCHAIN_DESCENDING ? Sequence::kDescending : Sequence::kAscending;
  const uintptr_t key_offset =
      reinterpret_cast<uintptr_t>(key_field) - reinterpret_cast<uintptr_t>(block);
  const bool parts = function & QXCHAIN_KEY_PARTS;
  const bool before = function & QXCHAIN_BEFORE;
  QXCHAIN_KEYPART added_part{};
  // With key parts the key field holds a QXCHAIN_KEYPART descriptor, not the key bytes; it is
  // copied out so the field needs no alignment.
  if (parts) std::memcpy(&added_part, key_field, sizeof added_part);

  // Stops at the first block the new one belongs before; if none, `at` ends null and the block is
  // appended. Ascending inline keys 1, 3, 5 with a new 3 stop at the existing 3, giving 1, 3(new),
  // 3, 5.
  void* at = chain.anchor()->first_p;
  for (; at; at = chain.next(at)) {
    auto* existing_key = static_cast<unsigned char*>(at) + key_offset;
    bool stop;
    if (parts) {
      QXCHAIN_KEYPART existing_part;
      std::memcpy(&existing_part, existing_key, sizeof existing_part);
      stop = stops_at_parts(existing_part, added_part, sequence, before);
    } else {
      stop = stops_at_inline(existing_key, static_cast<unsigned char*>(key_field), key_length,
                             sequence);
    }
    if (stop) break;
  }
  chain.link_before(block, at);
  return QXCHAIN_OK;
}

int add(const Chain& chain, void* block, void* reference, uint32_t function,
        uint32_t key_length) noexcept {
  const uint32_t sequence = function & kSequenceMask;
  if (sequence != QXCHAIN_DESCENDING && sequence != QXCHAIN_ASCENDING &&
      sequence != QXCHAIN_FRONT && sequence != QXCHAIN_END) {
    return fail("\nQXchain_F_FSEQ Invalid sequence option for %s\n", "ADD");
  }
  // Adding a block that is already linked would close a loop in the chain.
  // At either end that is known at once, and adding the same block twice in
  // a row puts it there. An add at the front or end stays constant time, so
  // a block further inside is not looked for; an ordered add walks the chain
  // anyway and keeps the full check.
  if (chain.at_either_end(block)) return duplicate("ADD");
  switch (sequence) {
    case QXCHAIN_FRONT: chain.link_before(block, chain.anchor()->first_p); return QXCHAIN_OK;
    case QXCHAIN_END: chain.link_before(block, nullptr); return QXCHAIN_OK;
    default:
      if (chain.contains(block)) return duplicate("ADD");
      // Here `reference` is the address of the new block's key field.
      if (!reference) return QXCHAIN_FAILED;
      return add_in_order(chain, block, reference, function, key_length);
  }
}

int insert(const Chain& chain, void* block, void* reference, uint32_t function) noexcept {
  if (!reference) return not_found("INSERT");
  if (chain.contains(block)) return duplicate("ADD");
  if (!chain.contains(reference)) return not_found("INSERT");
  // With QXCHAIN_BEFORE the block goes in front of `reference`; otherwise after it, and when
  // `reference` is last, next is null and the block is appended.
  chain.link_before(block, (function & QXCHAIN_BEFORE) ? reference : chain.next(reference));
  return QXCHAIN_OK;
}

int replace(const Chain& chain, void* block, void* reference) noexcept {
  if (!reference) return not_found("REPLACE");
  if (chain.contains(block)) return duplicate("REPLACE");
  if (!chain.contains(reference)) return not_found("REPLACE");
  // Linking the new block first and then unlinking `reference` leaves the new block in its place.
  // `reference` is released with std::free, so it must come from malloc-family allocation.
  chain.link_before(block, reference);
  chain.unlink(reference);
  std::free(reference);
  return QXCHAIN_OK;
}

int remove(const Chain& chain, void* block, uint32_t function) noexcept {
  // Membership is checked before unlinking, so a block outside the chain leaves the anchor
  // untouched.
  if (!chain.contains(block)) return not_found("DELETE");
  chain.unlink(block);
  if (function & QXCHAIN_FREE) std::free(block);
  return QXCHAIN_OK;
}

}  // namespace

int run(QXCHAIN_ANCHOR* anchor, void* block, void* reference, void* link, uint32_t function,
        uint32_t key_length) noexcept {
  const uint32_t operation = function & kOperationMask;
  if (operation != QXCHAIN_REPLACE && operation != QXCHAIN_INSERT &&
      operation != QXCHAIN_DELETE && operation != QXCHAIN_ADD) {
    if (debug_enabled()) {
      std::fputs("\nQXchain_F_FCALL Invalid function call to QXchain\n", stdout);
      std::fflush(stdout);
    }
    return QXCHAIN_BAD_FUNCTION;
  }
  // Only these three pointers are checked here; each operation checks `reference` itself.
  if (!anchor || !block || !link) return QXCHAIN_FAILED;
  const Chain chain(anchor,
                    reinterpret_cast<uintptr_t>(link) - reinterpret_cast<uintptr_t>(block));
  switch (operation) {
    case QXCHAIN_ADD: return add(chain, block, reference, function, key_length);
    case QXCHAIN_INSERT: return insert(chain, block, reference, function);
    case QXCHAIN_REPLACE: return replace(chain, block, reference);
    default: return remove(chain, block, function);
  }
}

}  // namespace qx::chain
