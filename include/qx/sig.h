/*
 * qx/sig.h - the signal manager: a stack of caller-owned handler arrays.
 *
 * A component pushes an array that maps signals to handlers and pops it when
 * it is done. For every managed signal the library installs one handler of
 * its own (with sigaction). When the signal arrives that handler calls the
 * functions of every pushed array that handles it, newest first, reports the
 * signal (message 0x0809800C, and 0x08098024 with the process name and id
 * when a name is set), calls every array's exit function, newest first, and
 * aborts the process.
 *
 * Signal numbers are the platform's own. The manager covers SIGINT, SIGILL,
 * SIGFPE, SIGSEGV, SIGTERM and SIGABRT by default and accepts the numbers
 * 1 to QXSIG_MAX_SIGNAL in arrays; SIGKILL and SIGSTOP can never be caught.
 *
 * The handler is installed with every signal blocked and SA_ONSTACK, and
 * every thread that calls QXsig is given an alternate signal stack (256 KiB,
 * released when the thread ends; a stack the thread already has is kept),
 * so that a stack overflow in such a thread is reported and its exit
 * functions run. A thread that never called QXsig has no such stack unless
 * it set one up itself (sigaltstack).
 *
 * A delivery is final. The handler first marks the process as dying; from
 * then on QXsig and QXsigopt change nothing and return at once (QXsig gives
 * QXSIG_FAILED, also to an exit function that pops its own array), and what
 * the handler reads (the stack and its prepared reports) is never rewritten
 * or freed under it. A second managed signal while a delivery runs takes
 * its default action instead of a second report: at once on the delivering
 * thread, after waiting up to five seconds for the delivery to end the
 * process on another thread.
 *
 * The report is written from the handler without QXmsgf (which is not safe
 * there) but as QXmsgf writes it, with one difference: the options word's
 * 0x2000 (append the C run-time error text) is not honoured, since errno
 * when a signal arrives belongs to the interrupted code. The operator
 * console's file is opened non-blocking: a FIFO without a reader, or a full
 * one, loses the console record and never holds the dying process.
 *
 * QXsig, QXsigopt and QXsigmsg may be called from any thread; QXsig and
 * QXsigopt take a lock of the manager's.
 */
#ifndef QX_SIG_H
#define QX_SIG_H

#include <stdint.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/* A signal handler of an array, or one of the special values below. */
typedef void (*QXSIG_HANDLER)(int signum);

/* One pair of a signal array. An array ends with a pair whose signum is
 * QXSIG_END; a pair whose signum is QXSIG_EXIT names the array's exit
 * function, called with the signal number just before the process aborts. */
typedef struct QXSIGA {
  int32_t signum;
  QXSIG_HANDLER sigfunc;
} QXSIGA;

#define QXSIG_END (-2)
#define QXSIG_EXIT (-1)
/* Special handlers. */
#define QXSIG_NOT_HANDLED ((QXSIG_HANDLER)(intptr_t)-2) /* the manager leaves this signal alone for good */
#define QXSIG_DEFAULT ((QXSIG_HANDLER)(intptr_t)-1)     /* the C default action */
#define QXSIG_IGNORE ((QXSIG_HANDLER)(intptr_t)0)       /* ignore the signal */

/* Commands of QXsig. */
#define QXSIG_PUSH 1
#define QXSIG_POP 2

/* The highest signal number an array may name (the standard signals). */
#define QXSIG_MAX_SIGNAL 31

/* Results of QXsig. */
#define QXSIG_OK 0
#define QXSIG_FAILED (-1)

/* Initial options word: messages go to standard error and the console. */
#define QXSIG_DEFAULT_OPTIONS 0xC000u

/**
 * Pushes or pops a signal array.
 *
 * A push first marks every signal whose handler is QXSIG_NOT_HANDLED as left
 * alone for the life of the process, then checks every pair, installs the
 * array's handlers (the library's handler for functions, SIG_DFL or SIG_IGN
 * for QXSIG_DEFAULT and QXSIG_IGNORE) and puts the array on top of the stack.
 * A pop removes the array wherever it stands and sets each signal the array
 * named to what the table and the remaining arrays give it (the newest
 * array's choice, else the library's handler for a row of the table), in one
 * step per signal; signals the array did not name keep their handlers. A
 * handler that someone else installed with sigaction is left in place and
 * reported.
 *
 * @param command QXSIG_PUSH or QXSIG_POP; anything else is reported and fails.
 * @param array the caller's array, which must stay valid while pushed; null
 *        does nothing and gives QXSIG_OK.
 * @return QXSIG_OK, or QXSIG_FAILED after a report (message 0x08098014) for a
 *         bad command, a signal outside 1 to QXSIG_MAX_SIGNAL, a signal left
 *         alone (and SIGKILL or SIGSTOP), or an array that is not pushed; a
 *         push that fails leaves the stack as it was.
 */
QX_API int QXsig(int command, QXSIGA *array);

/**
 * The signal table's text for a signal or a process status.
 * @param status a wait status or a signal number: when its low byte is not
 *        zero the signal is that byte & 0x7F, otherwise the whole value.
 * @param options nonzero also reports the signal (message 0x0809800C) under
 *        these flags.
 * @return the 59-character text of the signal's row ("SIGINT   06 ..."), a
 *         static text; null when the signal has no row. When a text is found
 *         and a process name is set, message 0x08098024 reports the name and
 *         the process id.
 */
QX_API const char *QXsigmsg(int status, int options);

/**
 * Sets the options word (the flags of the manager's messages) and the
 * process name shown in them.
 * @param options nonzero replaces the options word; 0x8000 is added when the
 *        logical QX_QXIDEBUG is defined.
 * @param name the process name, copied; null keeps the current one.
 */
QX_API void QXsigopt(int options, const char *name);

QX_END_DECLS

#endif /* QX_SIG_H */
