/*
 * qx/msg.h - numbered messages: message codes, catalogue lookup, message
 * output and the secondary routes.
 *
 * A message code is an unsigned 32-bit value: bits 0-2 the severity
 * (0 WARNING, 1 SUCCESS, 2 ERROR, 3 INFORMATIONAL, 4 FATAL), bits 3-14 the
 * message number, the facility in the upper half with bit 27 cleared. Codes
 * built by the library have bits 15 and 27 set.
 *
 * Catalogue files (FAC001.dat for facilities 1 to 99, FAC<n>.dat above 100)
 * are found on the directories of the logical DPATH, separated by ';'. They
 * are produced by qxmsgc. Each process reads a catalogue into a private,
 * read-only copy on first use, and reads it again when a lookup at least a
 * second after the last check finds the file changed; a file that is cut
 * short or replaced never faults a reader. Records and entries handed out
 * stay valid until the library is unloaded.
 *
 * Inserts are pointer-sized words: pass integers and string pointers alike
 * cast to intptr_t (QX_INS does that). The catalogue text decides how each
 * word is read: %s reads a string pointer, integer conversions an integer.
 */
#ifndef QX_MSG_H
#define QX_MSG_H

#include <stddef.h>
#include <stdint.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/* Status codes returned by the catalogue, date and database families. */
#define QX_STS_SUCCESS 0x08028011u /* facility 2, message 2, SUCCESS */
#define QX_STS_WARNING 0x08028008u /* facility 2, message 1, WARNING: no row */
#define QX_STS_RECOVER 0x0802801Au /* facility 2, message 3, ERROR: recoverable */
#define QX_STS_FAILURE 0x0802802Cu /* facility 2, message 5, FATAL */
#define QX_STS_BADCALL 0x0802803Eu /* facility 2, message 7, severity 6: wrong call */

#define QX_SEV_WARNING 0
#define QX_SEV_SUCCESS 1
#define QX_SEV_ERROR 2
#define QX_SEV_INFORMATIONAL 3
#define QX_SEV_FATAL 4

/** Builds a message code the way the library does (bits 15 and 27 set). */
#define QX_MSGCODE(facility, number, severity)                                   \
  (0x08008000u | ((uint32_t)(facility) << 16) | (((uint32_t)(number) & 0xFFFu) << 3) | \
   ((uint32_t)(severity) & 7u))

/** Casts an integer or a pointer to an insert word. */
#define QX_INS(x) ((intptr_t)(x))

/* Flags of QXmsgf and messagef. The low byte is the insert count. */
#define QX_MSGF_PREFORMATTED 0x0100u /* first variable argument is the text */
#define QX_MSGF_NOCONSOLE 0x1000u    /* keep this message off the console */
#define QX_MSGF_ERRNO 0x2000u        /* append the C run-time error text */
#define QX_MSGF_CONSOLE 0x4000u      /* send to the operator console */
#define QX_MSGF_LINE 0x8000u         /* write the time-stamped line */

#define QX_MSG_INSERTS 12

/**
 * Message block. The text area is 80 bytes (size selector 1) or 512 bytes
 * (any other selector); QX_MSGBLOCK80 is the short form. Functions taking a
 * block accept a pointer to either.
 */
typedef struct QX_MSGBLOCK {
  uint32_t reserved; /* not read */
  uint32_t code;     /* the message code */
  char text[512];
} QX_MSGBLOCK;

typedef struct QX_MSGBLOCK80 {
  uint32_t reserved;
  uint32_t code;
  char text[80];
} QX_MSGBLOCK80;

/** Message entry of a catalogue facility record, 20 bytes as in the file. */
typedef struct QX_MSG_ENTRY {
  uint32_t number;         /* message number, bits 3-14 of the code */
  unsigned char order[12]; /* insert order; "0" first means natural order */
  uint32_t text_offset;    /* offset of the NUL-terminated text in the file */
} QX_MSG_ENTRY;

/** Facility record of a catalogue index; `count` entries follow it. */
typedef struct QX_FACILITY_RECORD {
  char name[12];   /* NUL-terminated facility name */
  uint32_t number; /* facility number; 0xFFFFFFFF ends the index */
  uint32_t count;  /* number of QX_MSG_ENTRY records that follow */
} QX_FACILITY_RECORD;

/**
 * Looks a message up and fills the block's text area with "%", the facility
 * name and the text formatted with the inserts (unformatted when `inserts`
 * is null), cut to the area size less one and NUL-terminated.
 * @param source, line the caller's source name and line; not used.
 * @param block a QX_MSGBLOCK or QX_MSGBLOCK80 holding the code.
 * @param inserts twelve insert words, or null.
 * @param sizeSelector 1 for an 80-byte text area, anything else for 512.
 * @return QX_STS_SUCCESS, or QX_STS_FAILURE with a failure text in the area
 *         ("... Message File NOT FOUND", "... cannot open the data",
 *         "... NOT FOUND"), padded with spaces and holding no NUL.
 */
