// One date handle for the whole fuzzing run, opened on first use with the
// built-in default format.
#pragma once

#include <cstdlib>

#include "qx/date.h"

namespace qxfuzz {

inline RVSDATE_HANDLE*& date_handle() {
  static RVSDATE_HANDLE* slot = [] {
    unsetenv("QXI_DATEFMT");
    RVSDATE_HANDLE* h = nullptr;
    RVSDATE_RESULT r{};
    if (rvsdate(&h, &r, RVSDATE_OPEN, nullptr) != QX_STS_SUCCESS) std::abort();
    return h;
  }();
  return slot;
}

}  // namespace qxfuzz
