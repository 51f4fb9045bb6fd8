// The report the library handler writes from inside a signal handler.
//
// QXmsgf cannot run there: it takes the output lock (which the interrupted
// code may hold), reads the catalogue, allocates and asks for the local
// time. So every text is rendered beforehand, outside any handler, whenever
// the manager's state changes (each push and pop, each QXsigopt): the line
// for each signal 1 to kMaxSignal and the process-name line, through the
// catalogue as QXmsgf would build them, and the console record as the
// console service writes it, with the console's file or socket name.
// Inside the handler only async-signal-safe calls remain (open, write,
// socket, sendto, close, getpid, clock_gettime), with the time stamp and
// the process id formatted by hand; local time comes from the offset to UTC
// taken when rendering, so a change of daylight saving time since the last
// push, pop or QXsigopt shows in the stamp as the old offset.
#pragma once

namespace qx::sig {

// Renders the reports for the current options word, process name,
// catalogue and console settings, and publishes them for the handler.
void prepare_reports() noexcept;

// Inside the handler: writes the report of `signum` (and the process-name
// line when a name was set) as the options word and QXmsgf's switches say.
// Async-signal-safe.
void emit_signal_report(int signum) noexcept;

}  // namespace qx::sig
