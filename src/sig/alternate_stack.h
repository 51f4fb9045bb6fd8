// An alternate signal stack for the threads that push signal arrays, so
// that a SIGSEGV from a stack overflow still finds room to run the library
// handler, the arrays' functions and exit functions.
#pragma once

namespace qx::sig {

// Size of the stack given to a thread: room for the handler's report
// buffers and for the callers' functions it runs.
inline constexpr unsigned long kAlternateStackSize = 256 * 1024;

// Gives the calling thread an alternate signal stack unless it has one
// (its own, or one set by the caller); released when the thread ends.
// Without memory the thread goes on without one.
void ensure_alternate_stack() noexcept;

}  // namespace qx::sig
