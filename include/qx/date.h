/*
 * qx/date.h - the date service rvsdate and the user date and time conversions.
 *
 * Internal date: a signed 32-bit value, (year - 1900) * 1000 + day of year,
 * for the years 1900 to 2099 (year part 0 to 199). 0 is the keyword date
 * ZEROS; values from 9988000 up are the keyword dates (USER/nnn = 9988000 +
 * nnn, STATS/nnn = 9989000 + nnn, CATALOG and CATLG = 9990000, CATLG/nnn,
 * MSG/nn = 9991000 + nn, RETPD/nnn = 9992000 + nnn, RETPY/nnn = 9993000 +
 * nnn, FOREIGN = 9998000, LDATE/nnn = 9998000 + nnn, CYCLE/nn = 9999000 +
 * nn, PERMANENT and PERM = 9999999).
 *
 * Internal time: a signed 32-bit count of hundredths of a second since
 * midnight; 24:00:00.00 (8640000) is the largest value.
 *
 * Using the service: keep one handle slot (an RVSDATE_HANDLE pointer, null
 * to begin with), send RVSDATE_OPEN on it, any number of requests, then
 * RVSDATE_CLOSE. Every request answers through the caller's result block:
 * QX_STS_SUCCESS, or QX_STS_FAILURE with an error number (RVSDATE_ERR_*) and
 * its text. The handle and both blocks belong to the caller and are used by
 * one thread at a time.
 *
 * The request codes carry the prefix RVSDATE_ (the bare names OPEN and
 * CLOSE would clash in C).
 *
 * Unix times in this family are 32-bit words (uint32_t) counting seconds
 * since 1970-01-01 00:00 UTC. They are read as unsigned, so they cover
 * 1970-01-01 to 2106-02-07 and reach past 2038 through every date of the
 * service. A time before 1970 cannot be passed in; QXtm2ux gives such a
 * moment as its value modulo 2^32, which read as a signed int32_t is the
 * right (negative) Unix time back to 1901-12-13.
 */
#ifndef QX_DATE_H
#define QX_DATE_H

#include <stdint.h>

#include "qx/export.h"
#include "qx/msg.h" /* QX_STS_* return codes */

QX_BEGIN_DECLS

/* Request codes of rvsdate. */
#define RVSDATE_ADD_DAYS 0
#define RVSDATE_ADD_WORKDAYS 1
#define RVSDATE_ADD_YEARS 2
#define RVSDATE_CLOSE 3
#define RVSDATE_TEXT_TO_DATE 4
#define RVSDATE_CYYDDD_TO_DATE 5
#define RVSDATE_PACKED_TO_DATE 6
#define RVSDATE_CHECK_CONFLICT 7
#define RVSDATE_DAYS_BETWEEN 8
#define RVSDATE_OPEN 9
#define RVSDATE_NOW 10
#define RVSDATE_DATE_KIND 11
#define RVSDATE_SET_FORMAT 12
#define RVSDATE_KEYWORD_TO_DATE 13
#define RVSDATE_SUB_DAYS 14
#define RVSDATE_SUB_YEARS 15
#define RVSDATE_CHECK_FORMAT 16
#define RVSDATE_DATE_INFO 17
#define RVSDATE_FORMAT_DATE 18
#define RVSDATE_DATE_TO_CYYDDD 19
#define RVSDATE_DATE_TO_PACKED 20
#define RVSDATE_FORMAT_CURRENT 21
#define RVSDATE_TEXT_TO_TIME 22

