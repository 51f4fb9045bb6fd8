/*
 * qx/qxvnitrc.h - the trace service (libqxvnitrc.so) behind VelTrace.
 *
 * Each call appends one line to the file named by the logical QX_TRACE_FILE,
 * or writes it to standard error when that logical is not defined:
 *   yyyy-mm-dd hh:mm:ss.mmm [pid] component: text
 * A line is written with one write(2) so that concurrent writers do not
 * interleave within a line. A record is always one line: the text's trailing
 * newlines are dropped, and any other control character in the component or
 * the text is written as an escape (\n, \r, \t, \xHH).
 */
#ifndef QX_QXVNITRC_H
#define QX_QXVNITRC_H

#include <stdarg.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/** Traces one record: component tag and printf-style format with arguments. */
QX_API void qxvnitrc_trace(const char *component, const char *format, ...) QX_PRINTF(2, 3);

/** The same with a va_list. */
QX_API void qxvnitrc_vtrace(const char *component, const char *format, va_list args)
    QX_PRINTF(2, 0);

QX_END_DECLS

#endif /* QX_QXVNITRC_H */
