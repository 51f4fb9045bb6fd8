/*
 * qx/qxvenv.h - the environment service (libqxvenv.so).
 *
 * Logicals are named configuration values. A logical is looked up in the
 * process environment first, then in the file named by the environment
 * variable QX_LOGICALS_FILE (lines NAME=value; blank lines and lines starting
 * with '#' are ignored; "export NAME=value" is read as NAME=value; blanks
 * around the name and between '=' and the value are dropped; the first
 * definition of a name wins). A change to a file is seen within about a
 * second: the service looks at the file's identity at most once a second,
 * so that a lookup in between costs no system call. System options come
 * from the environment variable QXSYSOPT_<NAME>, then from the file named by
 * QX_SYSOPT_FILE (same format and rules).
 *
 * Every function may be called from any thread.
 */
#ifndef QX_QXVENV_H
#define QX_QXVENV_H

#include <stddef.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/**
 * Looks up a logical.
 * @param name the logical's name, spelled exactly; null gives null.
 * @return the value as a writable NUL-terminated text owned by the service,
 *         or null when the logical is not defined (an empty value is defined).
 *         The text stays valid for the life of the process. Every lookup
 *         returns the full current value, even when a caller wrote into the
 *         text of an earlier lookup. Callers never free it. The text is
 *         rewritten only when it differs from the current value, but then
 *         under any thread that still reads it: a program with threads uses
 *         qxvenv_logical_copy instead.
 */
QX_API char *qxvenv_logical(const char *name);

/**
 * Copies a logical's current value into the caller's buffer, taken whole
 * under the service's lock, in the manner of snprintf.
 * @param name the logical's name, spelled exactly; null gives -1.
 * @param buffer receives the value, cut to size - 1 characters and always
 *        NUL-terminated when size is not 0; may be null when size is 0,
 *        which asks only for the length (or whether the logical is defined).
 * @param size the buffer's size in bytes.
 * @return the value's full length without the NUL (a result of size or more
 *         means the copy was cut), or -1 when the logical is not defined.
 *         An empty value is defined and gives 0.
 */
QX_API long qxvenv_logical_copy(const char *name, char *buffer, size_t size);

/**
 * Looks up a system option, with the same ownership rules as qxvenv_logical.
 * @return the value, or null when the option is not set anywhere.
 */
QX_API char *qxvenv_sysopt(const char *name);

/**
 * Copies a system option's current value into the caller's buffer, with the
 * same rules and result as qxvenv_logical_copy.
 */
QX_API long qxvenv_sysopt_copy(const char *name, char *buffer, size_t size);

QX_END_DECLS

#endif /* QX_QXVENV_H */
