// The C entry point of the report family.
#include <atomic>
#include <cstring>

#include "common/logical.h"
#include "frame/frame_internal.h"
#include "qx/report.h"
#include "report/report_names.h"
#include "common/boundary.h"

namespace qx::report {
namespace {

// The debug switch, cached from the first call that finds QX_QXIDEBUG
// defined; until then it is looked up on every call.
std::atomic<bool> g_debug{false};

bool debug() {
  if (!g_debug.load(std::memory_order_relaxed) && qx::debug_enabled()) {
    g_debug.store(true, std::memory_order_relaxed);
  }
  return g_debug.load(std::memory_order_relaxed);
}

}  // namespace

void reset_debug_switch_for_test() { g_debug.store(false); }

}  // namespace qx::report

extern "C" int smgrptnm(const char* object_type, const char* report_type, char* report_name) try {
  const bool debug = qx::report::debug();
  if (debug) qx::debug_printf("SMGRPTNM: ** Started **\n");
  qx::report::Lookup found = qx::report::find_report(object_type);
  const char* name = qx::report::wants_summary(report_type) ? found.row->summary : found.row->detail;
  if (report_name) std::memcpy(report_name, name, std::strlen(name) + 1);
  if (debug) {
    qx::debug_printf("SMGRPTNM: ** Ended Rc=%d Type=%s Report=%s **\n", found.result,
                     report_type ? report_type : "", name);
  }
  return found.result;
} QX_BOUNDARY_FAILS(1)
