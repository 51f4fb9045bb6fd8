// The one lock of the library: recursive and process-local. QXmsgf holds it
// for a whole call; the catalogue lookup takes it as well, so that callers
// that come without it (messagef, the database layer) cannot disturb a
// lookup in progress on another thread.
#pragma once

#include <mutex>

namespace qx::msg {

// Created exactly once, on first use, even when first used from several
// threads at once (a function-local static), and never destroyed.
std::recursive_mutex& output_lock() noexcept;

}  // namespace qx::msg
