/*
 * qx/db.h - database access: the feedback area, the handle and the records
 * behind it, the process-wide statics reached through api_statics_p, and
 * the mapping of SQL link results to feedback codes and message texts.
 *
 * Every outcome lands in the caller's RVMDB_FEEDBACK: rc (facility 2, the
 * class), fdbk (facility 4, the detail and the key of the message text) and
 * 80 characters of message text. The records keep the field order of their
 * 32-bit originals; pointers are pointer-sized here, so offsets after the
 * first pointer differ from a 32-bit host (the checks below give them).
 *
 * The SQL link these records talk to is described in qx/sqllink.h.
 */
#ifndef QX_DB_H
#define QX_DB_H

#include <stdint.h>
#include <stdio.h>

#include "qx/export.h"
#include "qx/sqllink.h"

QX_BEGIN_DECLS

/* Server kinds: the statement dialect and the mapping of native errors. */
#define SERVER_KIND_DBVAX 0
#define SERVER_KIND_SQLSRV 8

/* rc values (facility 2). */
#define RVMDB_RC_SUCCESS 0x08028011u
#define RVMDB_RC_NOTFOUND 0x08028008u
#define RVMDB_RC_RECOVER 0x0802801Au
#define RVMDB_RC_FAILURE 0x0802802Cu
#define RVMDB_RC_BADCALL 0x0802803Eu

/* fdbk values (facility 4) used by the result mapping; the catalogue
 * (FAC001.dat, facility CQXDB) holds a text for every one. */
#define RVMDB_FDBK_NORMAL 0x08048009u
#define RVMDB_FDBK_SQLWARN 0x08048010u
#define RVMDB_FDBK_ENDOFDATA 0x08048022u
#define RVMDB_FDBK_NOCONNECT 0x0804802Cu
#define RVMDB_FDBK_BADCURSOR 0x0804806Cu /* also SQL Server 208, unknown object */
#define RVMDB_FDBK_SQLERROR 0x080480ECu
#define RVMDB_FDBK_TXNABORT 0x080480F4u
#define RVMDB_FDBK_COMPILE 0x080480FCu
#define RVMDB_FDBK_LINKFAIL5 0x0804810Cu
#define RVMDB_FDBK_NOLINKCURS 0x08048114u
#define RVMDB_FDBK_LINKSEVERE8 0x0804811Cu
#define RVMDB_FDBK_LINKSEVERE4 0x08048124u
#define RVMDB_FDBK_LINKFAIL1 0x0804812Cu
#define RVMDB_FDBK_LINKRESULT 0x08048134u
#define RVMDB_FDBK_SRV400005 0x0804813Cu
#define RVMDB_FDBK_SRV400027 0x08048142u
#define RVMDB_FDBK_SRV400068 0x0804814Cu
#define RVMDB_FDBK_SRVNODONE 0x08048152u
#define RVMDB_FDBK_SRV400161 0x0804815Cu
#define RVMDB_FDBK_SRV400162 0x08048164u
#define RVMDB_FDBK_TXNSEVERE 0x0804816Cu
#define RVMDB_FDBK_TXNRETRY 0x08048172u
#define RVMDB_FDBK_SRV100009 0x0804817Au
#define RVMDB_FDBK_INTERNAL 0x08048184u
#define RVMDB_FDBK_INTERNALN 0x0804818Cu
#define RVMDB_FDBK_SERVERTEXT 0x080481CCu
#define RVMDB_FDBK_NOSPACE 0x080481D4u
#define RVMDB_FDBK_SERVERMSG 0x080481F4u
#define RVMDB_FDBK_DUPKEY 0x080481FCu
#define RVMDB_FDBK_NOLINK 0x08048204u

/* Insert kinds of rvsdb_callmsg. */
#define RVMDB_INSERT_STRING 'C' /* the insert address is a NUL-terminated text */
#define RVMDB_INSERT_LONG 'L'   /* the insert address holds a 32-bit value */
#define RVMDB_INSERT_NONE ' '   /* any other character: a signed 16-bit value */

