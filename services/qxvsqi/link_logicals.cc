// The logicals the link reads at connect.
#include <cstdlib>

#include "common/logical.h"
#include "session.h"

namespace qxvsqi {
namespace {

bool yes(const std::optional<std::string>& value) {
  // Only the first character counts: "Yes", "y" and "1" are true, while unset, empty or anything
  // else is false.
  return value && !value->empty() && ((*value)[0] == 'Y' || (*value)[0] == 'y' || (*value)[0] == '1');
}

}  // namespace

LinkSettings read_link_settings() {
  LinkSettings s;
  if (std::optional<std::string> wait = qx::logical_value("QXI_DBLOCKWAIT")) {
    char* end = nullptr;
    long ms = std::strtol(wait->c_str(), &end, 10);
    // The whole value must be a decimal integer from 0 to 3600000. "500ms" or "-1" keeps the
    // default wait.
    if (end != wait->c_str() && *end == '\0' && ms >= 0 && ms <= 3600000) s.lock_wait_ms = static_cast<int>(ms);
  }
  if (std::optional<std::string> sync = qx::logical_value("QXI_DBSYNC"); sync && !sync->empty()) {
    // F or f turns full sync on, and any other non-empty value turns it off; unset or empty keeps
    // the default.
    s.full_sync = (*sync)[0] == 'F' || (*sync)[0] == 'f';
  }
  s.create_databases = yes(qx::logical_value("QXI_DBCREATE"));
  if (std::optional<std::string> pq = qx::logical_value("QX_PQLIB"); pq && !pq->empty()) s.pq_library = *pq;
  return s;
}

}  // namespace qxvsqi
