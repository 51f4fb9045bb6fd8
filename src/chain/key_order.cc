/*
 * Decides where an ordered add stops. Inline keys compare by memcmp over a fixed length.
 * Descriptor keys compare the shared bytes of their first parts and, on a tie, walk both part
 * chains in step.
 */
#include "chain/key_order.h"

#include <cstring>

namespace qx::chain {
namespace {

int compare_bytes(const void* a, const void* b, size_t n) noexcept {
  // A zero length or a null key compares equal, and both sequences stop on equal, so such a new
  // block goes in front of the first block the walk reaches.
  if (n == 0 || !a || !b) return 0;  // nothing to compare
  return std::memcmp(a, b, n);
}

int compare_parts(const QXCHAIN_KEYPART& e, const QXCHAIN_KEYPART& n) noexcept {
  // Only the bytes both parts have are compared; the lengths themselves are left to tie_break.
  return compare_bytes(e.data_p, n.data_p, e.length < n.length ? e.length : n.length);
}

// Decides on parts whose compared bytes are equal.
bool tie_break(const QXCHAIN_KEYPART* e, const QXCHAIN_KEYPART* n, bool before) noexcept {
  // Each round: a longer existing part never yields; a shorter one yields only under `before`; an
  // existing chain that ends while the new one goes on yields only under `before`. Otherwise both
  // advance, and differing next parts end it without stopping. Example: existing length 3 against
  // new length 5 with equal bytes stops only when `before` is set.
  for (;;) {
    if (e->length > n->length) return false;
    if (e->length < n->length) return before;
    if (!e->next_p && !n->next_p) return false;
    if (!e->next_p && n->next_p && before) return true;
    if (!e->next_p || !n->next_p) return false;
    e = e->next_p;
    n = n->next_p;
    if (compare_parts(*e, *n) != 0) return false;
  }
}

}  // namespace

bool stops_at_inline(const unsigned char* existing, const unsigned char* added, size_t length,
                     Sequence sequence) noexcept {
  const int c = compare_bytes(existing, added, length);
  // Equal keys give c = 0, which stops in both sequences.
  return sequence == Sequence::kDescending ? c <= 0 : c >= 0;
}

bool stops_at_parts(const QXCHAIN_KEYPART& existing, const QXCHAIN_KEYPART& added,
                    Sequence sequence, bool before) noexcept {
  const int c = compare_parts(existing, added);
  if (c != 0) return sequence == Sequence::kDescending ? c < 0 : c > 0;
  return tie_break(&existing, &added, before);
}

}  // namespace qx::chain