#define RVMDB_MSG_LEN 80
#define RVMDB_HANDLE_ID "RVMDB_HANDLE"

/** The caller's feedback area, passed by address on every call. */
typedef struct RVMDB_FEEDBACK {
  uint32_t rc;
  uint32_t fdbk;
  char msg[RVMDB_MSG_LEN]; /* text for fdbk; not NUL-terminated when full */
} RVMDB_FEEDBACK;

/** One request of a handle: the connection's own, or a cursor's. */
typedef struct RVMDB_SQLREQ {
  SQLLINK_REQ *sqlreq;
  SQLDA *sqlda;  /* set by the link through word 3 */
  int32_t cursor; /* 1 to 100 */
  struct RVMDB_SQLREQ *prev_tsqlreq_p;
  struct RVMDB_SQLREQ *next_tsqlreq_p;
} RVMDB_SQLREQ;

/** A node of the tree of open databases, ordered by strcmp of dbname. */
typedef struct RVMDB_DBNODE {
  char dbname[32]; /* a 32-character name has no NUL */
  int16_t nbr_users;
  SQLCA *sqlca_p;
  struct RVMDB_DBNODE *lt_p;
  struct RVMDB_DBNODE *gt_p;
} RVMDB_DBNODE;

/** The handle a caller keeps a pointer to. */
typedef struct RVMDB_HANDLE {
  char handle_id[13];   /* "RVMDB_HANDLE" and its NUL */
  char calling_pgm[9];  /* 8 characters, blank padded, NUL */
  char display_mode;    /* 'Y', 'D' or 'N' */
  char trace_mode;      /* 'C' or 'N' */
  RVMDB_SQLREQ *first_tsqlreq_p;
  RVMDB_SQLREQ *cur_tsqlreq_p;
  RVMDB_SQLREQ **tsqlreq_pp;
  FILE *trace_fp;       /* the file named by QX_RVSDBDSQL, or null */
  RVMDB_DBNODE *open_db_p;
  RVMDB_FEEDBACK *feedback_p;
} RVMDB_HANDLE;

/** The process-wide statics: from the first open to the last close. */
typedef struct RVMDB_API_STATICS {
  RVMDB_DBNODE *current_db_p;
  RVMDB_DBNODE *rootdb_p;
  int32_t server_kind; /* the logical QXI_DBKIND when the statics are made, else 8 */
  SQLLINK_REQ req;     /* handed to SQLLINK on every call */
  SQLCA *sqlca_p;      /* the connection's SQLCA, stored by the link */
  int32_t max_cursors; /* the link's operation 28, at most 100 */
  int32_t open_count;  /* handles open */
} RVMDB_API_STATICS;

