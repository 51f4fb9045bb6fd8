/*
 * qx/qxvenv.h - the environment service (libqxvenv.so).
 *
 * Logicals are named configuration values. A logical is looked up in the
 * process environment first, then in the file named by the environment
 * variable QX_LOGICALS_FILE (lines NAME=value; blank lines and lines starting
 * with '#' are ignored). System options come from the environment variable
 * QXSYSOPT_<NAME>, then from the file named by QX_SYSOPT_FILE (same format).
 */
#ifndef QX_QXVENV_H
#define QX_QXVENV_H

#include "qx/export.h"

QX_BEGIN_DECLS

/**
 * Looks up a logical.
 * @param name the logical's name, spelled exactly; null gives null.
 * @return the value as a writable NUL-terminated text owned by the service,
 *         or null when the logical is not defined (an empty value is defined).
 *         The text stays valid for the life of the process. Every lookup
 *         returns the full current value, even when a caller wrote into the
 *         text of an earlier lookup. Callers never free it.
 */
QX_API char *qxvenv_logical(const char *name);

/**
 * Looks up a system option, with the same ownership rules as qxvenv_logical.
 * @return the value, or null when the option is not set anywhere.
 */
QX_API char *qxvenv_sysopt(const char *name);

QX_END_DECLS

#endif /* QX_QXVENV_H */
