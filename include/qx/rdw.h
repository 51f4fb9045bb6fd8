/*
 * qx/rdw.h - record files: RDW files, positional records, column data and path creation.
 *
 * An RDW file is a sequence of records with no file header. Each record is a
 * signed 16-bit little-endian record length L, then per field a 16-bit length
 * and that many bytes, then L again; L counts everything after the leading
 * length (trailing length included). An empty string is stored as one 0 byte.
 * The first record (the descriptor record) holds the field names; every later
 * record holds one value per field.
 *
 * Faults of the record and handle layers are reported through QXmsgf with
 * codes of facility 7 (record layer, source "common\src\dordwio") and 285
 * (named-field functions, source "common\src\rdw"), flags 0x9000 to 0x9002.
 * Path creation reports through facility 297.
 */
#ifndef QX_RDW_H
#define QX_RDW_H

#include <stdint.h>
#include <stdio.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/* Message codes reported by this family. */
#define QX_RDW_FLDLEN_READ 0x08078324u   /* 7/100 F: a length word cannot be read whole */
#define QX_RDW_FLDLEN_RANGE 0x0807832Cu  /* 7/101 F: field length outside 0..maxLen-1 */
#define QX_RDW_FLD_SHORT 0x08078334u     /* 7/102 F: field cut short; insert: expected */
#define QX_RDW_FLD_SHORT_GOT 0x0807833Cu /* 7/103 F: insert: bytes actually read */
#define QX_RDW_TRAIL_READ 0x08078344u    /* 7/104 F: trailing RDW cannot be read */
#define QX_RDW_TRAIL_DIFF 0x0807834Cu    /* 7/105 F: insert: leading RDW */
#define QX_RDW_TRAIL_DIFF_GOT 0x08078354u /* 7/106 F: insert: trailing RDW */
#define QX_RDW_LEAD_WRITE 0x0807836Cu    /* 7/109 F: leading RDW not written */
#define QX_RDW_FLDLEN_WRITE 0x08078374u  /* 7/110 F: a field length word not written */
#define QX_RDW_FLD_WRITE 0x0807837Cu     /* 7/111 F: field bytes not written whole */
#define QX_RDW_TRAIL_WRITE 0x08078384u   /* 7/112 F: trailing RDW not written */
#define QX_RDW_DSC_READ 0x080783C4u      /* 7/120 F: descriptor unreadable; insert: path */
#define QX_RDW_DSC_MANY 0x080783CCu      /* 7/121 F: more names than maxFields; path, max */
#define QX_RDW_DSC_LONG 0x080783D4u      /* 7/122 F: a name longer than maxLen; path, max */
#define QX_RDW_REC_SUM 0x080783E4u       /* 7/124 F: fields add up to, record length says */
#define QX_RDW_REC_LONG 0x080783ECu      /* 7/125 F: record too long for the format; length */
#define QX_RDW_UNKNOWN_NAME 0x091D803Au  /* 285/7 E: no field of this name; insert: name */
#define QX_DDC_NO_ROOT 0x0929909Cu       /* 297/531 F: logical not set; insert: its name */

/* The largest record length and field length the format can carry. */
#define QX_RDW_MAX_LENGTH 32767

/* Result codes of get_record and put_record. */
#define QX_REC_EOF (-1)
#define QX_REC_WRITE (-203)
#define QX_REC_SHORT (-204)
#define QX_REC_SUM (-205)
#define QX_REC_TRAILER (-206)

/**
 * An open RDW file. Created by openRDW_R or openRDW_W, owned by the caller,
 * released only by closeRDW. Callers may read every field; they change the
 * buffers only through the functions below.
 */
typedef struct RDW_HANDLE {
  FILE *stream;      /* the open file */
  int32_t maxFields; /* capacity in fields, as given at open */
  int32_t maxLen;    /* maximum field length in bytes, as given at open */
  int32_t nFields;   /* fields of the file; 0 empty file, -1 descriptor refused */
  char **names;      /* maxFields name buffers of maxLen + 1 bytes */
  char **values;     /* maxFields value buffers of maxLen + 1 bytes, or null */
} RDW_HANDLE;

