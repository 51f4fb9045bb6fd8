// The one way an exported C function keeps C++ failures inside the library.
//
// Every export is written as a function-try-block whose handler is one of the
// macros below, so that only its signature line and its closing brace say so:
//
//   extern "C" int QXsig(int command, QXSIGA* array) try {
//     ...body...
//   } QX_BOUNDARY_FAILS(QXSIG_FAILED)
//
// Any exception the body lets out (std::bad_alloc above all) becomes the
// export's documented failure value. The exports carry no `noexcept`: the
// public headers are C and declare none, and a C++ definition must match its
// declaration; the handler is what makes each of them noexcept in effect.
// An export that cannot fail at all gets the handler too, so that a later
// change to its body cannot forget it.
//
// Thread cancellation unwinds as an exception that must not be swallowed (the
// run-time aborts when a handler ends without rethrowing it), so it passes.
//
// A `noexcept` on an internal function defeats all this: an exception inside
// it ends the process before it reaches the handler. An internal function is
// noexcept only where nothing in it can throw (what it needs once per process,
// such as a lock or the catalogue state, lives in static storage rather than
// on the heap), or where it catches what it meets itself.
//
// tests/common/boundary_alloc_test.cc fails every allocation in turn under
// each export to hold the library to this.
#pragma once

#include <cxxabi.h>

#include <cstdint>
#include <cstring>

// For exports with a result: `value` is returned (it may use the arguments).
#define QX_BOUNDARY_FAILS(value)                  \
  catch (const abi::__forced_unwind&) { throw; }  \
  catch (...) {                                   \
    return (value);                               \
  }

// For exports without a result, or that report through an out-argument:
// `statement` runs (it may fill that argument), then the export returns.
#define QX_BOUNDARY_DOES(statement)               \
  catch (const abi::__forced_unwind&) { throw; }  \
  catch (...) {                                   \
    statement;                                    \
  }

// For exports without a result that have nothing to report.
#define QX_BOUNDARY_RETURNS QX_BOUNDARY_DOES((void)0)

namespace qx::boundary {

// A text for exports documented never to return null: empty, writable, and
// this thread's own.
inline char* empty_text() noexcept {
  static thread_local char text[1];
  text[0] = '\0';
  return text;
}

// Fills a caller's result area (a code word, a detail word and a fixed text:
// the database family's feedback area, the date service's result block) for
// a failure the body could not report itself; a null area is left alone. The
// text is cut to fit; null leaves it all zero bytes. Returns `code`.
template <class Area>
uint32_t fail_area(Area* area, uint32_t code, uint32_t detail, const char* text) noexcept {
  if (!area) return code;
  auto fill = [&](uint32_t& code_word, uint32_t& detail_word, auto& area_text) {
    code_word = code;
    detail_word = detail;
    std::memset(area_text, 0, sizeof area_text);
    if (text) std::strncpy(area_text, text, sizeof area_text - 1);
  };
  if constexpr (requires { area->fdbk; }) {
    fill(area->rc, area->fdbk, area->msg);
  } else {
    fill(area->return_code, area->error_number, area->text);
  }
  return code;
}

// fail_area on the feedback area a handle points to (the database family's
// exports that take a handle); a null handle is left alone.
template <class Handle>
uint32_t fail_handle(Handle* handle, uint32_t code, uint32_t detail) noexcept {
  return handle ? fail_area(handle->feedback_p, code, detail, nullptr) : code;
}

}  // namespace qx::boundary
