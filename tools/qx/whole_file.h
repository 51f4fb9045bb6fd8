// Whole files named on the qx command line. Failures come back as a text
// for the command's error line ("Is a directory", "Permission denied"),
// never as an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qxtool {

// Reads all of `path` ("-": standard input) into `bytes`; refuses directories and anything longer
// than `limit` bytes (a device such as /dev/zero never ends). Returns the
// reason on failure.
std::optional<std::string> read_whole_file(const std::string& path, std::string& bytes,
                                           size_t limit = SIZE_MAX);

// Creates or truncates `path` and writes `size` bytes to it. Returns the
// reason on failure.
std::optional<std::string> write_whole_file(const std::string& path, const void* data, size_t size);

}  // namespace qxtool
