/*
 * qx/sqllink.h - the SQL link: the component libqxvsqi.so that the database
 * layer loads at run time, its entry SQLLINK, the request block and the
 * SQLCA and SQLDA records through which results come back.
 *
 * SQLLINK(operation, w0, w1, w2, w3, w4) takes the operation code and the
 * five words of a SQLLINK_REQ by value and returns one of the SQLLINK_RC_*
 * results. The words are pointer-sized because most of them carry addresses.
 *
 *   operation            w0                    w2            w3          w4
 *   CONNECT (0)          database node or 0    SQLCA **      SQLDA **    connect text or 0
 *   CURSORS (28)         0                     SQLCA **      -           -
 *   DISCONNECT (4)       "ABRT"                SQLCA **      -           -
 *   SENDSQL (8)          statement buffer      SQLCA **      SQLDA **    int *cursor
 *   FETCHROW (16)        -                     SQLCA **      SQLDA **    int *cursor
 *   FREECURSOR (24)      0                     SQLCA **      -           int *cursor
 * w1 is 0 throughout, but for SENDSQL: there it is 0 or the address of an
 * SQLLINK_VALUES (below) that gives the statement's values typed. The
 * database node starts with its 32-character name;
 * a statement buffer is a 16-bit length, the text and a NUL. A length of
 * 0xFFFF means "65535 or more": the link then reads the text to its NUL, so
 * a statement may exceed what the 16-bit field can say. One statement per
 * send: text after the first statement is refused. "USE name" is the link's
 * own: it selects the database (name: a plain identifier, ASCII letter or _
 * first, then letters, digits, _, at most 32), or fails with 911 when the
 * database does not exist and the logical QXI_DBCREATE is not Y at connect.
 *
 * The connect text is "server,user,password". The server ends at the first
 * comma outside single quotes, the user at the next comma; the password is
 * the rest and may hold commas. The server picks the engine: "sqlite:DIR" or
 * a directory path (starting with '/' or '.') is SQLite with each database a
 * file DIR/NAME.db; "postgresql://...", "postgres://..." or a "key=value"
 * connection text is PostgreSQL with each database a schema. With w4 = 0 the
 * link builds the text from the logicals QXI_DBSERVER, QXI_DBUID ("qxdb")
 * and QXI_DBPWD (none).
 *
 * On a 64-bit host the records keep the embedded-SQL field order and the
 * 32-bit offsets of every field before the first pointer; what changes:
 * SQLLINK_REQ is five 8-byte words (40 bytes, not 20), and an SQLVAR is 56
 * bytes (sqldata at 8, sqlind at 16, sqlname at 24) instead of 44. The four
 * bytes before sqldata, padding on such a host, carry sqldatalen.
 */
#ifndef QX_SQLLINK_H
#define QX_SQLLINK_H

#include <stddef.h>
#include <stdint.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/* Compile-time layout checks that also work in strict C99. */
#if defined(__cplusplus)
#define QX_LAYOUT_CHECK(cond, tag) static_assert(cond, #tag)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QX_LAYOUT_CHECK(cond, tag) _Static_assert(cond, #tag)
#else
#define QX_LAYOUT_CHECK(cond, tag) typedef char qx_layout_check_##tag[(cond) ? 1 : -1]
#endif

/* Operations. */
#define SQLLINK_CONNECT 0
#define SQLLINK_DISCONNECT 4
#define SQLLINK_SENDSQL 8
#define SQLLINK_FETCHROW 16
#define SQLLINK_FREECURSOR 24
#define SQLLINK_CURSORS 28

/* Results. The link returns 0, 1, 100, -1 (bad request), -2 (SQL error:
 * the SQLCA says which), -3 (no such cursor), -8 (memory ran out inside the
 * link) and -9 (a component or client library is missing; the SQLCA, when
 * there is one, names it). -4 and -5 are part of the contract but this link
 * does not produce them. */
#define SQLLINK_RC_OK 0
#define SQLLINK_RC_WARNING 1
#define SQLLINK_RC_NODATA 100
#define SQLLINK_RC_BADREQ (-1)
#define SQLLINK_RC_SQLERR (-2)
#define SQLLINK_RC_NOCURSOR (-3)
#define SQLLINK_RC_SEVERE4 (-4)
#define SQLLINK_RC_FAIL5 (-5)
#define SQLLINK_RC_SEVERE8 (-8)
#define SQLLINK_RC_NOLINK (-9)

