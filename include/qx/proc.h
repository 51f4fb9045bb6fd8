/*
 * qx/proc.h - processes: launch, environment blocks, remote run and shell
 * commands.
 *
 * Processes start without a shell (posix_spawn): a command line is split into
 * words by this rule, with no other expansion:
 *  - words are separated by blanks and tabs;
 *  - "..." and '...' group what they enclose into the word, quotes removed;
 *    quoted and unquoted pieces that touch form one word (a"b c"d is ab cd),
 *    and "" is an empty word;
 *  - a backslash before a double or a single quote stands for that quote
 *    itself, inside or outside quotes; every other backslash is kept
 *    (c:\work stays c:\work);
 *  - a quote left open makes the line invalid (EINVAL), as does a line
 *    without a word.
 * The first word names the program, searched on the caller's PATH when it
 * holds no "/". QXsystem alone goes through the shell (/bin/sh -c).
 *
 * A started process inherits the caller's descriptors 0, 1 and 2 and no
 * other; its signal mask is empty and every signal but SIGKILL and SIGSTOP
 * has its default disposition, whatever the caller ignores or blocks (also
 * the two real-time signals the C library keeps for itself, 32 and 33).
 * Results are 0, the process's exit code (128 + the signal number when a
 * signal ended it), 258 when a wait timed out, or an errno value where a
 * "system error code" is meant. Exit codes and errno values share the range
 * 1-255, as they did on the original platform: a caller that must tell them
 * apart asks for the process information and waits itself.
 *
 * Processes the library does not hand to the caller are never left as
 * zombies: when a launch does not wait, or its wait times out, the library
 * reaps the process when it ends, from one thread of its own per process
 * (started at the first such launch, with every signal blocked, living to
 * the end of the process). When that thread cannot be created (threads or
 * memory exhausted), such a launch starts its process through a short-lived
 * watcher that init reaps, together with the process; results are the same,
 * and the process's parent is then the watcher, not the caller. The library
 * installs no SIGCHLD handler. A caller that sets SIGCHLD to SIG_IGN gets
 * ECHILD from every wait.
 *
 * Traces go through the trace service (see qx/frame.h), under the component
 * tags "NewProcP", "NewProc", "NewProcAs", "NewEnv", "NewEnvSorted",
 * "FreeEnv", "RUNC" and "QXsystem".
 */
#ifndef QX_PROC_H
#define QX_PROC_H

#include <stddef.h>
#include <stdint.h>

#include "qx/export.h"

QX_BEGIN_DECLS

/* Launch flags, set by NewProcessParse and read by NewProcess. */
#define QX_LAUNCH_MIN 0x0001u         /* no effect here (no windows) */
#define QX_LAUNCH_MAX 0x0002u         /* no effect here */
#define QX_LAUNCH_SEPARATE 0x0010u    /* no effect here */
#define QX_LAUNCH_GUI 0x0020u         /* no effect */
#define QX_LAUNCH_DIRECTORY 0x0040u   /* a working directory was given */
#define QX_LAUNCH_TITLE 0x0080u       /* a title was given (traced only) */
#define QX_LAUNCH_INTERACTIVE 0x0100u /* the child keeps the caller's terminal and streams (as without flags) */
#define QX_LAUNCH_DETACHED 0x0200u    /* new session, standard streams on /dev/null */
#define QX_LAUNCH_LOW 0x1000u         /* nice 19 */
#define QX_LAUNCH_NORMAL 0x2000u      /* nice 0 */
#define QX_LAUNCH_HIGH 0x4000u        /* nice -10 */
#define QX_LAUNCH_REALTIME 0x8000u    /* nice -20 */

/* NewProcessParse results besides 0. */
#define QX_PARSE_BAD_WORD 700 /* -(700 + n): the n-th word is wrong */
#define QX_PARSE_NO_COMMAND (-800)

