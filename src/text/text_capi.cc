// The C entry points of the text family: argument checks and the mapping to
// the internal functions. Nothing here throws.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "qx/text.h"
#include "text/compress.h"
#include "text/pattern.h"
#include "text/scramble.h"
#include "text/translate.h"
#include "text/wildcard.h"
#include "common/boundary.h"

namespace {

// A null text gives an empty view whatever the length, so a null argument compares as an empty
// string and is never read.
std::string_view bytes_or_empty(const char* text, size_t length) {
  return text ? std::string_view(text, length) : std::string_view();
}

// Null counts as zero characters, in step with bytes_or_empty, so the strcmp entry points treat
// null as empty.
size_t length_or_zero(const char* text) { return text ? std::strlen(text) : 0; }

int compare(const char* subject, const char* pattern, size_t subject_length, size_t pattern_length, char one,
            char any, bool fold) {
  // A zero wildcard character selects the default, '?' for one character and '*' for a run, so
  // callers may pass 0 for either.
  return qx::text::wildcard_match(bytes_or_empty(subject, subject_length), bytes_or_empty(pattern, pattern_length),
                                  one ? one : '?', any ? any : '*', fold);
}

char* translate_or_null(char* buffer, const char* to, const char* from, char pad, size_t length) {
  // A null buffer, a null target table or a zero length gives null before translate is called; a
  // null from table is passed on as it stands.
  if (!buffer || !to || length == 0) return nullptr;
  // A false result from translate becomes null; otherwise the caller gets its own buffer back.
  if (!qx::text::translate(reinterpret_cast<unsigned char*>(buffer), length, to, from, pad)) return nullptr;
  return buffer;
}

}  // namespace