QX_API uint32_t qximsgv(const char *source, int line, void *block, const intptr_t *inserts,
                        int sizeSelector);

/** The facility record of the current catalogue, or null. */
QX_API const QX_FACILITY_RECORD *QX_get_facility(int facility);

/**
 * The entry for `messageNumber` in `record`, a record of any catalogue the
 * process holds (not only the current one), or null (also for a null record
 * or one that lies in no catalogue).
 */
QX_API const QX_MSG_ENTRY *QX_get_msg_ptr(const QX_FACILITY_RECORD *record, int messageNumber);

/**
 * Copies the text at `textOffset` of the current catalogue into the
 * library's text buffer. `block` and `ignored` are not read.
 * @return QX_STS_SUCCESS, or QX_STS_FAILURE when no catalogue is current or
 *         the offset holds no text inside the file.
 */
QX_API uint32_t QX_get_msg(void *block, int ignored, uint32_t textOffset);

/**
 * 0 when text[1] is the first letter of the severity's name (or the severity
 * is 5 to 7, whose names are digits); nonzero otherwise. A null or empty
 * text does not match.
 */
QX_API int QX_severity_not_equal(const char *text, int severity);

/** Does nothing; returns QX_STS_SUCCESS. */
QX_API uint32_t QX_init_file(void);

/**
 * Writes entry `index` (0 to 11) of the catalogue I/O error table into the
 * block's text area (current text size), with "%QXIMSGV" and `argument`
 * as inserts. @return QX_STS_FAILURE.
 */
QX_API uint32_t QX_IO_error(void *block, int index, const char *argument);
/** The same as QX_IO_error. */
QX_API uint32_t QX_msg_error(void *block, int index, const char *argument);

/**
 * The common message output. Builds the text of `code` with the inserts that
 * follow (their count in the low byte of `flags`, at most 12), or takes a
 * preformatted text (flag 0x100), optionally appends the C run-time error
 * text (0x2000), writes the time-stamped line to standard error or standard
 * output (0x8000) and hands a record to the operator console (0x4000 without
 * 0x1000). Calls are serialised by one recursive process-wide mutex.
 * @param ignored not read; callers pass 2.
 * @param line, source the caller's source line and name (diagnostic suffix).
 * @return the message text in one of 25 ring slots; valid until 25 further
 *         calls. Never null.
 */
QX_API char *QXmsgf(int ignored, int line, const char *source, uint32_t code, uint32_t flags,
                    ...);

/** The C run-time's text for `errnum` (valid until the next call on this thread). */
QX_API char *QXmsgf_errno(int errnum);

/** Nonzero sends QXmsgf lines to standard output instead of standard error. */
QX_API void ToggleSTDOUTOption(int value);

/** Nonzero keeps every message off the operator console. */
QX_API void ToggleSuppressConsole(int value);

/**
 * Sets the verify procedure, called with each finished line (writable);
 * a nonzero result keeps the line from being written. Null removes it.
 */
QX_API void QXmsgfSetVerifyProc(int (*proc)(char *line));

/*
 * Do-nothing system-log entries. On Linux openlog, syslog and closelog belong
 * to the C library, so they are offered under these names only.
 */
QX_API void QX_openlog(void);
QX_API void QX_syslog(void);
QX_API void QX_closelog(void);

/**
 * A simpler message route: builds the code 0x08008000 | (number << 3) |
 * part6 | part8, looks it up (or takes the preformatted text with 0x100),
 * copies the text with "\n" into `destination` (at most `destinationSize`
 * bytes, not terminated when it fills them), writes it to standard error
 * with 0x8000 and to the console text entry with 0x4000 (not with 0x1000).
 * @param count the number of insert words that follow (at most 12 are used).
 * @return 0.
 */
QX_API int messagef(int ignored, int line, const char *source, char *destination,
                    size_t destinationSize, uint32_t part6, uint32_t number, uint32_t part8,
                    uint32_t flags, int count, ...);

/**
 * Sends `text` as a network message to `node` (or to the logical
 * QX_NETMSG_NODE when `node` is null) by starting the messenger program
 * named by the logical QX_NETMSG_CMD with the arguments node and text,
 * without a shell and without waiting.
 * @return 1 when the messenger was started, 0 when no node or no messenger
 *         is configured.
 */
QX_API int MessageNode(const char *node, const char *text);

QX_END_DECLS

#endif /* QX_MSG_H */