/* ---- record layer: one record on a stream opened in binary mode ---- */

/**
 * Reads the descriptor record into `names`, one name per buffer, in order.
 * Reports nothing. Each buffer must hold 32768 bytes (a name of the format's
 * largest length plus its terminator).
 * @param stream the stream; null gives -1.
 * @param names at least `max` buffers.
 * @param max the number of names the caller can take. The record's trailing
 *        length is consumed after the last name, so a record of exactly `max`
 *        names is read whole.
 * @return the number of names read; 0 at end of file; -1 if a length word or
 *         a name cannot be read whole, a length word is negative, the lengths
 *         do not add up to the record length, or the record holds more than
 *         `max` names.
 */
QX_API int getRDWdsc(FILE *stream, char **names, int max);

/**
 * Reads one data record of exactly `count` fields into `values`. A field may
 * hold at most `maxLength` - 1 bytes; it is stored terminated, so each buffer
 * must hold `maxLength` bytes.
 * @param stream the stream; null gives 1 (not reported).
 * @return 0 on success, -1 at end of file (no byte of a leading RDW), 1 on a
 *         fault, reported through QXmsgf (facility 7, 100 to 106 and 124); the
 *         stream is left where the fault occurred.
 */
QX_API int getRDWdata(FILE *stream, char **values, int count, int maxLength);

/**
 * Writes one record of the first `count` strings (a null string is written as
 * the empty string). A record longer than the format allows is refused whole
 * (message 7/125) and nothing is written.
 * @param stream the stream; null gives 1 (not reported).
 * @return 0 on success, 1 on a fault, reported through QXmsgf (7/109 to 112).
 */
QX_API int putRDWdata(FILE *stream, char **strings, int count);

/* ---- handle layer ---- */

/**
 * Opens `path` for reading and reads its descriptor record into `names`.
 * `nFields` is the number of names, 0 for an empty file, or -1 when the
 * descriptor is refused (cut short, inconsistent, more than `maxFields` names
 * or a name longer than `maxLen`); the refusal is reported (7/120 to 122) and
 * the handle is still returned, but it reads no records.
 * @param path the file; null gives null.
 * @param maxFields, maxLen capacities; negative values give null.
 * @return a new handle (release with closeRDW), or null if the file cannot be
 *         opened (errno tells why) or memory runs out.
 */
QX_API RDW_HANDLE *openRDW_R(const char *path, int maxFields, int maxLen);

/**
 * Creates or truncates `path` and writes the descriptor record of the first
 * `count` names, each cut to `maxLen` bytes. `maxFields` and `nFields` are
 * `count`. The handle is returned even when the descriptor write fails (the
 * fault is reported).
 * @param names `count` names; a null array or name counts as empty.
 * @return a new handle (release with closeRDW), or null if the file cannot be
 *         created, `count` or `maxLen` is negative, or memory runs out.
 */
QX_API RDW_HANDLE *openRDW_W(const char *path, int count, int maxLen, char **names);

/**
 * Reads the next data record into the handle's values (allocated on first use).
 * @return 0, -1 at end of file, 1 on a fault (reported), also for a handle
 *         whose descriptor was refused or a null handle (not reported).
 */
QX_API int readRDW(RDW_HANDLE *handle);

/**
 * Copies current values into the caller's buffers by field name. The
 * variable arguments are pairs (const char *name, char *destination) ended
 * by a null name; each destination holds at least maxLen + 1 bytes. An
 * unknown name is reported (285/7) and skipped.
 * @return 0 at the null name; -1 for a null handle, before the first read
 *         or put, or at a null destination (earlier pairs were served).
 */
QX_API int getRDW(RDW_HANDLE *handle, ...);

/** getRDW with the pairs in an array ended by a null name; a null array gives -1. */
QX_API int getRDWlist(RDW_HANDLE *handle, char **pairs);

/** Sets every value buffer to the empty string; nothing for null or before values exist. */
QX_API void clearRDW(RDW_HANDLE *handle);

