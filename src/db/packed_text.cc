#include "db/packed_text.h"

namespace qx::db {

bool packed_to_text(const RVMDB_DECDESC& desc, char* out) {
  out[0] = '\0';
  if (!desc.data_p) return false;
  // The descriptor states the precision; its bytes are the caller's to vouch for.
  return qx::packed::to_text({desc.data_p, packed_bytes(desc.precision)}, desc.precision, desc.scale,
                             {out, packed_text_room(desc.precision) + 1});
}

}  // namespace qx::db