/* Wait arguments: seconds, or these. */
#define QX_WAIT_NONE 0u
#define QX_WAIT_FOREVER 0xFFFFFFFFu
/* Result of a wait that timed out (the process goes on running). */
#define QX_WAIT_TIMEOUT 258

/*
 * The run request QXrun sends and qxrund reads: 592 bytes, little-endian,
 * zero-filled before use, sent as one message. Texts are NUL-terminated
 * within their field.
 */
#define QX_RUN_MAGIC 0x1F2E3D4Fu
#define QX_RUN_REQUEST_SIZE 592
#define QX_RUN_REPLY_SIZE 512
typedef struct QX_RUN_REQUEST {
  uint32_t magic;          /* QX_RUN_MAGIC */
  int32_t value;           /* the caller's value, passed through */
  char source_node[32];    /* the asking host's name; zeros when it does not fit */
  char source_user[32];    /* the asking user's name; zeros when it does not fit */
  char directory[261];     /* working directory of the command */
  char command[259];       /* the command, without leading blanks */
} QX_RUN_REQUEST;

#ifdef __cplusplus
static_assert(sizeof(QX_RUN_REQUEST) == QX_RUN_REQUEST_SIZE, "run request size");
static_assert(offsetof(QX_RUN_REQUEST, value) == 4, "run request value offset");
static_assert(offsetof(QX_RUN_REQUEST, source_node) == 8, "run request source node offset");
static_assert(offsetof(QX_RUN_REQUEST, source_user) == 40, "run request source user offset");
static_assert(offsetof(QX_RUN_REQUEST, directory) == 72, "run request directory offset");
static_assert(offsetof(QX_RUN_REQUEST, command) == 333, "run request command offset");
#else
typedef char qx_run_request_is_592_bytes[sizeof(QX_RUN_REQUEST) == QX_RUN_REQUEST_SIZE ? 1 : -1];
typedef char qx_run_request_command_at_333[offsetof(QX_RUN_REQUEST, command) == 333 ? 1 : -1];
#endif

/* The largest number of texts in an environment block. */
#define MAXENVS 1024

/*
 * What stands for the process information record: 16 bytes, in the order of
 * the original's process handle, thread handle, process id, thread id.
 *
 * process_handle is a pidfd (pidfd_open(2)), close-on-exec, owned by the
 * caller. The caller waits for the process with poll(2) on it (readable when
 * the process has ended) or waitid(P_PIDFD, ...), or with waitpid() on
 * process_id, and then reaps it (one of the waits) and closes the pidfd. The
 * library does not reap a process it handed over. process_handle is -1 in the
 * rare case that no pidfd could be opened (descriptors exhausted); the
 * caller then waits with waitpid() alone. thread_handle is -1 (there
 * is nothing to release); thread_id equals process_id (the first thread's id
 * is the process id).
 */
typedef struct QX_PROCESS_INFORMATION {
  int32_t process_handle;
  int32_t thread_handle;
  uint32_t process_id;
  uint32_t thread_id;
} QX_PROCESS_INFORMATION;

/**
 * Runs "PROGRAM ARGUMENTS" (the two joined by a blank, then split into words)
 * and waits for it without limit.
 * @param program the program, or a null (read as empty).
 * @param arguments the argument text, or null (read as empty).
 * @return the exit code; an errno value when the process cannot be started
 *         (ENOENT: no such program, EINVAL: no word or an open quote) or the
 *         wait fails; -1 when the command text cannot be allocated.
 */
QX_API int qxlaunch(const char *program, const char *arguments);

/**
 * Starts "PROGRAM ARGUMENTS" like qxlaunch and returns without waiting; the
 * library reaps the process when it ends.
 * @return 0 when started, else an errno value.
 */
QX_API int qxlaunch_view(const char *program, const char *arguments);

