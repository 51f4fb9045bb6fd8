// Whether a signal is being delivered: the library handler marks the process
// as dying before it reads anything, and everything that changes what the
// handler reads (QXsig, QXsigopt) looks at the mark first.
//
// The mark and the data the handler reads form a Dekker pair: the handler
// sets the mark, then loads a published pointer; a writer publishes, then
// loads the mark. Both sequentially consistent, so a writer that still sees
// no mark after publishing knows that no handler holds the old pointer, and
// may free or rewrite what it pointed to; a writer that sees the mark leaves
// everything alone.
#pragma once

namespace qx::sig {

// Marks the process as dying. True for the first delivery; false when a
// delivery was already in progress (a re-entered handler).
bool begin_delivery() noexcept;

// Whether a delivery is in progress.
bool delivery_in_progress() noexcept;

// For a re-entered handler: the signal's default action. On another thread
// than the one delivering, waits first (a few seconds at most) for that
// delivery to end the process, so that its report and exit functions are not
// cut short. Async-signal-safe; returns only when the default action is to
// ignore or the process was stopped and continued.
void take_default_action(int signum) noexcept;

}  // namespace qx::sig
