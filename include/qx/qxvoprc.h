/*
 * qx/qxvoprc.h - the operator console service (libqxvoprc.so).
 *
 * Records are delivered to syslog(3), with the facility name as ident and the
 * severity letter mapped to a priority, or appended as one line each to the
 * file named by the logical QX_CONSOLE_FILE when it is defined. A record is
 * one line: line breaks inside the text read as blanks, other control
 * characters are written as escapes (\t, \xHH).
 */
#ifndef QX_QXVOPRC_H
#define QX_QXVOPRC_H

#include <stdint.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/**
 * Operator-console record. Everything is zero except the named fields; the
 * field order is the console's contract, the pointers are pointer-sized.
 */
typedef struct QX_OPR_RECORD {
  uint32_t reserved0;
  uint32_t message_number; /* bits 3-14 of the code */
  unsigned char reserved1[32];
  char severity; /* 'W', 'S', 'E', 'I', 'F', or '?' for severities 5 to 7 */
  unsigned char reserved2[3];
  const char *text_p; /* the message text */
  unsigned char reserved3[12];
  const char *facility_p; /* facility name, or null */
  unsigned char reserved4[32];
} QX_OPR_RECORD;

/**
 * Delivers one record. `record` and its texts are read only during the call.
 * @param unused callers pass 0.
 * @return 0 when delivered, -1 when the record is null or the write failed.
 */
QX_API int OprMessage(int unused, const QX_OPR_RECORD *record);

/** Delivers a finished text (a NUL-terminated line). @return as OprMessage. */
QX_API int __oprmsg(const char *text);

QX_END_DECLS

#endif /* QX_QXVOPRC_H */
