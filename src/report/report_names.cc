/*
 * A fixed table maps each object type to a summary and a detail report name. find_report scans it
 * in order with an ASCII comparison that ignores case, and the first match wins with result 0; a
 * null or unmatched type gets the last row with result 1. wants_summary chooses the summary name
 * only for "SUMMARY" in any case. Compile-time checks fix the row count and make every name fit a
 * caller's buffer with its NUL.
 */
#include "report/report_names.h"

#include <iterator>
#include <string>

#include "common/ascii.h"
#include "qx/report.h"

namespace qx::report {
namespace {

// Order matters: a search stops at the first match, and the last row also answers unknown types,
// so appending a row changes that fallback.
constexpr ReportNames kTable[] = {
    {"ACCESS", "SAACCR", "SAACCRX"},
    {"ASSETGROUP", "SAAGPR", "SAAGPRX"},
    {"ASSETTYPE", "SAASTR", "SAASTR"},
    {"USER", "SAUSRR", "SAUSRRX"},
    {"USERGROUP", "SAUGPR", "SAUGPRX"},
    {"MSGACTION", "MSGACTSM", "MSGACTSM"},
    {"MSGRECORD", "MSGRECSM", "MSGRECDT"},
    {"FILEVERSION", "SMFLVSM", "SMFLVSM"},
    {"MEDIA", "SMMEDSM", "SMMEDSM"},
    {"CATEGORY", "PRBCATSM", "PRBCATSM"},
    {"COMPONENT", "PRBCOMSM", "PRBCOMSM"},
    {"ENTRY", "PRBENTSM", "PRBENTSM"},
    {"ESCALATION", "PRBESCSM", "PRBESCSM"},
    {"MGPT", "PRBMGPSM", "PRBMGPSM"},
    {"PROBLEM", "PRBPRBSM", "PRBPRBDT"},
    {"RESPAREA", "PRBRSASM", "PRBRSASM"},
    {"STATCODE", "PRBSTCSM", "PRBSTCSM"},
    {"STATION", "STATION", "STATIONE"},
    {"STATIONGROUP", "STATGRP", "STATGRPE"},
    {"CALENDAR", "CALENDAR", "CALEXP"},
    {"ACTION", "SCHACT", "SCHACT"},
    {"JOBSET", "SCHJBS", "SCHJBS"},
    {"JOBSETPRED", "SCHJSD", "SCHJSD"},
    {"JOBSETRES", "SCHJSR", "SCHJSR"},
    {"RESOURCE", "SCHRES", "SCHRES"},
    {"TJOB", "SCHTJB", "SCHTJB"},
    {"TJOBPARM", "SCHTJP", "SCHTJP"},
    {"TJOBPRED", "SCHTPD", "SCHTPD"},
    {"TJOBSET", "SCHTJS", "SCHTJS"},
    {"TJOBSETPRED", "SCHTSD", "SCHTSD"},
    {"TRIGGER", "SCHTRI", "SCHTRI"},
    {"JOB", "SCHJOB", "SCHJOB"},
    {"JOBPARM", "SCHJBP", "SCHJBP"},
    {"JOBPRED", "SCHJPD", "SCHJPD"},
    {"JOBRES", "SCHJBR", "SCHJBR"},
    {"SAWHODB", "SAWHO", "SAWHO"},
    {"SAWHOLIVE", "SAWHO", "SAWHO"},
    {"SAWHATDB", "SAWHAT", "SAWHAT"},
    {"SAWHATLIVE", "SAWHAT", "SAWHAT"},
    {"REPORT", "REPORT", "REPORT"},
    {"RECIPIENT", "RECIP", "RECIP"},
    {"BUNDLESTATUS", "BUNDLE", "BUNDLE"},
    {"PAGESELECTION", "PAGESEL", "PAGESEL"},
    {"SESSION", "SSOSPSM", "SSOSPEX"},
    {"SESSIONGROUP", "SSOGPSM", "SSOGPEX"},
    {"SESSIONUSER", "SSOUSSM", "SSOUSEX"},
    {"SESSIONSCRIPT", "SSOSCSM", "SSOSCEX"},
};
// The header promises 47 rows, so adding or removing a row means changing this count and that
// comment together.
static_assert(std::size(kTable) == 47);

// Callers receive the names in buffers of QX_REPORT_NAME_SIZE bytes.
constexpr bool names_fit_caller_buffers() {
  for (const ReportNames& row : kTable) {
    // ">=" because the caller's buffer must also hold the terminating NUL, so a name may be at
    // most QX_REPORT_NAME_SIZE - 1 characters.
    if (std::char_traits<char>::length(row.summary) >= QX_REPORT_NAME_SIZE) return false;
    if (std::char_traits<char>::length(row.detail) >= QX_REPORT_NAME_SIZE) return false;
  }
  return true;
}
static_assert(names_fit_caller_buffers());

// Letters compare in either case, by ASCII, whatever the caller's locale.
bool same_ignoring_case(const char* a, const char* b) {
  // The two strings are compared before the NUL test, so a shorter string fails at its NUL: "USE"
  // against "user" fails at 0 against 'r', while "user" against "USER" reaches both NULs together
  // and matches.
  for (;; ++a, ++b) {
    if (ascii::to_lower(*a) != ascii::to_lower(*b)) return false;
    if (!*a) return true;
  }
}

}  // namespace

std::span<const ReportNames> report_table() { return kTable; }

Lookup find_report(const char* object_type) {
  if (object_type) {
    for (const ReportNames& row : kTable) {
      if (same_ignoring_case(object_type, row.object_type)) return {&row, 0};
    }
  }
  // For example, a null object type or "NOSUCH" gives SSOSCSM or SSOSCEX, and the result 1 tells
  // the caller the type was not found.
  return {&kTable[std::size(kTable) - 1], 1};
}

// A null or any other report type, such as "DETAIL", selects the detail name.
bool wants_summary(const char* report_type) { return report_type && same_ignoring_case(report_type, "SUMMARY"); }

}  // namespace qx::report
