// Run-length compression of short records. Format: a literal byte (never
// 0xFE) stands for itself; 0xFE, value, count (16 bits, low byte first)
// stands for the value repeated count times. No header, no length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/text.h"

namespace qx::text {

inline constexpr unsigned char kRunMarker = 0xFE;
inline constexpr unsigned kCompressTooShort = 1;
inline constexpr unsigned kCompressNoFit = 2;
inline constexpr unsigned kCompressCleanedUp = 3;
static_assert(kCompressTooShort == QX_COMPRESS_SHORT && kCompressNoFit == QX_COMPRESS_NOFIT &&
              kCompressCleanedUp == QX_COMPRESS_CLEANUP);

// Compresses `size` bytes of `input` into `output` (room for `size` bytes);
// returns the compressed length or kCompressTooShort / kCompressNoFit.
unsigned compress_into(const unsigned char* input, unsigned char* output, unsigned size);

// Compression in place through the process-wide work buffer.
unsigned compress_in_place(unsigned char* buffer, unsigned size);

// Frees the work buffer (the clean-up call).
void release_work_buffer();

// The length the tokens of `input` expand to. A run token cut short by the
// end of the input counts for nothing, as expand() skips it.
uint64_t expanded_length(const unsigned char* input, size_t size);

// Expands the tokens of `input`; `output` must hold expanded_length() bytes.
// Returns the number of bytes written.
uint64_t expand(const unsigned char* input, size_t size, unsigned char* output);

}  // namespace qx::text