/* Error numbers (the error_number field); RVSDATE_ERR_* indexes the texts. */
#define RVSDATE_ERR_NONE 0          /* "No error" */
#define RVSDATE_ERR_REQUEST 1       /* "Invalid date request" */
#define RVSDATE_ERR_MSGTABLE 2      /* "Load of message table failed" */
#define RVSDATE_ERR_OPEN 3          /* "Unable to open a date handle" */
#define RVSDATE_ERR_TO_DATE 4       /* "The 'to date' was invalid" */
#define RVSDATE_ERR_NEW_DATE 5      /* "The 'new date' was invalid" */
#define RVSDATE_ERR_FROM_DATE 6     /* "The 'from date' was invalid" */
#define RVSDATE_ERR_FORMAT 7        /* "Format was not of a supported form" */
#define RVSDATE_ERR_DAY 8           /* "The day specification was invalid" (not reported) */
#define RVSDATE_ERR_MONTH 9         /* "The month specification was invalid" (not reported) */
#define RVSDATE_ERR_YEAR 10         /* "The year specification was invalid" (not reported) */
#define RVSDATE_ERR_DELIMITER 11    /* "Format contained an unsupported delimiter" (not reported) */
#define RVSDATE_ERR_NEGATIVE 12     /* "NUM_DAYS calculation negative" */
#define RVSDATE_ERR_ALLOC 13        /* "Allocation error" */
#define RVSDATE_ERR_CONFLICT 14     /* "Keyword Conflict" */
#define RVSDATE_ERR_TIME 15         /* "Invalid External Time" */
#define RVSDATE_ERR_NOT_OPEN 16     /* "Handle Not Open" */
#define RVSDATE_ERROR_COUNT 17

/* Kinds of date (the kind field). */
#define RVSDATE_KIND_ZEROS 0
#define RVSDATE_KIND_CALENDAR 1 /* also TODAY, TOMORROW, YESTERDAY */
#define RVSDATE_KIND_FOREIGN 2
#define RVSDATE_KIND_LDATE 3
#define RVSDATE_KIND_CYCLE 4
#define RVSDATE_KIND_CATALOG 5 /* CATALOG, CATLG, CATLG/nnn */
#define RVSDATE_KIND_PERMANENT 6
#define RVSDATE_KIND_STATS 7
#define RVSDATE_KIND_USER 8
#define RVSDATE_KIND_MSG 9
#define RVSDATE_KIND_RETPD 10
#define RVSDATE_KIND_RETPY 11
#define RVSDATE_KIND_YEARDAY_KEYWORD 13 /* a keyword date typed as year and day */

/** Result block of every request. */
typedef struct RVSDATE_RESULT {
  uint32_t return_code;  /* QX_STS_SUCCESS, QX_STS_FAILURE, or QX_STS_RECOVER (OPEN only) */
  uint32_t error_number; /* RVSDATE_ERR_*; 0 on success */
  char text[80];         /* the error text, NUL-terminated; all NUL on success */
} RVSDATE_RESULT;

/**
 * A 64-byte area of the request block: its first four bytes are an internal
 * date (`date`), or the whole area holds a NUL-terminated text or a record.
 */
typedef union RVSDATE_AREA {
  int32_t date;
  char text[64];
} RVSDATE_AREA;

/**
 * Request block. Which fields a request reads and writes is given with each
 * request code in the documentation of rvsdate.
 */
typedef struct RVSDATE_REQUEST {
  RVSDATE_AREA to_date;   /* to_date.date, or a text or record written by the service */
  RVSDATE_AREA from_date; /* from_date.date, or the text of the requests that read text */
  RVSDATE_AREA new_date;  /* new_date.date: the result of date arithmetic */
  char *format;           /* format or keyword text, NUL-terminated, or null; the service
                             may upper-case it in place */
  int32_t num_days;       /* a number of days; the keyword's number for KEYWORD_TO_DATE */
  int32_t time;           /* an internal time */
  int32_t num_years;      /* a number of years */
  int32_t kind;           /* written by the service: RVSDATE_KIND_* */
} RVSDATE_REQUEST;

/**
 * Date information record, written by RVSDATE_DATE_INFO into the to-date
 * area. Character fields are blank-padded and unterminated except `digits`.
 */
typedef struct RVSDATE_INFO {
  char form[10];        /* first 10 characters of the pattern of the date's form */
  char short_form[6];   /* first 6 characters of the same pattern */
  char day_name[10];    /* "MONDAY    " to "SUNDAY    " */
  char day_abbrev[3];   /* "MON" to "SUN" */
  char day_of_week;     /* '1' Sunday to '7' Saturday */
  char day_type;        /* 'E' Saturday and Sunday, 'W' otherwise */
  char leap_year;       /* '1' or '0' */
  int32_t date;         /* the internal date */
  char month_name[10];  /* "JANUARY   " to "DECEMBER  " */
  char month_abbrev[3]; /* "JAN" to "DEC" */
  char digits[12];      /* MMDDYYYYDDD, NUL-terminated */
} RVSDATE_INFO;

