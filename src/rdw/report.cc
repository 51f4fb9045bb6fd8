#include "rdw/report.h"

#include "qx/msg.h"

namespace qx::rdw {
namespace {

ReportSink g_sink = nullptr;

void to_qxmsgf(int line, const char* source, uint32_t code, uint32_t flags,
               const intptr_t* inserts, int count) {
  // QXmsgf reads exactly as many variable words as the flags announce.
  switch (count) {
    case 0: QXmsgf(2, line, source, code, flags); break;
    case 1: QXmsgf(2, line, source, code, flags, inserts[0]); break;
    case 2: QXmsgf(2, line, source, code, flags, inserts[0], inserts[1]); break;
    default: QXmsgf(2, line, source, code, flags, inserts[0], inserts[1], inserts[2]); break;
  }
}

}  // namespace

void report(int line, const char* source, uint32_t code, uint32_t base_flags,
            std::initializer_list<intptr_t> inserts) noexcept {
  intptr_t words[3] = {0, 0, 0};
  int count = 0;
  for (intptr_t w : inserts) {
    if (count == 3) break;
    words[count++] = w;
  }
  ReportSink sink = g_sink ? g_sink : to_qxmsgf;
  sink(line, source, code, base_flags | static_cast<uint32_t>(count), words, count);
}

ReportSink set_report_sink(ReportSink sink) noexcept {
  ReportSink old = g_sink;
  g_sink = sink;
  return old;
}

}  // namespace qx::rdw