/**
 * Reads option words and the command from a command text such as
 *   /hi /det "My job" /Dc:\work prog.exe -x y
 * Options start with "/" and run to the next white space: MIN, MAX,
 * SEParate, LOw, HIgh, NORMal, REALtime, INTeractive, DETached, GUI (upper
 * case shows the shortest abbreviation, case is ignored; of the priorities,
 * of MIN/MAX and of INTeractive/DETached the last wins), or D followed by the
 * working directory. A double-quoted word is the title. A single-quoted word,
 * or the first word that starts otherwise, is the command: the quoted text,
 * or the whole rest of the text, blanks included.
 *
 * The text is cut into pieces in place (NULs written into it) and the outs
 * point into it.
 * @param commandText the text, changed in place; null counts as empty.
 * @param flags out: the launch flags; may be null.
 * @param command out: the command; may be null.
 * @param directory out: the directory, written only with QX_LAUNCH_DIRECTORY;
 *        may be null.
 * @param title out: the title, written only with QX_LAUNCH_TITLE; may be null.
 * @param errorPosition out: on failure, the offending word (after its "/" or
 *        quote; for a lone /D, just after the D), or the text "NULL command".
 *        Should be given; when null it is not written.
 * @param trace non-zero: trace the text and the result ("NewProcP").
 * @return 0; -(700 + n) when the n-th word (from 1) is wrong: an empty or
 *         unknown option, a lone /D, a second title; -800 when there is no
 *         command or it is empty.
 */
QX_API int NewProcessParse(char *commandText, uint32_t *flags, char **command, char **directory, char **title,
                           char **errorPosition, int trace);

/**
 * Starts a command line (split into words as above) with launch flags, and
 * optionally waits for it or hands it to the caller.
 *
 * Priority flags (exactly one of the four) set the child's nice value right
 * after it starts: LOW 19, NORMAL 0, HIGH -10, REALTIME -20. When raising it
 * is refused (no privilege), the process keeps the caller's value and a trace
 * line says so. DETACHED starts the child in a new session with /dev/null as
 * its standard streams. MIN, MAX, SEPARATE, GUI, INTERACTIVE and the title
 * have no effect here (the title is traced).
 * @param flags launch flags.
 * @param commandLine the command line; null or without a word gives EINVAL.
 * @param directory the working directory, or null or empty for the caller's.
 * @param title not used but traced; may be null.
 * @param environment a block from NewEnvironmentBlock, or null for the
 *        caller's environment.
 * @param reserved not read; keeps the callers' argument places.
 * @param wait seconds to wait: 0 returns at once, QX_WAIT_FOREVER waits
 *        without limit. Not used when processInfo is given.
 * @param processInfo out: when given, the process is handed to the caller
 *        (see QX_PROCESS_INFORMATION) and not waited for.
 * @param trace non-zero: trace the call and the start ("NewProc").
 * @return 0 (started, not waited for), the exit code, QX_WAIT_TIMEOUT, or an
 *         errno value (ENOENT, EACCES, ENOTDIR for the directory, EINVAL,
 *         ENOMEM, ...).
 */
QX_API int NewProcess(uint32_t flags, const char *commandLine, const char *directory, const char *title,
                      const char *environment, void *reserved, uint32_t wait, QX_PROCESS_INFORMATION *processInfo,
                      int trace);

/**
 * NewProcess for another user. The user token is a user id: the child runs
 * with that user's uid, gid and supplementary groups (from the user
 * database). Switching needs privilege (root or CAP_SETUID and CAP_SETGID);
 * without it the result is EPERM and nothing runs. A token equal to the
 * caller's own real and effective uid runs the child without a switch. Note
 * the argument order, which differs from NewProcess.
 * @param userToken the user id; one that names no user gives EINVAL.
 * @param trace non-zero: trace under "NewProcAs".
 * @return as NewProcess; EPERM when the switch is refused.
 */
QX_API int NewProcessAsUser(uintptr_t userToken, uint32_t flags, const char *commandLine, const char *directory,
                            const char *title, uint32_t wait, QX_PROCESS_INFORMATION *processInfo,
                            const char *environment, int trace);