/** A date handle; its layout belongs to the service. */
typedef struct RVSDATE_HANDLE RVSDATE_HANDLE;

/**
 * The date service. Sets the result block to success, checks that the handle
 * in `*slot` is open (except for RVSDATE_OPEN), runs the request and stores
 * its return code in the result block.
 *
 * Requests (reads -> writes; error numbers):
 *  ADD_DAYS        to_date, num_days -> new_date; 4, 5
 *  ADD_WORKDAYS    to_date, num_days (working days) -> new_date; 4, 5
 *  ADD_YEARS       to_date, num_years -> new_date (same day of year); 4, 5
 *  CLOSE           frees the handle, *slot = null; 16
 *  TEXT_TO_DATE    from_date.text -> to_date, kind; 7. The text is upper-cased
 *                  in place; a text without a NUL in its 64 bytes is refused.
 *                  Two-digit years read as 1960 to 2059; a four-digit year
 *                  must be 1900 or later.
 *  CYYDDD_TO_DATE  from_date.text (" YYDDD" or "0YYDDD") -> to_date; 4
 *  PACKED_TO_DATE  from_date (year * 65536 + day), format ("KEY..." for a
 *                  keyword date) -> to_date, kind; 4 (also for a day part
 *                  outside 0-999)
 *  CHECK_CONFLICT  to_date, from_date; 4, 6, 14 (the pair may not meet)
 *  DAYS_BETWEEN    to_date, from_date -> num_days = to - from; 4 (6) when
 *                  to_date (from_date) is a keyword date, ZEROS included; 12
 *                  when negative (num_days keeps the negative difference)
 *  OPEN            format (null or "DEFAULT..." keeps the installation's format,
 *                  from the logical QXI_DATEFMT or "MM/DD/YYYY") -> *slot;
 *                  2, 3; QX_STS_RECOVER with 7 when the format is refused (the
 *                  handle is open all the same). A slot that already holds an
 *                  open handle is overwritten; the old handle stays valid
 *                  until it is closed through a copy of its pointer.
 *  NOW             -> to_date (today, local), time (local time of day)
 *  DATE_KIND       to_date -> kind; 7
 *  SET_FORMAT      format -> the handle's current format; 7
 *  KEYWORD_TO_DATE format (keyword), num_days (its number) -> to_date, kind; 7
 *  SUB_DAYS        from_date, num_days -> new_date; 6, 5
 *  SUB_YEARS       from_date, num_years -> new_date; 6, 5
 *  CHECK_FORMAT    format; 7
 *  DATE_INFO       from_date -> RVSDATE_INFO in the to-date area; 6
 *  FORMAT_DATE     from_date, format (a pattern or "DEFAULT") -> 11-character
 *                  text in to_date.text, kind; 7 ("**INVALID**" left there).
 *                  A YY pattern prints the year's last two digits.
 *  DATE_TO_CYYDDD  from_date -> CYYDDD text in to_date.text; 6
 *  DATE_TO_PACKED  from_date -> packed date in to_date; 6
 *  FORMAT_CURRENT  from_date -> text in the handle's current format, kind; 7
 *  TEXT_TO_TIME    from_date.text ("HH:MM[:SS[.hh]]") -> time; 15
 * Any other code fails with 1; any request but OPEN on a slot that holds no
 * open handle fails with 16.
 *
 * @param slot the caller's handle slot; null fails (16, or 3 for OPEN).
 * @param result the caller's result block; null makes the call return
 *        QX_STS_FAILURE without doing anything.
 * @param request one of the RVSDATE_* request codes.
 * @param block the caller's request block; null is accepted by OPEN (no
 *        format) and CLOSE, and fails every other request with 1.
 * @return the return code stored in the result block.
 */
QX_API uint32_t rvsdate(RVSDATE_HANDLE **slot, RVSDATE_RESULT *result, int32_t request,
                        RVSDATE_REQUEST *block);

