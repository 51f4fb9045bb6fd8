// Appending the data records of one RDW file to another.
#pragma once

namespace qx::rdw {

// See appendRDW in qx/rdw.h: all or nothing, both handles always closed.
int append_file(const char* target, const char* source, int max_fields, int max_len) noexcept;

}  // namespace qx::rdw
