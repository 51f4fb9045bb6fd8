// The catalogue I/O error table, shared by the lookup (QX_IO_error) and the
// message compiler, whose errors are these texts.
#pragma once

#include <array>

namespace qx::msg {

inline constexpr std::array<const char*, 12> kIoErrors = {
    "%s_I_0001 Symbol out of sequence '%s'\n",
    "%s_F_0002 Message directory not found\n",
    "%s_F_0003 File Not Found or Access denied '%s'\n",
    "%s_F_0004 No END directive for this facility '%s'\n",
    "%s_F_0005 No SEVERITY directive for this facility '%s'\n",
    "%s_F_0006 Unable to allocate memory\n",
    "%s_F_0007 Error writing to '%s'\n",
    "%s_F_0008 Seek error on '%s'\n",
    "%s_F_0009 No facility name or number on '%s'\n",
    "%s_F_0010 Severity directive has no severity specified\n",
    "%s_F_0011 Base directive has no base specified\n",
    "%s_F_0012 Read error on '%s'\n",
};

inline constexpr const char* kIoErrorProgram = "%QXIMSGV";

// Indices into kIoErrors.
enum IoError : int {
  kOutOfSequence = 0,
  kNoDirectory = 1,
  kNoAccess = 2,
  kNoEnd = 3,
  kNoSeverity = 4,
  kNoMemory = 5,
  kWriteError = 6,
  kSeekError = 7,
  kNoFacility = 8,
  kNoSeverityGiven = 9,
  kNoBaseGiven = 10,
  kReadError = 11,
};
static_assert(kReadError + 1 == kIoErrors.size());

}  // namespace qx::msg
