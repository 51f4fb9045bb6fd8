// The logicals the link reads at connect.
#include <cstdlib>

#include "qx/qxvenv.h"
#include "session.h"

namespace qxvsqi {
namespace {

bool yes(const char* value) { return value && (value[0] == 'Y' || value[0] == 'y' || value[0] == '1'); }

}  // namespace

LinkSettings read_link_settings() {
  LinkSettings s;
  if (const char* wait = qxvenv_logical("QXI_DBLOCKWAIT")) {
    char* end = nullptr;
    long ms = std::strtol(wait, &end, 10);
    if (end != wait && *end == '\0' && ms >= 0 && ms <= 3600000) s.lock_wait_ms = static_cast<int>(ms);
  }
  if (const char* sync = qxvenv_logical("QXI_DBSYNC")) s.full_sync = sync[0] == 'F' || sync[0] == 'f';
  s.create_databases = yes(qxvenv_logical("QXI_DBCREATE"));
  if (const char* pq = qxvenv_logical("QX_PQLIB"); pq && *pq) s.pq_library = pq;
  return s;
}

}  // namespace qxvsqi
