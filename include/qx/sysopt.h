/*
 * qx/sysopt.h - system options with their built-in defaults, and the
 * installation type.
 *
 * System options come from the environment service (the environment
 * variable QXSYSOPT_<NAME>, then the file named by QX_SYSOPT_FILE), then
 * from a table of 35 built-in defaults. An option of the table is looked
 * up under the table's spelling of its name whatever case it is asked in
 * (then under the caller's spelling, so that a value set that way is found).
 *
 * The installation type is kept in a small store of its own: the file
 * CurrentVersion in the directory named by the logical QX_REGISTRY_DIR
 * (default /var/lib/qxvcomn/registry), holding the values "InstallTypeBin"
 * (the 8-byte record below) and "InstallType" (the type's name). Changes are
 * written whole (a new file renamed over the old one, synced) and locked
 * between processes, so a store is never seen half changed. A damaged store
 * reads as no type, with a trace line.
 *
 * The store is believed only when its directory and files are owned by root
 * or the caller and not writable by others, and CurrentVersion is a regular
 * file (never followed as a link, never opened for a blocking read);
 * otherwise the functions fail with errno EPERM and a trace line. The lock
 * file CurrentVersion.lock is created 0600 (an older, looser one is
 * tightened); a change waits for it at most QX_REGISTRY_LOCK_WAIT seconds
 * (default 10), then fails with errno ETIMEDOUT.
 *
 * Every function may be called from any thread.
 */
#ifndef QX_SYSOPT_H
#define QX_SYSOPT_H

#include <stdint.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/* The installation type record (8 bytes). */
typedef struct QX_INSTALL_TYPE {
  uint32_t type;         /* QX_INSTALL_NONE .. QX_INSTALL_SUBSET */
  uint32_t second_field; /* 0 or 1; not interpreted by the library */
} QX_INSTALL_TYPE;

#define QX_INSTALL_NONE 0
#define QX_INSTALL_SERVER 1         /* "Server" */
#define QX_INSTALL_CLIENT_MINIMUM 2 /* "Client (minimum)" */
#define QX_INSTALL_CLIENT_MAXIMUM 3 /* "Client (maximum)" */
#define QX_INSTALL_SUBSET 4         /* "025 subset" */

/**
 * A system option's value.
 * @param name the option's name; null gives "".
 * @return the value set for the option, else its built-in default
 *         (QX_GetSysDeflt), else "". Never null. The text is the library's,
 *         read-only and valid for the life of the process; it does not change
 *         when the option changes later.
 */
QX_API const char *QX_GetSysOpt(const char *name);

/**
 * A system option's built-in default.
 * @param name the option's name, compared ignoring ASCII case; null gives
 *        null.
 * @return the default as stored (a "%QXIGLBL0000%" in it is left for the
 *         caller to resolve against the logical QXIGLBL0000), or null when
 *         the name is not one of the 35.
 */
QX_API const char *QX_GetSysDeflt(const char *name);

/**
 * Reads the installation type.
 * @param record receives the record: zero when none is stored or the store
 *        is damaged.
 * @return 1; 0 when `record` is null, the store's directory cannot be read
 *         or the store is refused (errno EPERM, see above).
 */
QX_API int QueryInstallType(QX_INSTALL_TYPE *record);

/**
 * Sets the fields of `request` that are not zero: a type 1 to 4 (with its
 * name), a second field that must be 1.
 * @return 1; 0 when `request` is null, a field is out of range, the store
 *         cannot be read or written or is refused (errno EPERM), or its lock
 *         stayed held by another process (errno ETIMEDOUT); nothing changes
 *         then.
 */
QX_API int SetInstallType(const QX_INSTALL_TYPE *request);

/**
 * Clears the fields of `request` that are not zero; each must equal the
 * stored one. When both stored fields end up zero the values are deleted.
 * @return 1; 0 when `request` is null, a field does not match, nothing is
 *         stored to delete, or the store cannot be read or written, is
 *         refused or stays locked, as for SetInstallType (nothing changes
 *         then).
 */
QX_API int RemoveInstallType(const QX_INSTALL_TYPE *request);

QX_END_DECLS

#endif /* QX_SYSOPT_H */
