// Environment blocks: the caller's texts and the process environment in one
// sorted, double-NUL-terminated allocation.
#pragma once

#include <vector>

namespace qx::proc {

// NewEnvironmentBlock's work on a given process environment (null: the
// system gave none). The result is malloc'd; null on failure, traced.
char* build_environment_block(const char* const* variables, const char* const* process_env, bool trace_on) noexcept;

// The texts of a block, in order, for a child's environment. May throw
// std::bad_alloc.
std::vector<const char*> block_entries(const char* block);

// _stricmp order: bytes compared with letters as lower case.
bool precedes_ignoring_case(const char* a, const char* b) noexcept;

}  // namespace qx::proc
