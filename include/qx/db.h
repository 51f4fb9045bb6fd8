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

/* Request codes: the third argument of rvsdb. */
#define _RVMDB_OPEN 1
#define _RVMDB_BEGIN 2
#define _RVMDB_OPEN_CURSOR 3
#define _RVMDB_UPDATE 10
#define _RVMDB_DELETE_FROM 13
#define _RVMDB_FETCH 14 /* cursor address, (_RVMDB_HOSTVAR, address)..., _RVMDB_END; with
                           _RVMDB_END alone the row is read only into the cursor's sqlda,
                           whose values stay valid until the next FETCH or CLOSE_CURSOR */
#define _RVMDB_CLOSE_CURSOR 16
#define _RVMDB_INSERT_INTO 17
#define _RVMDB_COMMIT 18
#define _RVMDB_ROLLBACK 19
#define _RVMDB_CLOSE 25
#define _RVMDB_ARGV 27
/*
 * _RVMDB_EXECUTE: a statement the caller wrote, run as it stands (CREATE,
 * DROP, a query of any form: WITH, VALUES, UNION, PRAGMA, ...). Arguments:
 *   RVMDB_SQLREQ **cursor_pp  null: the statement runs on the handle's own
 *                             request and a result it has is not read;
 *                             else it runs on a new request, and when it
 *                             has result columns *cursor_pp receives that
 *                             cursor (FETCH and CLOSE_CURSOR it as one of
 *                             OPEN_CURSOR); otherwise *cursor_pp is null
 *   const char *statement     one statement, NUL-terminated: no where-clause
 *                             strip, no terminator added, nothing after it
 *                             (the link refuses a second statement)
 *   int32_t *rowcount         null, or where the rows processed go
 * The result is the statement's own: a statement that touched no row is a
 * success with a count of 0. Transactions and the database stay the
 * library's: a statement starting with BEGIN, START, COMMIT, END, ROLLBACK,
 * ABORT or USE is refused (rc RVMDB_RC_FAILURE, fdbk RVMDB_FDBK_BADREQUEST);
 * use _RVMDB_BEGIN, _RVMDB_COMMIT, _RVMDB_ROLLBACK and _RVMDB_OPEN.
 * Display mode D writes the statement to the trace file and runs nothing.
 *   rvsdb(&db, &fb, _RVMDB_EXECUTE, NULL, "CREATE TABLE t (a integer)", NULL);
 */
#define _RVMDB_EXECUTE 30
#define _RVMDB_DISPSQL 100

/* Clause codes of OPEN_CURSOR and DELETE_FROM. */
#define _RVMDB_SELECT 4
#define _RVMDB_FROM 5
#define _RVMDB_WHERE 6
#define _RVMDB_GROUP_BY 7
#define _RVMDB_HAVING 8
#define _RVMDB_ORDER_BY 9

/* Value and qualifier codes of INSERT_INTO and UPDATE (and the list codes). */
#define _RVMDB_STRING 1  /* int length, const char * */
#define _RVMDB_INT 2     /* const int32_t * */
#define _RVMDB_USHORT 3  /* const uint16_t * */
#define _RVMDB_VARCHAR 4 /* const RVMDB_VARCHAR_HV * */
#define _RVMDB_DECIMAL 5 /* const RVMDB_DECDESC * */
#define _RVMDB_BINARY 7  /* const RVMDB_BINARY_HV * */
#define _RVMDB_SET 11    /* const char *column */
#define _RVMDB_VALUE 12  /* a qualifier record holding a formatted value */
#define _RVMDB_HOSTVAR 15 /* FETCH: the address of the next host variable */
#define _RVMDB_END 20
#define _RVMDB_ROWCOUNT 21 /* int32_t *: rows processed, stored on success */
#define _RVMDB_RAW 26    /* int length, const char *: the bytes as given */

