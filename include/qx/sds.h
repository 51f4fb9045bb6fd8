/*
 * qx/sds.h - self-describing buffers and lists.
 *
 * An SDS buffer carries typed, named values between processes and hosts:
 *
 *   offset 0   8 bytes  eye-catcher 02 25 0D 1D 11 71 03 13
 *   offset 8   4 bytes  version 0x0F1A0C0E
 *   offset 12  4 bytes  total length, header and terminator included
 *   offset 16  entries, back to back, no padding
 *   total - 4  4 bytes  terminator: a zero word
 *
 * Each entry is: a 4-byte entry length (the whole entry), a type byte, a
 * state-flags byte, the NUL-terminated ASCII name, the value, and for text
 * (SDS_TYPE_TEXT) one more 0 byte. Integers in the header and in entries are
 * big-endian (network order) as written.
 *
 * Readers convert the entries they visit to host form IN PLACE, inside the
 * caller's buffer, and mark them in the flags byte, so reading a buffer
 * changes it. Two threads must not read one buffer at the same time.
 *
 * Readers that take only a buffer pointer trust the header's total length:
 * the caller must own at least that many bytes at the pointer. Before handing
 * a buffer received from elsewhere to a reader, check with SdsHowBigIsBuffer
 * that its total length is no more than the bytes actually received. Inside
 * that length every reader checks each entry before it trusts it and answers
 * SDS_RC_DAMAGED instead of reading past the total.
 *
 * Buffers are allocated with the C run-time heap (BackEnd_free may release
 * them as well as SdsFreeBuffer).
 */
#ifndef QX_SDS_H
#define QX_SDS_H

#include <stdint.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/* Result codes of every Sds function. */
#define SDS_RC_SUCCESS 0u
#define SDS_RC_NOT_FOUND 1u       /* no entry of that name (searches) */
#define SDS_RC_NO_MEMORY 2u       /* out of memory, or a size beyond 32 bits */
#define SDS_RC_EMPTY_NAME 4u      /* entry name is empty */
#define SDS_RC_NULL_LIST 5u       /* list pointer is null */
#define SDS_RC_NULL_ARGUMENT 6u   /* a required pointer argument is null */
#define SDS_RC_ZERO_LENGTH 7u     /* data length is zero (or too short for the integer type) */
#define SDS_RC_NOT_SDS 8u         /* the buffer does not begin with the eye-catcher */
#define SDS_RC_BAD_VERSION 9u     /* the buffer's version is not SDS_VERSION */
#define SDS_RC_END_OF_BUFFER 10u  /* walk: no further entry */
#define SDS_RC_WRONG_TYPE 11u     /* typed getters: the entry has another type */
#define SDS_RC_DAMAGED 12u        /* total length or entry chain is damaged, or a cursor lies outside it */
#define SDS_RC_NAME_TOO_LONG 13u  /* SdsGetBufferEntriesN: the name does not fit the caller's area */

/* Type codes the library interprets; any other code is an opaque tag. */
#define SDS_TYPE_SHORT 0x10u /* 16-bit integer, data length 2 */
#define SDS_TYPE_LONG 0x20u  /* 32-bit integer, data length 4 */
#define SDS_TYPE_TEXT 0x40u  /* text of the data length, followed by a 0 byte */

/* State flags of an entry (offset 5). */
#define SDS_FLAG_HEADER_HOST 0x01u /* length word and name are in host form */
#define SDS_FLAG_VALUE_HOST 0x02u  /* the value is in host form */

#define SDS_VERSION 0x0F1A0C0Eu
#define SDS_EMPTY_BUFFER_SIZE 20u

/* A list node: opaque; it holds the next node, the entry size and the entry
 * in network form. */
typedef struct SDS_LIST_NODE SDS_LIST_NODE;

/* An SDS list: first and last node, both null when empty. */
typedef struct SDS_LIST {
  SDS_LIST_NODE *first_p;
  SDS_LIST_NODE *last_p;
} SDS_LIST;

/**
 * Creates an empty list.
 * @return the list, owned by the caller until SdsFreeList; null if memory
 *         runs out.
 */
QX_API SDS_LIST *SdsInitList(void);

/**
 * Frees every node of a list and the list itself.
 * @param list the list, or null (accepted).
 * @return SDS_RC_SUCCESS always.
 */
QX_API unsigned int SdsFreeList(SDS_LIST *list);

