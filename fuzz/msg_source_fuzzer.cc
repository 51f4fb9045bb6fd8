// Arbitrary text as message source: the compiler either refuses it with a
// diagnostic or yields a catalogue that the lookup reads back.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "msg/catalogue.h"
#include "qx/msg.h"
#include "qxmsgc/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  qxmsgc::Catalogue catalogue;
  qxmsgc::Diagnostic error;
  if (!qxmsgc::parse_source(source, "fuzz.msg", catalogue, error)) {
    if (error.text.empty()) abort();  // a refusal always says why
    return 0;
  }
  std::vector<unsigned char> bytes = qxmsgc::build_catalogue(catalogue);

  static const std::string dir = [] {
    char templ[] = "/tmp/qxfuzzsrc.XXXXXX";
    std::string d = mkdtemp(templ) ? templ : "/tmp";
    setenv("DPATH", d.c_str(), 1);
    return d;
  }();
  // Only catalogues that FAC001.dat can hold are read back.
  const qxmsgc::Facility& first = catalogue.facilities.front();
  if (first.number >= 100) return 0;
  FILE* f = std::fopen((dir + "/FAC001.dat").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  qx::msg::release_catalogues();

  static const char kText[] = "insert";
  intptr_t inserts[QX_MSG_INSERTS];
  for (intptr_t& w : inserts) w = QX_INS(kText);
  for (const qxmsgc::Message& m : first.messages) {
    QX_MSGBLOCK block{};
    block.code = QX_MSGCODE(first.number, m.number, 5);
    if (qximsgv("fuzz", 1, &block, inserts, 2) != QX_STS_SUCCESS) abort();  // what was compiled is found
  }
  return 0;
}