/**
 * Builds an environment block: the caller's texts and every text of the
 * process environment, sorted case-insensitively over the whole text (letters
 * compare as lower case), each NUL-terminated, then one more NUL. Nothing is
 * merged: a name given twice stands twice. The first text for a name is the
 * one a started process reads. An empty text (of the caller's or of the
 * process environment) is skipped: in a block it would read as the end.
 * @param variables "NAME=value" texts ended by a null pointer; null fails.
 * @param trace non-zero: trace the counts and the sorted texts.
 * @return the block (release it with FreeEnvironmentBlock), or null when
 *         `variables` is null, the texts are more than MAXENVS in all, or
 *         memory runs out; each failure is traced ("NewEnv").
 */
QX_API char *NewEnvironmentBlock(const char *const *variables, int trace);

/**
 * Releases a block from NewEnvironmentBlock. Null is traced as "Null pEnv"
 * ("FreeEnv") and otherwise ignored.
 */
QX_API void FreeEnvironmentBlock(char *block);

/**
 * Asks the remote-run service of a node to run a command for a user, and
 * returns the command's result code.
 *
 * For the local node (null, empty, ".", or this host's name, case ignored)
 * the request goes to the Unix socket QX_RUN_<user> in the directory named by
 * the logical QX_RUN_DIR (default /run/qx), served by qxrund. Before anything
 * is sent, the process listening there must run as root or as the target
 * user (its peer credentials): a socket another user planted is told nothing
 * and gives EACCES (traced, "RUNC"). For another node the command of the
 * logical QX_RUN_SSH (default "ssh -o BatchMode=yes") is run as
 * "SSH NODE qxrund --stdio --user USER" and the request goes through its
 * standard streams; the answer is the last line of its output that starts
 * with "rc=", so that text a login prints first cannot hide it.
 * The request is the 592-byte run request (magic 0x1F2E3D4F, the value, this
 * host's and this user's names, directory and command); the reply is a text
 * that starts with "rc=" and the code. A service that refuses answers
 * "rc=N refused: ..." with an errno value N (EACCES: the caller may not ask
 * or the account has expired; EINVAL: a malformed request or a relative
 * directory; EAGAIN: the service is busy), returned as the result and traced.
 * The whole call, the command's run included, is bounded by the logical
 * QX_RUN_TIMEOUT: whole seconds from 1, default 3600.
 * @param command the command; leading blanks are dropped. Null is empty.
 * @param node the node, or null.
 * @param user the target user; null, empty, or a name with characters other
 *        than letters, digits, ".", "_", "-" (or starting with "-") gives
 *        EINVAL.
 * @param directory the command's working directory (absolute), or null (the
 *        user's home).
 * @param value passed through to the service.
 * @return the code after "rc=" in the reply, 0 when the reply does not start
 *         with "rc="; an errno value when the service cannot be reached
 *         (traced as "CallNamedPipe failed"): ECONNRESET or EPIPE when the
 *         connection closed without a reply (a service that died), never 0;
 *         ETIMEDOUT when QX_RUN_TIMEOUT passed; EHOSTUNREACH when the
 *         transport to another node failed without an answer; EACCES for a
 *         service run by another user; ENAMETOOLONG when the directory does
 *         not fit its 261 bytes, E2BIG when the command does not fit its 259
 *         (never cut).
 */
QX_API int QXrun(const char *command, const char *node, const char *user, const char *directory, int32_t value);

/**
 * Runs a command line through /bin/sh -c and waits for it.
 * @param commandLine the text; null or empty returns 0 and runs nothing. It
 *        is passed whole (never cut).
 * @return the exit code (128 + the signal number when a signal ended it), or
 *         an errno value when the shell cannot be started or waited for.
 */
QX_API int QXsystem(const char *commandLine);

QX_END_DECLS

#endif /* QX_PROC_H */