/**
 * Builds an entry in network form and appends it to a list. The data is
 * copied.
 * @param list the list; null gives SDS_RC_NULL_LIST.
 * @param name the entry name, NUL-terminated; null gives SDS_RC_NULL_ARGUMENT,
 *        "" gives SDS_RC_EMPTY_NAME.
 * @param data_length bytes at data; 0 gives SDS_RC_ZERO_LENGTH, and so does
 *        less than 2 for SDS_TYPE_SHORT or less than 4 for SDS_TYPE_LONG.
 * @param data the value; null gives SDS_RC_NULL_ARGUMENT.
 * @param type the type code.
 * @return SDS_RC_SUCCESS, the codes above (checked in that order), or
 *         SDS_RC_NO_MEMORY.
 */
QX_API unsigned int SdsAddListEntry(SDS_LIST *list, const char *name, uint32_t data_length,
                                    const void *data, unsigned char type);

/**
 * Packs a list into a new buffer. The list is left unchanged.
 * @param list the list; null gives SDS_RC_NULL_LIST.
 * @param size receives the buffer's total length; null gives SDS_RC_NULL_ARGUMENT.
 * @param buffer receives the buffer, owned by the caller until SdsFreeBuffer;
 *        null gives SDS_RC_NULL_ARGUMENT.
 * @return SDS_RC_SUCCESS, the codes above, or SDS_RC_NO_MEMORY.
 */
QX_API unsigned int SdsCreateBuffer(SDS_LIST *list, uint32_t *size, void **buffer);

/**
 * Frees a buffer made by this family.
 * @param buffer the buffer; null gives SDS_RC_NULL_ARGUMENT.
 * @return SDS_RC_SUCCESS; SDS_RC_NOT_SDS when the block does not begin with
 *         the eye-catcher, and then nothing is freed.
 */
QX_API unsigned int SdsFreeBuffer(void *buffer);

/**
 * Gives a buffer's total length.
 * @param size receives the total length in host order; null gives
 *        SDS_RC_NULL_ARGUMENT. Untouched on failure.
 * @param buffer the buffer (at least 16 bytes); null gives SDS_RC_NULL_ARGUMENT.
 * @return SDS_RC_SUCCESS, SDS_RC_NOT_SDS, SDS_RC_BAD_VERSION, or SDS_RC_DAMAGED
 *         for a total length below SDS_EMPTY_BUFFER_SIZE.
 */
QX_API unsigned int SdsHowBigIsBuffer(uint32_t *size, const void *buffer);

/**
 * Gives a buffer's version.
 * @param version receives the version in host order, or null.
 * @param buffer the buffer; null gives SDS_RC_NULL_ARGUMENT.
 * @return SDS_RC_SUCCESS when the version is SDS_VERSION, SDS_RC_BAD_VERSION
 *         when not, SDS_RC_NOT_SDS for a wrong eye-catcher.
 */
QX_API unsigned int SdsGetBufferVersion(uint32_t *version, const void *buffer);

/**
 * Appends one entry to a buffer, growing it (it may move: the old pointer is
 * no longer valid).
 * @param name, data_length, data, type as for SdsAddListEntry, with the same
 *        codes in the same order.
 * @param buffer in: the address of an existing buffer; out: the new buffer.
 *        A null address or size gives SDS_RC_NULL_ARGUMENT; a null or foreign
 *        buffer gives the code of SdsHowBigIsBuffer.
 * @param size receives the new total length.
 * @return SDS_RC_SUCCESS, the codes above, or SDS_RC_NO_MEMORY: then the old
 *         buffer has been freed and *buffer and *size are set to null and 0.
 */
QX_API unsigned int SdsAppendBufferEntry(const char *name, uint32_t data_length, const void *data,
                                         unsigned char type, void **buffer, uint32_t *size);

/**
 * Joins two buffers into a new one: the first's header and entries, then the
 * second's entries and terminator. Neither input is changed or freed.
 * @param first, second the buffers; null or foreign gives the code of
 *        SdsHowBigIsBuffer.
 * @param size receives the new total; null gives SDS_RC_NULL_ARGUMENT.
 * @param buffer receives the new buffer (release with SdsFreeBuffer); null
 *        gives SDS_RC_NULL_ARGUMENT.
 * @return SDS_RC_SUCCESS, the codes above, or SDS_RC_NO_MEMORY with both
 *         outputs set to 0.
 */
QX_API unsigned int SdsMergeBuffers(const void *first, const void *second, uint32_t *size,
                                    void **buffer);

