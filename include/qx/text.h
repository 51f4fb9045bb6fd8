/*
 * qx/text.h - pattern matching, wildcard compare, code translation, compression and scrambling.
 *
 * All functions work on the caller's memory; nothing here prints. Strings are
 * null-terminated unless a length is given. The only allocations handed to the
 * caller are the compiled pattern (release with QXRegFree) and the buffer of
 * qxdecompressm (release with free or BackEnd_free).
 */
#ifndef QX_TEXT_H
#define QX_TEXT_H

#include <stddef.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/* ---- Pattern matching --------------------------------------------------- */

/** A compiled pattern; opaque. Made by QXRegCompile, released by QXRegFree. */
typedef struct QX_REGEX QX_REGEX;

/* Options of QXRegCompile, to be added together. */
#define QX_REG_CASE 1         /**< match case exactly (default: letters match either case) */
#define QX_REG_ALTERNATIVES 2 /**< "^" separates alternatives anywhere in the pattern */
#define QX_REG_DEPTH 4        /**< an alternative with backslashes matches only subjects with as many */

/* Results of QXRegCompile. */
#define QX_REG_OK 0        /**< compiled */
#define QX_REG_MALFORMED 2 /**< malformed pattern, or no memory for the compiled form */
#define QX_REG_NOMEM 3     /**< no memory for the working copy of the pattern text */

/* Results of QXRegExec. */
#define QX_REG_MATCH 0    /**< the subject matches */
#define QX_REG_NOMATCH 1  /**< it does not */
#define QX_REG_NOATOMS 2  /**< an alternative without atoms was met */

/**
 * Tells whether a string needs pattern matching or can be compared as a plain
 * name.
 * @param text the string; null counts as a plain (empty) name.
 * @return 1 if the string contains any of "`?*[],{}%", else 0 ("^", "~", "-"
 *         and ">" alone do not make a pattern).
 */
QX_API int QXIsRegular(const char *text);

/**
 * Compiles a pattern of the wildcard language: "*", "?", sets in brackets
 * (first "^" or "~" negates; "\" or "`" escapes; ranges with "-"), "%" with a
 * class letter (A D F G L M N P U W X) or a slot digit 0..9 (position marker),
 * "," (empty atom), "`" escaping the next character, and counts in braces
 * after an atom: {min-max} with optional base prefixes 0b 0d 0o 0x and ">"
 * for no backtracking. A leading "^" or "~" negates an alternative.
 * @param compiled receives the compiled pattern, or null on failure; a null
 *        `compiled` is refused with QX_REG_MALFORMED.
 * @param pattern the pattern text, not changed; null is refused with
 *        QX_REG_MALFORMED. Codes are taken modulo 128 as atoms are read
 *        (a byte 0x80 ends its alternative); the "^" that separates
 *        alternatives and the leading "^" or "~" that negates one are matched
 *        as bytes, so 0xDE and 0xFE never act as either.
 * @param options QX_REG_CASE, QX_REG_ALTERNATIVES, QX_REG_DEPTH added together.
 * @return QX_REG_OK; QX_REG_MALFORMED for a malformed pattern (unknown class
 *         letter, slot 10 or more, unterminated set, count not closed by "}",
 *         "`" or "%" at the end of the text, "-" at the end of a set) or when
 *         memory for the compiled form runs out; QX_REG_NOMEM when memory for
 *         the working copy runs out.
 * Ownership: the caller releases the compiled pattern with QXRegFree.
 */
QX_API int QXRegCompile(QX_REGEX **compiled, const char *pattern, int options);

/**
 * Matches a whole subject against a compiled pattern: some non-negated
 * alternative matches (or there is none) and no negated alternative matches.
 * @param compiled the compiled pattern; null matches everything (QX_REG_MATCH).
 * @param subject the subject; null is matched as the empty string. Bytes
 *        128..255 are matched by "*", "?" and negated sets only.
 * @param captures null, or an array of at least 10 pointers: each position
 *        marker %0..%9 that the matcher passes stores in its slot a pointer
 *        into the subject where the following atom began.
 * @return QX_REG_MATCH, QX_REG_NOMATCH or QX_REG_NOATOMS; QX_REG_NOMATCH
 *         also if memory for a long search runs out.
 * The result and the captures are those of a greedy search that gives back
 * one character at a time; the work is bounded all the same (about atoms
 * times subject length, times subject length / 64 when captures are kept for
 * a pattern with markers), so no mask can make a caller hang.
 */
QX_API int QXRegExec(const QX_REGEX *compiled, const char *subject, char **captures);

/**
 * Compiles a pattern only to say what is wrong with it, for people writing
 * masks (the qx match command uses it).
 * @param pattern, options as for QXRegCompile.
 * @param message receives a null-terminated explanation, cut to `size` bytes:
 *        "" when the pattern compiles, else the reason and the offset in the
 *        pattern text where compiling stopped. Null writes nothing.
 * @return what QXRegCompile returns for the same arguments.
 */
QX_API int QXRegExplain(const char *pattern, int options, char *message, size_t size);

