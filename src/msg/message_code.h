// Decoding of message codes.
#pragma once

#include <cstdint>
#include <string>

namespace qx::msg {

inline int severity_of(uint32_t code) { return static_cast<int>(code & 7u); }
inline int number_of(uint32_t code) { return static_cast<int>((code >> 3) & 0xFFFu); }
// Bit 27 is cleared and the rest shifted as a signed value, so bits 28-31
// count and a set bit 31 gives a negative facility.
inline int facility_of(uint32_t code) {
  return static_cast<int32_t>(code & ~(1u << 27)) >> 16;
}

inline constexpr const char* kSeverityNames[8] = {"WARNING", "SUCCESS", "ERROR", "INFORMATIONAL",
                                                  "FATAL",   "5",       "6",     "7"};

// "FAC001" for facilities 1 to 99, "FAC<n>" from 101 up; empty for 0, 100
// and negative facilities, which have no catalogue.
inline std::string catalogue_base_name(int facility) {
  if (facility >= 1 && facility <= 99) return "FAC001";
  if (facility >= 101) return "FAC" + std::to_string(facility);
  return {};
}

}  // namespace qx::msg