/**
 * Finds the first entry of a name (ASCII letters compared without case),
 * converting the visited entries' length words and names to host form.
 * @param name the name; null gives SDS_RC_NULL_ARGUMENT.
 * @param buffer the buffer; null gives SDS_RC_NULL_ARGUMENT.
 * @param data_length receives the value's length; null gives
 *        SDS_RC_NULL_ARGUMENT. With data null it counts a text's 0 byte;
 *        otherwise it does not.
 * @param data receives a pointer to the value inside the buffer, converted to
 *        host form; null to ask only for the length (the value stays as it is).
 * @return SDS_RC_SUCCESS, SDS_RC_NOT_FOUND, SDS_RC_NOT_SDS, SDS_RC_BAD_VERSION,
 *         SDS_RC_DAMAGED.
 */
QX_API unsigned int SdsGetBufferEntry(const char *name, void *buffer, uint32_t *data_length,
                                      void **data);

/**
 * Walks a buffer one entry per call, converting each entry to host form.
 * @param name receives the entry name; it must hold the longest name the
 *        buffer may carry (a name area of the buffer's total length always
 *        suffices; see SdsGetBufferEntriesN for a bounded copy). Null gives
 *        SDS_RC_NULL_ARGUMENT.
 * @param buffer the buffer; null gives SDS_RC_NULL_ARGUMENT.
 * @param data_length receives the value's length (a text's 0 byte not
 *        counted); null gives SDS_RC_NULL_ARGUMENT.
 * @param type receives the type code, or null.
 * @param data receives a pointer to the value inside the buffer, or null.
 * @param cursor in: null for the first entry, otherwise the entry to read (as
 *        left by the previous call); out: the next entry. A null cursor
 *        address gives SDS_RC_NULL_ARGUMENT; a cursor outside the buffer's
 *        entries gives SDS_RC_DAMAGED. Valid while the buffer is neither freed
 *        nor grown.
 * @return SDS_RC_SUCCESS, SDS_RC_END_OF_BUFFER at the terminator, SDS_RC_NOT_SDS,
 *         SDS_RC_BAD_VERSION, SDS_RC_DAMAGED.
 */
QX_API unsigned int SdsGetBufferEntries(char *name, void *buffer, uint32_t *data_length,
                                        unsigned char *type, void **data, void **cursor);

/**
 * As SdsGetBufferEntries, but the name is copied into an area of name_size
 * bytes. A name that does not fit (with its NUL) gives SDS_RC_NAME_TOO_LONG
 * and leaves the entry and the cursor as they were.
 */
QX_API unsigned int SdsGetBufferEntriesN(char *name, uint32_t name_size, void *buffer,
                                         uint32_t *data_length, unsigned char *type, void **data,
                                         void **cursor);

/**
 * From the cursor's entry onwards, finds the next entry of a name (ASCII
 * letters compared without case) and converts it to host form; the cursor
 * moves past it, so repeated calls yield every entry of the name in order.
 * @param name the name; null gives SDS_RC_NULL_ARGUMENT.
 * @param buffer, data_length, type, data, cursor as for SdsGetBufferEntries.
 * @return SDS_RC_SUCCESS, SDS_RC_NOT_FOUND when the terminator comes first,
 *         SDS_RC_NOT_SDS, SDS_RC_BAD_VERSION, SDS_RC_DAMAGED.
 */
QX_API unsigned int SdsGetNamedBufferEntries(const char *name, void *buffer, uint32_t *data_length,
                                             unsigned char *type, void **data, void **cursor);

/** A 32-bit value from host to network order (the identity on a
 * most-significant-first host). */
QX_API uint32_t Sds_ulHost2Net(uint32_t value);
/** A 32-bit value from network to host order. */
QX_API uint32_t Sds_ulNet2Host(uint32_t value);
/** A 16-bit value from host to network order. */
QX_API uint16_t Sds_usHost2Net(uint16_t value);
/** A 16-bit value from network to host order. */
QX_API uint16_t Sds_usNet2Host(uint16_t value);

/**
 * Translates a NUL-terminated text in place from the host to the network
 * character set (ASCII); nothing changes on an ASCII host.
 * @param text the text, or null (nothing is done).
 */
QX_API void Sds_szHost2Net(char *text);

/**
 * Translates `length` bytes in place from the network (ASCII) to the host
 * character set; nothing changes on an ASCII host.
 * @param text the bytes, or null (nothing is done).
 */
QX_API void Sds_Net2Host(char *text, uint32_t length);

QX_END_DECLS

#endif /* QX_SDS_H */