/** Releases a compiled pattern; null is accepted. */
QX_API void QXRegFree(QX_REGEX *compiled);

/* ---- Wildcard compare --------------------------------------------------- */

/**
 * Matches `subject_length` bytes of a subject against `pattern_length` bytes
 * of a simple wildcard pattern. Not a collating comparison. An empty subject
 * matches only an empty pattern. After a "*" the matcher searches for the
 * next literal segment without retrying it at every later position (so
 * "aaab" does not match "*aab").
 * @param subject, pattern the bytes; need not be terminated; null counts as
 *        empty.
 * @param one the one-character wildcard, 0 for "?".
 * @param any the any-run wildcard, 0 for "*".
 * @return 1 if the subject matches, else 0.
 */
QX_API int QXstrncmp(const char *subject, const char *pattern, size_t subject_length,
                     size_t pattern_length, char one, char any);

/** QXstrncmp comparing letters after the C library's tolower. */
QX_API int QXstrncmpi(const char *subject, const char *pattern, size_t subject_length,
                      size_t pattern_length, char one, char any);

/** QXstrncmp over the strings' lengths (null counts as empty). */
QX_API int QXstrcmp(const char *subject, const char *pattern, char one, char any);

/** QXstrncmpi over the strings' lengths (null counts as empty). */
QX_API int QXstrcmpi(const char *subject, const char *pattern, char one, char any);

/* ---- Code translation --------------------------------------------------- */

/**
 * Translates the first `length` bytes of a buffer in place.
 * With `from` not null: like tr(1), each byte from[i] becomes to[i], or `pad`
 * where `to` is shorter; a byte named twice takes its last mapping.
 * With `from` null, `to` names an operation (exact case): "toascii" (EBCDIC
 * to ASCII), "toebcdic" (ASCII to EBCDIC, code page 037 with five changes),
 * "toupper", "tolower" (the C library's), "tograph" (bytes that are not
 * graphic ASCII become `pad`).
 * @return the buffer; null, translating nothing, if `buffer` or `to` is null,
 *         `length` is 0, or `from` is null and `to` names no operation.
 */
QX_API char *QXtransn(char *buffer, const char *to, const char *from, char pad, size_t length);

/** QXtransn over the string's length. */
QX_API char *QXtrans(char *string, const char *to, const char *from, char pad);

/* ---- Compression and scrambling ----------------------------------------- */

/* Results of qxcompress below 4 are failures. */
#define QX_COMPRESS_SHORT 1   /**< size below 4 */
#define QX_COMPRESS_NOFIT 2   /**< the compressed form does not fit in size bytes */
#define QX_COMPRESS_CLEANUP 3 /**< the clean-up call was made */

/**
 * Run-length compresses `size` bytes. Tokens: a literal byte (never 0xFE), or
 * 0xFE, value, 16-bit count low byte first for five or more equal bytes and
 * for every run of 0xFE bytes. No header: the caller keeps the lengths.
 * @param input the bytes. @param output room for `size` bytes; if it is the
 *        same pointer as `input` the compression works in place through one
 *        process-wide work buffer (not to be used from two threads at once).
 * Both null: the clean-up call, which frees the work buffer.
 * @return the compressed length (4 or more); QX_COMPRESS_SHORT if size < 4;
 *         QX_COMPRESS_NOFIT if the compressed form would not fit in `size`
 *         bytes (output incomplete; in place the input is left as it was),
 *         if the work buffer cannot be grown, or if only one of `input` and
 *         `output` is null; QX_COMPRESS_CLEANUP for the clean-up call.
 */
QX_API unsigned int qxcompress(const void *input, void *output, unsigned int size);

/**
 * Expands `size` bytes of compressed input into `output`, which must hold the
 * expanded length (1 per literal, the count per run token). A run token cut
 * short by the end of the input is ignored. Never reads past `size` bytes.
 * @return the expanded length; 0 if `input` or `output` is null.
 */
QX_API unsigned int qxdecompress(const void *input, void *output, unsigned int size);

/**
 * Expands `size` bytes of compressed input into a buffer it allocates.
 * @param buffer receives the buffer (null on failure). An expansion of length
 *        0 gives a buffer of one byte.
 * @return the expanded length; 0 with null stored if memory runs out, if the
 *         expanded length would exceed 4 GiB - 1, or if `input` or `buffer` is null.
 * Ownership: the caller frees the buffer with free (or BackEnd_free).
 */
QX_API unsigned int qxdecompressm(const void *input, void **buffer, unsigned int size);

/**
 * Scrambles `length` bytes in place with a one-byte key, chained: each output
 * byte is the previous output byte (the key for the first) XOR the input byte
 * rotated left by one bit. Not encryption in any cryptographic sense.
 * @param buffer the bytes; null scrambles nothing.
 * @return 0.
 */
QX_API int encrypt(unsigned char key, void *buffer, unsigned int length);

/** Reverses encrypt with the same key. @return 0. */
QX_API int decrypt(unsigned char key, void *buffer, unsigned int length);

QX_END_DECLS

#endif /* QX_TEXT_H */
