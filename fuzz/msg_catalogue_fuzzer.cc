// Arbitrary bytes as a catalogue file on DPATH, looked up through every
// reader of the catalogue.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "msg/catalogue.h"
#include "qx/msg.h"

namespace {

const std::string& catalogue_dir() {
  static const std::string dir = [] {
    char templ[] = "/tmp/qxfuzz.XXXXXX";
    std::string d = mkdtemp(templ) ? templ : "/tmp";
    setenv("DPATH", d.c_str(), 1);
    unsetenv("QX_QXIDEBUG");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = catalogue_dir() + "/FAC001.dat";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  qx::msg::release_catalogues();

  // Every insert points at a text, so that %s and integer conversions alike
  // stay harmless whatever the fuzzed text asks for.
  static const char kText[] = "insert";
  intptr_t inserts[QX_MSG_INSERTS];
  for (intptr_t& w : inserts) w = QX_INS(kText);

  // Facilities and numbers from the input's first bytes, and fixed ones.
  int facility = size > 0 ? 1 + data[0] % 99 : 2;
  int number = size > 1 ? data[1] : 1;
  const uint32_t codes[] = {QX_MSGCODE(facility, number, 5), QX_MSGCODE(2, 2, QX_SEV_SUCCESS),
                            QX_MSGCODE(57, 1, QX_SEV_ERROR)};
  for (uint32_t code : codes) {
    QX_MSGBLOCK block{};
    block.code = code;
    qximsgv("fuzz", 1, &block, inserts, 2);
    QX_MSGBLOCK80 short_block{};
    short_block.code = code;
    qximsgv("fuzz", 1, &short_block, nullptr, 1);
    const QX_FACILITY_RECORD* record = QX_get_facility(facility);
    if (const QX_MSG_ENTRY* entry = QX_get_msg_ptr(record, number)) QX_get_msg(nullptr, 0, entry->text_offset);
    QXmsgf(2, 1, "fuzz", code, 0x000C, inserts[0], inserts[1], inserts[2], inserts[3], inserts[4], inserts[5],
           inserts[6], inserts[7], inserts[8], inserts[9], inserts[10], inserts[11]);
  }
  return 0;
}