extern "C" {

int QXIsRegular(const char* text) try {
  // Gives 1 when text holds any of the listed characters and 0 otherwise, including for null text.
  return text && std::strpbrk(text, "`?*[],{}%") != nullptr;
} QX_BOUNDARY_FAILS(0)

int QXRegCompile(QX_REGEX** compiled, const char* pattern, int options) try {
  // With nowhere to store the result there is nothing to compile into; otherwise *compiled is
  // cleared first, so the malformed return below leaves it null.
  if (!compiled) return qx::text::kCompileMalformed;
  *compiled = nullptr;
  if (!pattern) return qx::text::kCompileMalformed;
  return qx::text::compile_pattern(pattern, options, *compiled);
} QX_BOUNDARY_FAILS(QX_REG_NOMEM)

int QXRegExec(const QX_REGEX* compiled, const char* subject, char** captures) try {
  if (!compiled) return qx::text::kExecMatch;
  try {
    return qx::text::exec_pattern(*compiled, subject, captures);
  } catch (...) {
    // Only the position search allocates; without memory there is no answer.
    return qx::text::kExecNoMatch;
  }
} QX_BOUNDARY_FAILS(QX_REG_NOMATCH)

int QXRegExplain(const char* pattern, int options, char* message, size_t size) try {
  auto say = [&](const char* text, size_t offset, bool with_offset) {
    // A null message or zero size drops the text while the result code is still returned; snprintf
    // truncates to size and terminates.
    if (!message || size == 0) return;
    if (with_offset) {
      std::snprintf(message, size, "%s (at offset %zu)", text, offset);
    } else {
      std::snprintf(message, size, "%s", text);
    }
  };
  if (!pattern) {
    say("no pattern", 0, false);
    return qx::text::kCompileMalformed;
  }
  QX_REGEX* compiled = nullptr;
  // It starts with an empty reason and offset 0, so a result that sets no reason prints an empty
  // message.
  qx::text::CompileError error{"", 0};
  int result = qx::text::compile_pattern(pattern, options, compiled, &error);
  // Only the error is wanted, so the compiled form is deleted at once; deleting null does nothing.
  delete compiled;
  // The offset is printed only for a malformed pattern with a nonempty reason; any other result
  // prints the reason alone.
  say(error.why, error.offset, result == qx::text::kCompileMalformed && *error.why);
  return result;
} QX_BOUNDARY_FAILS(QX_REG_NOMEM)

void QXRegFree(QX_REGEX* compiled) try { delete compiled; } QX_BOUNDARY_RETURNS

int QXstrncmp(const char* subject, const char* pattern, size_t subject_length, size_t pattern_length, char one,
              char any) try {
  // The lengths are explicit, so neither string needs a terminator; case folding is off here and
  // on in QXstrncmpi.
  return compare(subject, pattern, subject_length, pattern_length, one, any, false);
} QX_BOUNDARY_FAILS(0)

int QXstrncmpi(const char* subject, const char* pattern, size_t subject_length, size_t pattern_length, char one,
               char any) try {
  return compare(subject, pattern, subject_length, pattern_length, one, any, true);
} QX_BOUNDARY_FAILS(0)

int QXstrcmp(const char* subject, const char* pattern, char one, char any) try {
  // The lengths come from strlen, so each string that is not null must be terminated.
  return compare(subject, pattern, length_or_zero(subject), length_or_zero(pattern), one, any, false);
} QX_BOUNDARY_FAILS(0)

int QXstrcmpi(const char* subject, const char* pattern, char one, char any) try {
  return compare(subject, pattern, length_or_zero(subject), length_or_zero(pattern), one, any, true);
} QX_BOUNDARY_FAILS(0)

char* QXtransn(char* buffer, const char* to, const char* from, char pad, size_t length) try {
  return translate_or_null(buffer, to, from, pad, length);
} QX_BOUNDARY_FAILS(nullptr)

char* QXtrans(char* string, const char* to, const char* from, char pad) try {
  // strlen needs a terminated string, so null is refused here rather than in translate_or_null; an
  // empty string has length 0 and so gives null.
  if (!string) return nullptr;
  return translate_or_null(string, to, from, pad, std::strlen(string));
} QX_BOUNDARY_FAILS(nullptr)

unsigned int qxcompress(const void* input, void* output, unsigned int size) try {
  // Both pointers null asks for the work buffer to be released, not for compression; this is
  // checked before size, so any size works.
  if (!input && !output) {
    qx::text::release_work_buffer();
    return qx::text::kCompressCleanedUp;
  }
  // Fewer than 4 bytes is refused before the pointers are checked, so a single null pointer with
  // size 2 reports too short.
  if (size < 4) return qx::text::kCompressTooShort;
  if (!input || !output) return qx::text::kCompressNoFit;
  // The same pointer for input and output selects the in-place routine.
  if (input == output) return qx::text::compress_in_place(static_cast<unsigned char*>(output), size);
  return qx::text::compress_into(static_cast<const unsigned char*>(input), static_cast<unsigned char*>(output),
                                 size);
} QX_BOUNDARY_FAILS(QX_COMPRESS_NOFIT)

unsigned int qxdecompress(const void* input, void* output, unsigned int size) try {
  // Either pointer null returns 0, the same as an empty expansion.
  if (!input || !output) return 0;
  return static_cast<unsigned int>(
      qx::text::expand(static_cast<const unsigned char*>(input), size, static_cast<unsigned char*>(output)));
} QX_BOUNDARY_FAILS(0u)

unsigned int qxdecompressm(const void* input, void** buffer, unsigned int size) try {
  if (!buffer) return 0;
  *buffer = nullptr;
  if (!input) return 0;
  const auto* in = static_cast<const unsigned char*>(input);
  uint64_t length = qx::text::expanded_length(in, size);
  // The length is returned as unsigned int, so an expansion longer than UINT_MAX is refused before
  // allocating.
  if (length > UINT_MAX) return 0;
  // One byte at least, so that an empty expansion is told from a failure.
  auto* out = static_cast<unsigned char*>(std::malloc(length ? length : 1));
  if (!out) return 0;
  // The buffer is sized by expanded_length and the return of expand is not checked; the caller
  // owns out and releases it with free.
  qx::text::expand(in, size, out);
  *buffer = out;
  return static_cast<unsigned int>(length);
} QX_BOUNDARY_FAILS(0u)

int encrypt(unsigned char key, void* buffer, unsigned int length) try {
  // A null buffer does nothing, and 0 is returned either way.
  if (buffer) qx::text::scramble(key, static_cast<unsigned char*>(buffer), length);
  return 0;
} QX_BOUNDARY_FAILS(0)

int decrypt(unsigned char key, void* buffer, unsigned int length) try {
  // unscramble with the same key and length restores what encrypt produced.
  if (buffer) qx::text::unscramble(key, static_cast<unsigned char*>(buffer), length);
  return 0;
} QX_BOUNDARY_FAILS(0)

}  // extern "C"
