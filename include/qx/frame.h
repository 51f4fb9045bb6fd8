/*
 * qx/frame.h - library frame and diagnostics: debug trace, platform helpers
 * and the constant entry points kept for callers of the older interface.
 *
 * Trace lines go to the trace service (libqxvnitrc.so). It appends one line
 * per call to the file named by the logical QX_TRACE_FILE, or writes to
 * standard error when that logical is not defined. Callers decide whether to
 * trace at all, as a rule by testing whether the logical QX_QXIDEBUG is
 * defined.
 */
#ifndef QX_FRAME_H
#define QX_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/**
 * Hands one trace record to the trace service, unchanged.
 * @param component a short tag naming the caller ("RUNC", a module name); null
 *        is traced as an empty tag.
 * @param format printf-style format followed by its arguments; null traces
 *        nothing.
 */
QX_API void VelTrace(const char *component, const char *format, ...) QX_PRINTF(2, 3);

/**
 * Formats a printf-style text (cut at 2047 characters), removes carriage
 * returns and tabs, and traces it line by line under the program's module
 * name (the executable's file name up to its first '.', at most 15
 * characters). Empty lines are dropped; after 99 lines the rest goes to the
 * trace in one record.
 * The format and every text a %s names are read without faulting: when one
 * cannot be read (or is null, for the format), or the format holds %n or
 * numbered arguments (%1$d), the single line "ERROR-->DbgWrite has produced
 * an exception, DbgWrite suppressed" is traced instead.
 * @return 0 always.
 */
QX_API int DbgWrite(const char *format, ...) QX_PRINTF(1, 2);

/**
 * Traces an optional title line, then `length` bytes at `data` as a hex dump,
 * 16 bytes a line: "%06X" offset, hex in groups of four, the bytes as
 * characters ('.' for anything not printable in the C locale).
 * The title and the bytes are read without faulting: at the first that
 * cannot be read, the line "ERROR-->DbgWrite has produced an exception,
 * DbgWrite suppressed" is traced and the dump ends.
 * @param title a line traced first, or null.
 * @param data the bytes, or null (then only the title is traced).
 */
QX_API void DbgHexDump(const char *title, const void *data, size_t length);

/**
 * Checks an identifier: it may hold no blank, double quote, percent sign,
 * apostrophe, asterisk or question mark.
 * @param id the text; null is acceptable.
 * @param length the characters to examine; below 1 the whole text. The
 *        examination also ends at the text's NUL.
 * @return 1 when acceptable, else 0.
 */
QX_API int ValidId(const char *id, int length);

/** Releases memory the library allocated for the caller (free()). */
QX_API void BackEnd_free(void *ptr);

/**
 * Shares the installation directory (the logical QXIGLBL0000, an absolute
 * path without a line break) read-only as "VELSHARE$", guests not allowed,
 * through Samba's user shares: the program named by the logical
 * QX_NET_PROGRAM (an absolute path; default /usr/bin/net) is run as
 * "net usershare list", then "net usershare add ...", with an argument
 * vector and no shell, each run killed after 30 seconds. The access list is
 * Everyone read-only, given as Everyone's SID (S-1-1-0:R) so that no running
 * smbd is needed. A share of that name is replaced by the add in one step;
 * nothing is deleted, so a definition net refuses leaves the old share.
 * @return 1 when the share was made or replaced; 0 when QXIGLBL0000 is not
 *         defined, not absolute or holds a line break, QX_NET_PROGRAM is
 *         relative, Samba is not installed, user shares are not enabled, or
 *         net refused or did not finish.
 */
QX_API int CreateVelShare(void);

/**
 * The current user name: the logical USERID upper-cased, or "QXDB". Named
 * with the QX_ prefix so as not to replace the C library's cuserid.
 * @param buffer receives the name and its NUL when not null; it must be large
 *        enough.
 * @return `buffer`, or when it is null a read-only text kept for the life of
 *         the process.
 */
QX_API const char *QX_cuserid(char *buffer);

/**
 * The message-box flag for a service: 0x200000 from kernel version 4.0 on,
 * else 0x40000 (version major x 100 + minor, taken once per process; 351
 * when it cannot be had). Every call traces the version and the flag.
 */
QX_API uint32_t osCompat_MB_SERVICE_NOTIFICATION(void);

/* Constant entry points: they take nothing and return 0. */
QX_API int qxisdb(void);
QX_API int _callss(void);
QX_API int _cookie(void);
QX_API int _freess(void);
QX_API int _loadss(void);
QX_API int _sysload(void);
QX_API int _sysmdel(void);
QX_API int _whatsys(void);
QX_API int asmcallr(void);
QX_API int PidQbyName(void);

QX_END_DECLS

#endif /* QX_FRAME_H */