/* The most cursors (numbers 1 to 100) the library uses; operation 28's count. */
#define SQLLINK_MAX_CURSORS 100

/* SQL types in an SQLVAR; the value at sqldata is laid out as said. */
#define SQLTYPE_VARCHAR 448 /* 16-bit length, then the bytes */
#define SQLTYPE_CHAR 452    /* sqllen bytes, blank padded */
#define SQLTYPE_FLOAT 480   /* a double, sqllen 8 */
#define SQLTYPE_DECIMAL 484 /* packed decimal, see below */
#define SQLTYPE_INT 496     /* int32_t, sqllen 4 */
#define SQLTYPE_SMALLINT 500 /* int16_t, sqllen 2 */
#define SQLTYPE_BINARY 501  /* sqllen bytes (the row's length) */

/*
 * Packed decimal (484): sqllen holds the precision in its low byte and the
 * scale in its high byte. The link always reports an odd precision (a
 * numeric(8,2) column says 9), so that (precision + 1) / 2 bytes hold every
 * digit and the sign: digits two per byte, the high half first, the sign in
 * the low half of the last byte (0xC plus, 0xD minus). 12.5 as precision 5,
 * scale 2 is 00 12 50 -> bytes 0x00 0x12 0x5C. 64-bit integers come as
 * precision 19, scale 0.
 *
 * Column names: sqlnamec holds at most 30 characters of a name; the whole
 * names follow the sqld SQLVARs, each ended by a NUL, in column order, and
 * sqldabc counts them (so an area of SQLDA_SIZE(sqld) bytes has none).
 *
 * SQL NULL: *sqlind is -1 and sqldata holds the type's zero (an empty text,
 * blanks, 0, a positive packed zero, no bytes); otherwise *sqlind is 0.
 * SQLite expressions without a declared type take the type of their first
 * row's value (a 64-bit integer that needs more than 32 bits as 484(19,0)).
 * A row's values stay valid until the next fetch or free of its cursor.
 */

/* The sqlerrd entry that tells whether a transaction is open. */
#define SQLCA_TXN_OPEN 4

/*
 * Values beside a statement (SENDSQL word 1). The library writes the values
 * of its INSERT requests into the text as literals; it also hands them over
 * typed, each with the place of its literal in the text, so that an engine
 * can bind them instead of reading the literals back. Text and values say
 * the same: a link may ignore word 1 and run the text. The record and the
 * bytes it points to are valid for the one call.
 */
#define SQLLINK_VALUE_INTEGER 1 /* `integer` */
#define SQLLINK_VALUE_TEXT 2    /* `len` characters at `data`, quotes not doubled */
#define SQLLINK_VALUE_BLOB 3    /* `len` bytes at `data` */
#define SQLLINK_VALUE_DECIMAL 4 /* `len` characters at `data`: the literal, a decimal number */
#define SQLLINK_VALUES_ID "QXVB"

/** One value: its type, its literal's place in the text, and itself. */
typedef struct SQLLINK_VALUE {
  int32_t type;
  int32_t offset; /* first byte of its literal in the statement text */
  int32_t length; /* bytes of that literal */
  int32_t len;    /* bytes at data */
  int64_t integer;
  const char *data;
} SQLLINK_VALUE;

/** The values of one statement, in the order of their literals. */
typedef struct SQLLINK_VALUES {
  char id[4]; /* SQLLINK_VALUES_ID, without a NUL */
  int32_t count;
  const SQLLINK_VALUE *value;
} SQLLINK_VALUES;

/** The request block: five pointer-sized words. */
typedef struct SQLLINK_REQ {
  intptr_t word[5];
} SQLLINK_REQ;

/** Communication area of a connection (embedded-SQL layout, 136 bytes). */
typedef struct SQLCA {
  char sqlcaid[8];     /* "SQLCA   " */
  int32_t sqlcabc;     /* 136 */
  int32_t sqlcode;     /* 0, 100 no data, negative: an error */
  int16_t sqlerrml;    /* characters of sqlerrtxt in use */
  char sqlerrtxt[70];  /* the engine's text, blank filled, no NUL */
  char sqlerrp[8];     /* the engine: "SQLITE  " or "POSTGRES" */
  int32_t sqlerrd[6];  /* [0] native error number, [2] rows processed,
                          [4] (SQLCA_TXN_OPEN) 1 while a transaction is open
                          on the connection after the call, else 0 */
  char sqlwarn[11];
  char sqlstate[5];    /* the engine's SQLSTATE when it has one */
} SQLCA;

