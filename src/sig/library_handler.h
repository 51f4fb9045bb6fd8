// The one handler the manager installs for every signal it handles.
#pragma once

namespace qx::sig {

// Calls the pushed arrays' functions for `signum`, newest first; reports
// the signal; calls every exit function, newest first; aborts. Uses only
// async-signal-safe calls (see prepared_report.h for the report).
// Returns only when a second delivery takes a default action that ignores.
void library_handler(int signum);

}  // namespace qx::sig