/* BldWhereComp flags. */
#define RVMDB_WHERE_QUOTED 1   /* a character column: the value is quoted */
#define RVMDB_WHERE_WILDCARD 4 /* with QUOTED: '*' and '?' make a LIKE */
#define RVMDB_WHERE_OR 8       /* join with "or" instead of "and" */
/* The criterion BldWhereCompN writes for a value it refuses: no row meets it. */
#define RVMDB_WHERE_FALSE "1 = 0"

/* Further fdbk values of the request interface. */
#define RVMDB_FDBK_BADHANDLE 0x08048034u
#define RVMDB_FDBK_DBNAME 0x08048044u
#define RVMDB_FDBK_NOMEMORY 0x0804805Cu
#define RVMDB_FDBK_NOCURSOR 0x08048064u
#define RVMDB_FDBK_DISCONNECT 0x08048074u
#define RVMDB_FDBK_NOHOSTVAR 0x0804807Cu
#define RVMDB_FDBK_BADVALUE 0x08048094u
#define RVMDB_FDBK_BADREQUEST 0x0804809Cu
#define RVMDB_FDBK_NOSELECT 0x080480A4u
#define RVMDB_FDBK_COLTYPE 0x080480ACu
#define RVMDB_FDBK_BADSYNC 0x080480CCu
#define RVMDB_FDBK_TOOLONG 0x080480E4u
#define RVMDB_FDBK_BADCLAUSE 0x08048104u
#define RVMDB_FDBK_NOROW 0x080481B0u
#define RVMDB_FDBK_NOHOSTVAR1 0x080481C4u
#define RVMDB_FDBK_BEGINMODE 0x080481DCu
#define RVMDB_FDBK_DECIMAL 0x080481E2u
#define RVMDB_FDBK_INSERT 0x080481EAu
#define RVMDB_FDBK_NULVALUE 0x0804820Cu
#define RVMDB_FDBK_BADDBNAME 0x08048234u /* the database name is not a plain identifier of at most 32 */
#define RVMDB_FDBK_NULLVALUE 0x0804823Cu /* an INT, STRING, VARCHAR or BINARY value address is null */

/*
 * Retryable outcomes: rc RVMDB_RC_RECOVER with one of these fdbk codes, so
 * that a caller can tell what to run again.
 *   LOCKTIMEOUT  a lock wait (another process's lock, or another thread's
 *                open transaction) took longer than QXI_DBLOCKWAIT; the
 *                statement did nothing, the transaction stays: run the
 *                statement again.
 *   DEADLOCK,    the server chose this transaction to fail; it can now only
 *   SERIALIZE    be rolled back (later statements fail, COMMIT reports
 *                failure): ROLLBACK and run the transaction again.
 *   CONNLOST     the connection broke. Outside a transaction the failing
 *                call has already connected again once; a later call tries
 *                again. Inside one, the transaction is gone: ROLLBACK (or
 *                BEGIN anew) starts on a new connection.
 * A statement error inside a transaction undoes that statement only; a
 * COMMIT that the server answers with a rollback is never reported as
 * success (RVMDB_FDBK_TXNABORT).
 */
#define RVMDB_FDBK_LOCKTIMEOUT 0x08048212u
#define RVMDB_FDBK_DEADLOCK 0x0804821Au
#define RVMDB_FDBK_SERIALIZE 0x08048222u
#define RVMDB_FDBK_CONNLOST 0x0804822Au

/** A clause or value of a statement being built; chained from the root. */
typedef struct RVMDB_QUALIFIER {
  int32_t request;     /* clause or value code; the root's is the statement's */
  int32_t len_of_text;
  char *text;          /* owned (malloc) when request is _RVMDB_VALUE */
  struct RVMDB_QUALIFIER *prev;
  struct RVMDB_QUALIFIER *next;
} RVMDB_QUALIFIER;

/** A FETCH host variable, in the order of the result's columns. */
typedef struct RVMDB_HOSTVAR_NODE {
  void *host_variable;
  struct RVMDB_HOSTVAR_NODE *next;
} RVMDB_HOSTVAR_NODE;