/**
 * Sets current values. If `positional` is not null it holds nFields strings
 * copied in field order; then each (const char *name, const char *value) pair
 * of the variable arguments, ended by a null name, sets the named field.
 * Values are cut to maxLen bytes. An unknown name is reported and skipped.
 * @return 0 at the null name; -1 for a null handle, a null value (earlier
 *         pairs were stored) or when memory for the values runs out.
 */
QX_API int putRDW(RDW_HANDLE *handle, char **positional, ...);

/** putRDW with the pairs in an array ended by a null name; a null array sets none. */
QX_API int putRDWlist(RDW_HANDLE *handle, char **positional, char **pairs);

/**
 * Writes the current values as one data record of nFields fields.
 * @return 0, or 1 on a write fault (reported), for a null handle, a handle
 *         whose descriptor was refused, or before any values exist.
 */
QX_API int writeRDW(RDW_HANDLE *handle);

/**
 * Frees the handle and everything it holds and closes its stream. Records
 * of a write handle still in the stream's buffer reach the file here, so a
 * writer must check this result: EOF means records were lost.
 * @return the result of fclose (0 or EOF), or -1 for a null handle.
 */
QX_API int closeRDW(RDW_HANDLE *handle);

/**
 * Appends every data record of `source` to `target`, matching fields by
 * position. All or nothing: on any failure after the target was opened for
 * append, the target is cut back to its former length. Reports through
 * standard output ("appendRDW:..." lines). Both handles are always closed.
 * @return 0 on success (also for a source without data records); 1 the target
 *         cannot be opened or has no usable descriptor; 2 the same for the
 *         source; 3 the target cannot be reopened for append; 4 storing values
 *         failed; 5 a write failed; 6 a source record is damaged.
 */
QX_API int appendRDW(const char *target, const char *source, int maxFields, int maxLen);

/* ---- positional records ---- */

/**
 * Reads the next record into the buffers that follow (char *, ended by a null
 * pointer, at most 100), one field each, terminated after its length. Each
 * buffer must hold its field's length plus 1 bytes; no field is longer than
 * 32767 bytes nor longer than its record's length allows, and a negative
 * length is refused before anything is stored.
 * @return 0, QX_REC_EOF (-1) if a read returned nothing (also for a null
 *         stream), -204 a field cut short, -205 lengths that do not add up to
 *         the record length, -206 trailing length differs from the leading one.
 */
QX_API int get_record(FILE *stream, ...);

/**
 * Writes one record of the strings that follow (const char *, ended by a null
 * pointer, at most 100).
 * @return 0, or -203 if a write fails, the record is longer than the format
 *         allows (nothing written) or the stream is null.
 */
QX_API int put_record(FILE *stream, ...);

/**
 * Copies the value of column `name` from `data`, a line of double-quoted,
 * comma-separated values, into `destination` and terminates it. The column
 * is numbered by its place among the comma-separated names of `header` (runs
 * of commas count as one; a line end at the end of the header is ignored). A
 * value ends at a double quote followed by a comma or the end of the line
 * ("\0", "\n" or "\r"). `destination` must hold the value and its terminator.
 * @return the value's length; -1 if the header has no such column (or `name`
 *         or `header` is null); -2 if `data` has too few quoted values, a quote
 *         that is never closed, or `data` or `destination` is null. The
 *         destination is untouched on -1 and -2.
 */
QX_API int GetColData(char *destination, const char *name, const char *header, const char *data);

/* ---- path creation ---- */

/**
 * The path <QXIGLBL0000>/data/ddclist/<directory>/<file>, with both names in
 * lower case, creating the last two directory levels when they are missing.
 * If the logical QXIGLBL0000 is unset or empty, message 297/531 is reported
 * (standard error and console) and null returned.
 * @param directory, file names of 1 to 24 characters; a name holding "/" or
 *        "\", or that is "." or "..", is refused (null, not reported).
 * @return a new path (release with free), or null: bad names, a path longer
 *         than 1023 characters, a component that is no directory, a directory
 *         that cannot be created, or no memory.
 */
QX_API char *QXddcpath(const char *directory, const char *file);

QX_END_DECLS

#endif /* QX_RDW_H */