/**
 * Loads the process-wide table of error texts. The service calls it itself
 * at the first RVSDATE_OPEN; callers need not. Calling it again keeps the
 * loaded table.
 * @return 1, or -1 when an allocation failed (the table stays unloaded).
 */
QX_API int openmsg(void);

/**
 * Converts a Unix time into the user's date and time texts: the local date
 * in the installation's current format (as RVSDATE_FORMAT_CURRENT writes it,
 * 11 characters, "**INVALID**" when it cannot be formatted) and the local
 * time as "HH:MM:SS.hh".
 * @param unixTime seconds since 1970 (unsigned, see above).
 * @param timeText, dateText caller buffers of at least 12 characters.
 * @return 0, or -1 when the date service failed (reported on standard
 *         error through QXmsgf; the outs are not written).
 */
QX_API int QxDateToUser(uint32_t unixTime, char *timeText, char *dateText);

/**
 * Converts the user's time and date texts (local time) into a Unix time.
 * @param unixTime out: seconds since 1970.
 * @param timeText any text RVSDATE_TEXT_TO_TIME accepts.
 * @param dateText any text RVSDATE_TEXT_TO_DATE accepts.
 * @return 0, or -1 after reporting the service's error text on standard
 *         error ("Format was not of a supported form", "Invalid External
 *         Time", ...). A text longer than 63 characters is refused the same
 *         way. Null arguments give -1 without a report. The local date and
 *         time are placed as the C library's mktime places them, daylight
 *         saving time included; a keyword date, or a moment before
 *         1970-01-01 00:00 UTC, is refused with "Format was not of a
 *         supported form".
 */
QX_API int QxUsertoUnix(uint32_t *unixTime, const char *timeText, const char *dateText);

/**
 * Converts the user's date text into an internal date.
 * @return 0, or -1 after reporting the service's error text on standard error.
 */
QX_API int QxUsertoIntDate(int32_t *date, const char *dateText);

/**
 * Converts the user's time text into an internal time.
 * @return 0, or -1 after reporting the service's error text on standard error.
 */
QX_API int QxUserIntTime(int32_t *time, const char *timeText);

/**
 * Converts an internal time and date into the user's texts (see
 * QxDateToUser). Buffers of at least 12 characters.
 * @return 0, or -1 when the service could not be opened.
 */
QX_API int QxIntToUser(int32_t time, int32_t date, char *timeText, char *dateText);

/**
 * Prints an internal time as "HH:MM:SS.hh" into `timeText` (at least 12
 * characters; output is cut to 11 characters for times out of range).
 * @return 0.
 */
QX_API int QxIntTimeUser(int32_t time, char *timeText);

/**
 * Prints an internal date in the installation's current format (11
 * characters and NUL; "**INVALID**" when the date has no form) into
 * `dateText` (at least 12 characters).
 * @return 0, or -1 when the service could not be opened.
 */
QX_API int QxIntDateUser(int32_t date, char *dateText);

/**
 * Unix time of an internal date and time, no time zone applied. A date whose
 * year part is 1000 or more is taken as a full year (1970001 is 1 January
 * 1970).
 * @return the seconds since 1970 modulo 2^32 (see above).
 */
QX_API uint32_t QXtm2ux(int32_t date, int32_t time);

/**
 * Breaks a Unix time down as UTC into an internal date and time (whole
 * seconds).
 * @param unixTime pointer to the time; null gives 0 without writing.
 * @param date, time outs; either may be null.
 * @return 1.
 */
QX_API int QXux2tm(const uint32_t *unixTime, int32_t *date, int32_t *time);

/**
 * Seconds by which UTC is ahead of local time at `unixTime` (0 for now),
 * daylight saving time included: 18000 five hours west of Greenwich, -3600
 * one hour east. The zone is the C library's (TZ).
 */
QX_API int32_t QXtzd(uint32_t unixTime);

/** Unix time of the midnight UTC at or before `unixTime` (0 for now). */
QX_API uint32_t QXmidgmt(uint32_t unixTime);

QX_END_DECLS

#endif /* QX_DATE_H */
