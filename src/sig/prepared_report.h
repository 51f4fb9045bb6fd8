// The report the library handler writes from inside a signal handler.
//
// QXmsgf cannot run there: it takes the output lock (which the interrupted
// code may hold), reads the catalogue, allocates and asks for the local
// time. So every text is rendered beforehand, outside any handler: the line
// of each signal that may reach the library handler and the process-name
// line, through the catalogue as QXmsgf would build them, and the console
// record as the console service writes it, with the console's file or
// socket name. A push renders only the lines of its own signals that are not
// rendered yet; the whole set is rendered afresh (into a second set, which
// is then published) only when the options word, the process name, the
// diagnostics switch or the console's destination changed.
// Inside the handler only async-signal-safe calls remain (open, write,
// socket, sendto, close, getpid, clock_gettime), with the time stamp and
// the process id formatted by hand; local time comes from the offset to UTC
// taken at the last push, pop or QXsigopt, so a change of daylight saving
// time since then shows in the stamp as the old offset.
//
// One difference from QXmsgf: an options word with 0x2000 does not append
// the C run-time error text to the handler's report. errno when a signal
// arrives belongs to whatever the interrupted code was doing and says
// nothing about the signal.
#pragma once

#include <cstdint>

namespace qx::sig {

// Makes sure that the current set holds the reports of the signals in
// `needed` (bit n-1 for signal n) for the current options word, process
// name, diagnostics switch and console settings, and publishes it for the
// handler. Does nothing once a delivery has begun. Callers hold the
// manager's lock.
void prepare_reports(uint64_t needed) noexcept;

// Inside the handler: writes the report of `signum` (and the process-name
// line when a name was set) as the options word and QXmsgf's switches say.
// Async-signal-safe.
void emit_signal_report(int signum) noexcept;

}  // namespace qx::sig
