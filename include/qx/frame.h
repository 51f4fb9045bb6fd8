/*
 * qx/frame.h - library frame and diagnostics: debug trace and the constant
 * entry points kept for callers of the older interface.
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