/** Varying characters (448): len bytes at data_p, no NUL. */
typedef struct RVMDB_VARCHAR_HV {
  uint16_t len;
  char pad_[2];
  char *data_p;
} RVMDB_VARCHAR_HV;

/** Bytes (501 on FETCH, _RVMDB_BINARY as a value): len bytes at data_p. */
typedef struct RVMDB_BINARY_HV {
  uint32_t len;
  unsigned char *data_p;
} RVMDB_BINARY_HV;

/**
 * Packed decimal (484): precision digits, scale of them after the point.
 * data_p holds precision / 2 + 1 bytes: digits two per byte, high half
 * first, the sign (0xC/0xA/0xE/0xF plus, 0xD/0xB minus) in the low half of
 * the last byte; an even precision starts with one unused half byte.
 */
typedef struct RVMDB_DECDESC {
  uint8_t precision;
  uint8_t scale;
  char pad_[2];
  unsigned char *data_p;
} RVMDB_DECDESC;

QX_LAYOUT_CHECK(offsetof(RVMDB_QUALIFIER, len_of_text) == 4, qualifier_len);
QX_LAYOUT_CHECK(offsetof(RVMDB_QUALIFIER, text) == 8, qualifier_text);
QX_LAYOUT_CHECK(offsetof(RVMDB_QUALIFIER, prev) == 16, qualifier_prev);
QX_LAYOUT_CHECK(offsetof(RVMDB_QUALIFIER, next) == 24, qualifier_next);
QX_LAYOUT_CHECK(offsetof(RVMDB_HOSTVAR_NODE, next) == 8, hostvar_next);
QX_LAYOUT_CHECK(offsetof(RVMDB_VARCHAR_HV, data_p) == 8, varchar_data_p);
QX_LAYOUT_CHECK(sizeof(RVMDB_VARCHAR_HV) == 16, varchar_size);
QX_LAYOUT_CHECK(offsetof(RVMDB_BINARY_HV, data_p) == 8, binary_data_p);
QX_LAYOUT_CHECK(sizeof(RVMDB_BINARY_HV) == 16, binary_size);
QX_LAYOUT_CHECK(offsetof(RVMDB_DECDESC, scale) == 1, decdesc_scale);
QX_LAYOUT_CHECK(offsetof(RVMDB_DECDESC, data_p) == 8, decdesc_data_p);
QX_LAYOUT_CHECK(sizeof(RVMDB_DECDESC) == 16, decdesc_size);

/*
 * An _RVMDB_ARGV vector holds pointer-sized words. _RVMDB_ARGV_WORDS(...)
 * makes the initializer of one from codes, lengths and addresses (up to 24):
 *   intptr_t v[] = _RVMDB_ARGV_WORDS(_RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &n, _RVMDB_END);
 *   rvsdb(&handle, &fb, _RVMDB_ARGV, v);
 */
#define QX_RVMDB_W(x) ((intptr_t)(x))
#define QX_RVMDB_CAT_(a, b) a##b
#define QX_RVMDB_CAT(a, b) QX_RVMDB_CAT_(a, b)
#define QX_RVMDB_N_(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, \
                    a18, a19, a20, a21, a22, a23, a24, n, ...) n
