// Decoding of message codes, and which catalogue file holds a facility.
#pragma once

#include <cstdint>
#include <string>

#include "qx/msg.h"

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
// The letter at position 1 of a text of each named severity.
inline constexpr char kSeverityLetters[] = "WSEIF";
inline constexpr int kLetteredSeverities = 5;

static_assert(kSeverityNames[QX_SEV_WARNING][0] == kSeverityLetters[QX_SEV_WARNING]);
static_assert(kSeverityNames[QX_SEV_SUCCESS][0] == kSeverityLetters[QX_SEV_SUCCESS]);
static_assert(kSeverityNames[QX_SEV_ERROR][0] == kSeverityLetters[QX_SEV_ERROR]);
static_assert(kSeverityNames[QX_SEV_INFORMATIONAL][0] == kSeverityLetters[QX_SEV_INFORMATIONAL]);
static_assert(kSeverityNames[QX_SEV_FATAL][0] == kSeverityLetters[QX_SEV_FATAL]);
static_assert(sizeof kSeverityLetters - 1 == kLetteredSeverities && QX_SEV_FATAL + 1 == kLetteredSeverities);

// Facilities 1 to 99 share one catalogue; 100 and below 1 have none.
inline constexpr int kSharedCatalogueLast = 99;
inline constexpr int kOwnCatalogueFirst = 101;

// "FAC001" for facilities 1 to 99, "FAC<n>" from 101 up; empty for 0, 100
// and negative facilities, which have no catalogue.
inline std::string catalogue_base_name(int facility) {
  if (facility >= 1 && facility <= kSharedCatalogueLast) return "FAC001";
  if (facility >= kOwnCatalogueFirst) return "FAC" + std::to_string(facility);
  return {};
}

inline constexpr const char* kCatalogueExtension = ".dat";

}  // namespace qx::msg