/** One column of an SQLDA. */
typedef struct SQLVAR {
  int16_t sqltype;
  uint16_t sqllen;     /* size of the value; for 484 precision | scale << 8 */
  int32_t sqldatalen;  /* byte length of this row's value (for 448 without
                          its 16-bit prefix), also beyond 65535 */
  void *sqldata;       /* the value */
  int16_t *sqlind;     /* -1 for SQL NULL, else 0 */
  int16_t sqlnamel;    /* characters of sqlnamec in use */
  char sqlnamec[30];   /* column name, blank filled */
} SQLVAR;

/** Descriptor area of a result: header, then sqld SQLVARs. */
typedef struct SQLDA {
  char sqldaid[8]; /* "SQLDA   " */
  int32_t sqldabc; /* bytes of the whole area */
  int16_t sqln;    /* SQLVARs allocated */
  int16_t sqld;    /* columns of the result */
  SQLVAR sqlvar[1];
} SQLDA;

/** Bytes of an SQLDA with n columns. */
#define SQLDA_SIZE(n) (offsetof(SQLDA, sqlvar) + (size_t)((n) > 0 ? (n) : 1) * sizeof(SQLVAR))

/** The link's entry, found with dlsym under the name "SQLLINK". */
typedef int (*SQLLINK_ENTRY)(int operation, intptr_t w0, intptr_t w1, intptr_t w2, intptr_t w3,
                             intptr_t w4);

QX_LAYOUT_CHECK(sizeof(void *) == 8, sqllink_64bit_host);
QX_LAYOUT_CHECK(sizeof(SQLLINK_REQ) == 5 * sizeof(intptr_t), sqllink_req_size);
QX_LAYOUT_CHECK(offsetof(SQLCA, sqlcode) == 12, sqlca_sqlcode);
QX_LAYOUT_CHECK(offsetof(SQLCA, sqlerrml) == 16, sqlca_sqlerrml);
QX_LAYOUT_CHECK(offsetof(SQLCA, sqlerrtxt) == 18, sqlca_sqlerrtxt);
QX_LAYOUT_CHECK(offsetof(SQLCA, sqlerrp) == 88, sqlca_sqlerrp);
QX_LAYOUT_CHECK(offsetof(SQLCA, sqlerrd) == 96, sqlca_sqlerrd);
QX_LAYOUT_CHECK(offsetof(SQLCA, sqlwarn) == 120, sqlca_sqlwarn);
QX_LAYOUT_CHECK(offsetof(SQLCA, sqlstate) == 131, sqlca_sqlstate);
QX_LAYOUT_CHECK(sizeof(SQLCA) == 136, sqlca_size);
QX_LAYOUT_CHECK(offsetof(SQLDA, sqldabc) == 8, sqlda_sqldabc);
QX_LAYOUT_CHECK(offsetof(SQLDA, sqln) == 12, sqlda_sqln);
QX_LAYOUT_CHECK(offsetof(SQLDA, sqld) == 14, sqlda_sqld);
QX_LAYOUT_CHECK(offsetof(SQLDA, sqlvar) == 16, sqlda_sqlvar);
QX_LAYOUT_CHECK(offsetof(SQLVAR, sqltype) == 0, sqlvar_sqltype);
QX_LAYOUT_CHECK(offsetof(SQLVAR, sqllen) == 2, sqlvar_sqllen);
QX_LAYOUT_CHECK(offsetof(SQLVAR, sqldatalen) == 4, sqlvar_sqldatalen);
QX_LAYOUT_CHECK(offsetof(SQLVAR, sqldata) == 8, sqlvar_sqldata);
QX_LAYOUT_CHECK(offsetof(SQLVAR, sqlind) == 16, sqlvar_sqlind);
QX_LAYOUT_CHECK(offsetof(SQLVAR, sqlnamel) == 24, sqlvar_sqlname);
QX_LAYOUT_CHECK(offsetof(SQLVAR, sqlnamec) == offsetof(SQLVAR, sqlnamel) + 2, sqlvar_sqlnamec);
QX_LAYOUT_CHECK(sizeof(SQLVAR) == 56, sqlvar_size);
QX_LAYOUT_CHECK(sizeof(SQLLINK_VALUE) == 32, sqllink_value_size);
QX_LAYOUT_CHECK(offsetof(SQLLINK_VALUES, value) == 8, sqllink_values_value);

QX_END_DECLS

#endif /* QX_SQLLINK_H */
