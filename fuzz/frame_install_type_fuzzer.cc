// Arbitrary bytes as the installation type's key file: the parser either
// refuses them or gives a record in range whose encoding parses back to the
// same record; the whole query on such a file never fails or faults.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "frame/install_type_store.h"
#include "qx/sysopt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char templ[] = "/tmp/qxfuzzreg.XXXXXX";
    std::string d = mkdtemp(templ) ? templ : "/tmp";
    setenv("QX_REGISTRY_DIR", d.c_str(), 1);
    setenv("QX_TRACE_FILE", "/dev/null", 1);
    return d;
  }();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qx::instyp::Parsed parsed = qx::instyp::parse(bytes);
  if (parsed.record) {
    const QX_INSTALL_TYPE r = *parsed.record;
    if (r.type > QX_INSTALL_SUBSET || r.second_field > 1 || (r.type == 0 && r.second_field == 0)) abort();
    qx::instyp::Parsed again = qx::instyp::parse(qx::instyp::encode(r));
    if (!again.record || again.record->type != r.type || again.record->second_field != r.second_field) abort();
  } else if (parsed.damage.empty()) {
    abort();
  }
  FILE* f = std::fopen((dir + "/CurrentVersion").c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  QX_INSTALL_TYPE read{};
  if (QueryInstallType(&read) != 1) abort();
  if (parsed.record ? (read.type != parsed.record->type || read.second_field != parsed.record->second_field)
                    : (read.type != 0 || read.second_field != 0))
    abort();
  return 0;
}
