// The built-in table of report names per object type.
#pragma once

#include <span>

namespace qx::report {

struct ReportNames {
  const char* object_type;
  const char* summary;
  const char* detail;
};

// The 47 rows in search order; the last row also serves unknown object types.
std::span<const ReportNames> report_table();

struct Lookup {
  const ReportNames* row;
  int result;  // 0 found, 1 not found (row is then the last one)
};

// Finds the object type, ignoring the case of letters.
Lookup find_report(const char* object_type);

// Whether the report type asks for the summary report.
bool wants_summary(const char* report_type);

// Forgets the cached debug switch, so tests can change QX_QXIDEBUG.
void reset_debug_switch_for_test();

}  // namespace qx::report