QX_LAYOUT_CHECK(offsetof(RVMDB_FEEDBACK, fdbk) == 4, feedback_fdbk);
QX_LAYOUT_CHECK(offsetof(RVMDB_FEEDBACK, msg) == 8, feedback_msg);
QX_LAYOUT_CHECK(sizeof(RVMDB_FEEDBACK) == 88, feedback_size);
QX_LAYOUT_CHECK(offsetof(RVMDB_SQLREQ, sqlda) == 8, sqlreq_sqlda);
QX_LAYOUT_CHECK(offsetof(RVMDB_SQLREQ, cursor) == 16, sqlreq_cursor);
QX_LAYOUT_CHECK(offsetof(RVMDB_SQLREQ, prev_tsqlreq_p) == 24, sqlreq_prev);
QX_LAYOUT_CHECK(offsetof(RVMDB_SQLREQ, next_tsqlreq_p) == 32, sqlreq_next);
QX_LAYOUT_CHECK(offsetof(RVMDB_DBNODE, nbr_users) == 32, dbnode_nbr_users);
QX_LAYOUT_CHECK(offsetof(RVMDB_DBNODE, sqlca_p) == 40, dbnode_sqlca_p);
QX_LAYOUT_CHECK(offsetof(RVMDB_DBNODE, lt_p) == 48, dbnode_lt_p);
QX_LAYOUT_CHECK(offsetof(RVMDB_DBNODE, gt_p) == 56, dbnode_gt_p);
QX_LAYOUT_CHECK(offsetof(RVMDB_HANDLE, calling_pgm) == 13, handle_calling_pgm);
QX_LAYOUT_CHECK(offsetof(RVMDB_HANDLE, display_mode) == 22, handle_display_mode);
QX_LAYOUT_CHECK(offsetof(RVMDB_HANDLE, trace_mode) == 23, handle_trace_mode);
QX_LAYOUT_CHECK(offsetof(RVMDB_HANDLE, first_tsqlreq_p) == 24, handle_first_tsqlreq_p);
QX_LAYOUT_CHECK(offsetof(RVMDB_HANDLE, cur_tsqlreq_p) == 32, handle_cur_tsqlreq_p);
QX_LAYOUT_CHECK(offsetof(RVMDB_HANDLE, tsqlreq_pp) == 40, handle_tsqlreq_pp);
QX_LAYOUT_CHECK(offsetof(RVMDB_HANDLE, trace_fp) == 48, handle_trace_fp);
QX_LAYOUT_CHECK(offsetof(RVMDB_HANDLE, open_db_p) == 56, handle_open_db_p);
QX_LAYOUT_CHECK(offsetof(RVMDB_HANDLE, feedback_p) == 64, handle_feedback_p);
QX_LAYOUT_CHECK(offsetof(RVMDB_API_STATICS, rootdb_p) == 8, statics_rootdb_p);
QX_LAYOUT_CHECK(offsetof(RVMDB_API_STATICS, server_kind) == 16, statics_server_kind);
QX_LAYOUT_CHECK(offsetof(RVMDB_API_STATICS, req) == 24, statics_req);
QX_LAYOUT_CHECK(offsetof(RVMDB_API_STATICS, sqlca_p) == 64, statics_sqlca_p);
QX_LAYOUT_CHECK(offsetof(RVMDB_API_STATICS, max_cursors) == 72, statics_max_cursors);
QX_LAYOUT_CHECK(offsetof(RVMDB_API_STATICS, open_count) == 76, statics_open_count);

/** The process-wide statics; null before the first open and after the last close. */
QX_API extern RVMDB_API_STATICS *api_statics_p;

/**
 * Maps the SQL link result held in handle->feedback_p->rc on entry to rc
 * and fdbk, and fills msg. For -2 the SQLCA's sqlcode 100 means end of
 * data; otherwise the native error (sqlerrd[0]) is mapped by the server
 * kind of the statics (8 when there are none). -4 and -8 also print msg on
 * standard error. With trace mode 'C' the steps go to the handle's trace file.
 * @param handle a handle with its feedback_p set; null gives RVMDB_RC_BADCALL.
 * @param sqlca the connection's SQLCA; may be null (read as all zero).
 * @return the new rc.
 */
QX_API uint32_t rvsdb_check_sqirc(RVMDB_HANDLE *handle, SQLCA *sqlca);

/**
 * Maps an SQL error of server kind 0 by its native number sqlerrd[0] into
 * the handle's feedback area. Same arguments and result as rvsdb_check_sqirc.
 */
QX_API uint32_t rvsdb_dbvax_errs(RVMDB_HANDLE *handle, SQLCA *sqlca);

/**
 * Fills feedback->msg with the catalogue text of feedback->fdbk, and when
 * an insert is given and kind is not blank, formats it in: kind 'C' a
 * string, 'L' the 32-bit value at the address, any other the signed 16-bit
 * value there. A text whose conversion gets no insert is shown without the
 * parenthesised clause that holds it. A catalogue failure leaves its
 * not-found text.
 * @param feedback the area to fill; null does nothing.
 */
QX_API void rvsdb_callmsg(RVMDB_FEEDBACK *feedback, const void *insert, char kind);

QX_END_DECLS

#endif /* QX_DB_H */
