/*
 * qx/chain.h - keyed doubly linked chains of caller-owned blocks.
 *
 * The links live inside the blocks: every block of a chain carries a link
 * pair (QXCHAIN_LINK) at the same offset, and for ordered adds its key at the
 * same offset too. The chain keeps no state of its own and takes no lock;
 * callers serialise the operations on one chain.
 */
#ifndef QX_CHAIN_H
#define QX_CHAIN_H

#include <stdint.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/* The anchor of a chain: first and last block, both null when empty. Owned
 * by the caller. */
typedef struct QXCHAIN_ANCHOR {
  void *first_p;
  void *last_p;
} QXCHAIN_ANCHOR;

/* The link pair inside each block: the next and the previous block's start,
 * null at the ends. */
typedef struct QXCHAIN_LINK {
  void *next_p;
  void *prev_p;
} QXCHAIN_LINK;

/* One part of a key given by descriptors (option QXCHAIN_KEY_PARTS): the key
 * is the chain of its parts. */
typedef struct QXCHAIN_KEYPART {
  struct QXCHAIN_KEYPART *next_p; /* the next part, or null */
  uint32_t reserved;              /* not read */
  uint32_t length;                /* bytes at data_p */
  const void *data_p;             /* the key bytes (null only with length 0) */
} QXCHAIN_KEYPART;

/* Function word: operation (bits 16-23), exactly one of these. */
#define QXCHAIN_REPLACE 0x100000u
#define QXCHAIN_INSERT 0x200000u
#define QXCHAIN_DELETE 0x400000u
#define QXCHAIN_ADD 0x800000u
/* Sequence for QXCHAIN_ADD (bits 8-15), exactly one of these. */
#define QXCHAIN_DESCENDING 0x1000u
#define QXCHAIN_ASCENDING 0x2000u
#define QXCHAIN_FRONT 0x4000u
#define QXCHAIN_END 0x8000u
/* Options (bits 0-7). */
#define QXCHAIN_FREE 0x02u      /* DELETE: release the block with free() */
#define QXCHAIN_BEFORE 0x04u    /* INSERT: before the reference; ordered ADD: tie-break choice */
#define QXCHAIN_KEY_PARTS 0x08u /* ordered ADD: the key field holds a QXCHAIN_KEYPART */

/* Results. */
#define QXCHAIN_OK 0
#define QXCHAIN_FAILED 1
#define QXCHAIN_BAD_FUNCTION 16

/**
 * Adds, inserts, replaces or deletes a block of a chain.
 *
 * ADD front or end puts the block first or last. Ordered ADD walks from the
 * first block and puts the new block before the first block at which the walk
 * stops (or last): descending stops at a key <= the new key, ascending at a
 * key >= it, comparing `keyLength` unsigned bytes; with QXCHAIN_KEY_PARTS the
 * first parts decide and equal parts go through the tie-break on lengths,
 * further parts and QXCHAIN_BEFORE. INSERT puts the block after `reference`
 * (before it with QXCHAIN_BEFORE). REPLACE puts the block in the place of
 * `reference` and releases `reference` with free(). DELETE unlinks the block,
 * and releases it with free() under QXCHAIN_FREE.
 *
 * @param anchor the chain's anchor; null fails.
 * @param block the block to add, insert, put in place or delete; null fails.
 * @param reference INSERT and REPLACE: the block of the chain to work next to
 *        or to replace (blocks replaced or freed must come from malloc);
 *        ordered ADD: the key field's address inside `block`; otherwise
 *        not read.
 * @param link the address of the link pair inside `block`; null fails.
 * @param function the function word (operation | sequence | options).
 * @param keyLength key bytes for an ordered ADD with inline keys.
 * @return QXCHAIN_OK; QXCHAIN_FAILED when the block is already in the chain
 *         (INSERT, REPLACE, ordered ADD; ADD at the front or end looks only
 *         at the first and last block, so that it takes constant time), the
 *         block (DELETE) or the reference (INSERT,
 *         REPLACE) is not, the ADD sequence is not one of the four, or a
 *         pointer is null; QXCHAIN_BAD_FUNCTION when the operation is not one
 *         of the four. Nothing changes on failure. When the logical
 *         QX_QXIDEBUG is defined a failure is also printed to standard output.
 */
QX_API int QXchain(QXCHAIN_ANCHOR *anchor, void *block, void *reference, void *link,
                   uint32_t function, uint32_t keyLength);

QX_END_DECLS

#endif /* QX_CHAIN_H */