#define QX_RVMDB_N(...) \
  QX_RVMDB_N_(__VA_ARGS__, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define QX_RVMDB_E1(x) QX_RVMDB_W(x)
#define QX_RVMDB_E2(x, ...) QX_RVMDB_W(x), QX_RVMDB_E1(__VA_ARGS__)
#define QX_RVMDB_E3(x, ...) QX_RVMDB_W(x), QX_RVMDB_E2(__VA_ARGS__)
#define QX_RVMDB_E4(x, ...) QX_RVMDB_W(x), QX_RVMDB_E3(__VA_ARGS__)
#define QX_RVMDB_E5(x, ...) QX_RVMDB_W(x), QX_RVMDB_E4(__VA_ARGS__)
#define QX_RVMDB_E6(x, ...) QX_RVMDB_W(x), QX_RVMDB_E5(__VA_ARGS__)
#define QX_RVMDB_E7(x, ...) QX_RVMDB_W(x), QX_RVMDB_E6(__VA_ARGS__)
#define QX_RVMDB_E8(x, ...) QX_RVMDB_W(x), QX_RVMDB_E7(__VA_ARGS__)
#define QX_RVMDB_E9(x, ...) QX_RVMDB_W(x), QX_RVMDB_E8(__VA_ARGS__)
#define QX_RVMDB_E10(x, ...) QX_RVMDB_W(x), QX_RVMDB_E9(__VA_ARGS__)
#define QX_RVMDB_E11(x, ...) QX_RVMDB_W(x), QX_RVMDB_E10(__VA_ARGS__)
#define QX_RVMDB_E12(x, ...) QX_RVMDB_W(x), QX_RVMDB_E11(__VA_ARGS__)
#define QX_RVMDB_E13(x, ...) QX_RVMDB_W(x), QX_RVMDB_E12(__VA_ARGS__)
#define QX_RVMDB_E14(x, ...) QX_RVMDB_W(x), QX_RVMDB_E13(__VA_ARGS__)
#define QX_RVMDB_E15(x, ...) QX_RVMDB_W(x), QX_RVMDB_E14(__VA_ARGS__)
#define QX_RVMDB_E16(x, ...) QX_RVMDB_W(x), QX_RVMDB_E15(__VA_ARGS__)
#define QX_RVMDB_E17(x, ...) QX_RVMDB_W(x), QX_RVMDB_E16(__VA_ARGS__)
#define QX_RVMDB_E18(x, ...) QX_RVMDB_W(x), QX_RVMDB_E17(__VA_ARGS__)
#define QX_RVMDB_E19(x, ...) QX_RVMDB_W(x), QX_RVMDB_E18(__VA_ARGS__)
#define QX_RVMDB_E20(x, ...) QX_RVMDB_W(x), QX_RVMDB_E19(__VA_ARGS__)
#define QX_RVMDB_E21(x, ...) QX_RVMDB_W(x), QX_RVMDB_E20(__VA_ARGS__)
#define QX_RVMDB_E22(x, ...) QX_RVMDB_W(x), QX_RVMDB_E21(__VA_ARGS__)
#define QX_RVMDB_E23(x, ...) QX_RVMDB_W(x), QX_RVMDB_E22(__VA_ARGS__)
#define QX_RVMDB_E24(x, ...) QX_RVMDB_W(x), QX_RVMDB_E23(__VA_ARGS__)
#define _RVMDB_ARGV_WORDS(...) {QX_RVMDB_CAT(QX_RVMDB_E, QX_RVMDB_N(__VA_ARGS__))(__VA_ARGS__)}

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


/**
 * The database request entry. After the feedback area come the request
 * code and its arguments: codes and lengths as int, addresses as pointers,
 * each list ending with _RVMDB_END. With _RVMDB_ARGV the next argument is
 * a vector of intptr_t words that holds the real code and its arguments
 * (null: they follow as variable arguments).
 *
 * Sessions and threads: the process has one connection, shared by every
 * handle. Each statement runs in its handle's database (USE goes out only
 * when the connection is in another one). Handles used by one thread share
 * that thread's transaction. Threads with their own handles may call at
 * once: one thread at a time has the connection, and a thread whose call
 * leaves a transaction open keeps it until its COMMIT or ROLLBACK, so no
 * thread sees, commits or rolls back another's uncommitted work. A thread
 * waits for its turn at most QXI_DBLOCKWAIT milliseconds (holding no lock),
 * then gets rc RVMDB_RC_RECOVER with RVMDB_FDBK_LOCKTIMEOUT. A transaction
 * belongs to the thread that began it; one left open by a thread that ends
 * is rolled back by the next call.
 *
 * The five typical calls (kind 8 ends each statement with a blank):
 *
 *   RVMDB_HANDLE *db = NULL; RVMDB_FEEDBACK fb; RVMDB_SQLREQ *cur = NULL;
 *   int32_t name_len, size = 42, count = 0; char name[32];
 *   RVMDB_VARCHAR_HV name_hv = {0, {0, 0}, name};
 *   rvsdb(&db, &fb, _RVMDB_OPEN, "inventory", "MYPGM");
 *   // SELECT name, size FROM files WHERE size > 10 ORDER BY name
 *   rvsdb(&db, &fb, _RVMDB_OPEN_CURSOR, &cur, _RVMDB_SELECT, "name, size",
 *         _RVMDB_FROM, "files", _RVMDB_WHERE, "size > 10", _RVMDB_ORDER_BY, "name", _RVMDB_END);
 *   while (rvsdb(&db, &fb, _RVMDB_FETCH, &cur, _RVMDB_HOSTVAR, &name_hv,
 *                _RVMDB_HOSTVAR, &size, _RVMDB_END) == RVMDB_RC_SUCCESS) { ... }
 *   rvsdb(&db, &fb, _RVMDB_CLOSE_CURSOR, &cur);
 *   // UPDATE files SET size = 42 WHERE name = 'a'
 *   rvsdb(&db, &fb, _RVMDB_UPDATE, "files", _RVMDB_ROWCOUNT, &count, _RVMDB_SET, "size",
 *         _RVMDB_INT, &size, _RVMDB_WHERE, "name = 'a'", _RVMDB_END);
 *   // INSERT INTO files (name, size) VALUES ('abc', 42)
 *   rvsdb(&db, &fb, _RVMDB_INSERT_INTO, "files (name, size)", _RVMDB_STRING, 3, "abc",
 *         _RVMDB_INT, &size, _RVMDB_END);
 *   // DELETE FROM files WHERE size = 0
 *   rvsdb(&db, &fb, _RVMDB_DELETE_FROM, "files", _RVMDB_WHERE, "size = 0");
 *   rvsdb(&db, &fb, _RVMDB_CLOSE, "inventory");
 *
 * @param handle_pp the caller's handle pointer: set by _RVMDB_OPEN, cleared
 *        when _RVMDB_CLOSE released the handle.
 * @param feedback_p the caller's feedback area; null prints a line on
 *        standard error and returns 99.
 * @return the final feedback rc.
 */
QX_API uint32_t rvsdb(RVMDB_HANDLE **handle_pp, RVMDB_FEEDBACK *feedback_p, int request, ...);

/**
 * Opens `dbname` on a handle made by _RVMDB_OPEN: the statics and the
 * connection on the first open, a node of the tree, the handle's first
 * request, then "USE dbname" (kind 8) or BEGIN WORK TRANSIENT (kind 0).
 * @return the feedback rc.
 */
QX_API uint32_t rvsdb_open(RVMDB_HANDLE *handle, const char *dbname);

/**
 * Closes the handle's database and releases the handle (its requests, its
 * trace file and itself), except when `dbname` is not the open one
 * (RVMDB_FDBK_DBNAME). The last close disconnects and frees the statics.
 * The caller must not use the handle afterwards unless the name differed.
 * @return the feedback rc.
 */
QX_API uint32_t rvsdb_close(RVMDB_HANDLE *handle, const char *dbname);

/**
 * Adds a node for `dbname` under `node` (descending by strcmp; an equal
 * name goes to gt_p), or as a lone node when `node` is null; hung under
 * `parent` when given. Null with the feedback set when memory runs out.
 */
QX_API RVMDB_DBNODE *rvsdb_find_db(RVMDB_HANDLE *handle, RVMDB_DBNODE *parent, RVMDB_DBNODE *node,
                                   const char *dbname);

/** Removes the first node named `dbname` from the subtree; returns the new subtree root. */
QX_API RVMDB_DBNODE *rvsdb_delete_db(RVMDB_HANDLE *handle, RVMDB_DBNODE *root, const char *dbname);

/**
 * Builds the statement of a qualifier chain (allocated with malloc; the
 * chain and its value texts are freed) into a buffer of bfr_size + 4
 * bytes, writes it to the trace file in display mode Y or D, and sends it
 * (not in mode D): a SELECT on a new request, anything else on the first.
 * A statement that does not fit, or holds a NUL, is refused.
 * @return the feedback rc.
 */
QX_API uint32_t rvsdb_sql(RVMDB_HANDLE *handle, RVMDB_QUALIFIER *rootqual_p, int bfr_size,
                          int nbr_of_values);

/**
 * Writes a packed decimal as a decimal literal: "-" when negative, the
 * digits, "." before the last `scale` of them.
 * @param out at least precision + 3 bytes.
 * @return RVMDB_RC_SUCCESS, or RVMDB_RC_RECOVER with RVMDB_FDBK_DECIMAL in
 *         the handle's feedback (when it has one) for a bad sign or digit,
 *         or a scale above the precision; out is then empty.
 */
QX_API uint32_t rvsdb_ptoa(RVMDB_HANDLE *handle, const RVMDB_DECDESC *decdesc, char *out);

/**
 * Appends one comparison to `where` (see BldWhereCompN), whose room is not
 * known: the caller guarantees it. Prefer BldWhereCompN.
 */
QX_API char *BldWhereComp(char *where, const char *column, const char *value, const char *op,
                          int flags);

/**
 * Appends "[ and | or ]column op value" to the NUL-terminated `where` of
 * `capacity` bytes. op "" or "=" and "!=" or "<>" become LIKE / NOT LIKE
 * when flags hold QUOTED and WILDCARD and the value has '*' or '?' (made
 * '%' and '_'); a quoted value has each quote doubled; an unquoted value
 * must be a plain number (optional sign, digits, optional fraction).
 *
 * A criterion is skipped only when its value is empty. Whatever else goes
 * wrong can never widen the statement built from `where`:
 *  - an unquoted value that is not a plain number is refused: in its place
 *    "[ and | or ]" RVMDB_WHERE_FALSE ("1 = 0") is appended, a criterion no
 *    row meets, and the result is `where`;
 *  - a comparison that does not fit the room makes the whole text
 *    RVMDB_WHERE_FALSE, and the result is `where`.
 * So the usual idiom (append each criterion, run the statement) touches no
 * row for a refused value, where it would have touched every row. A caller
 * that wants to tell a refusal apart looks for RVMDB_WHERE_FALSE in the text
 * or checks values with the same rule first.
 * @return where; null with nothing appended when the value is empty or null,
 *         `where` is null or not terminated within `capacity`, or
 *         `capacity` is too small even for RVMDB_WHERE_FALSE.
 */
QX_API char *BldWhereCompN(char *where, size_t capacity, const char *column, const char *value,
                           const char *op, int flags);

/** Appends a new request node with the lowest free cursor number; it becomes current. */
QX_API uint32_t rvsdb_create_tsqlreq(RVMDB_HANDLE *handle);

/** Takes the lowest free cursor number (1 to 100) of the process; 0 when none is free. */
QX_API int rvsdb_find_cursor(RVMDB_HANDLE *handle);

/** Frees the handle's current request node at the link and here, and its number. */
QX_API uint32_t rvsdb_free_cursor(RVMDB_HANDLE *handle);

/**
 * Sends a statement buffer (uint16 length, text, NUL; malloc'd, freed here)
 * on the handle's current request. A length of 0xFFFF means the text runs
 * to its NUL.
 */
QX_API uint32_t rvsdb_call_sendsql(RVMDB_HANDLE *handle, SQLCA **sqlca_pp, char *buffer);

/** Fetches one row of *handle->tsqlreq_pp into the host variables; frees the list. */
QX_API uint32_t rvsdb_fetch(RVMDB_HANDLE *handle, RVMDB_HOSTVAR_NODE *first_hostvar_p);

/** BEGIN (_RVMDB_BEGIN with begin_mode 1-4), COMMIT or ROLLBACK in the server kind's dialect. */
QX_API uint32_t rvsdb_sync_db(RVMDB_HANDLE *handle, int request, int begin_mode);

QX_END_DECLS

#endif /* QX_DB_H */
