/*
 * Forwards reports to a sink, by default the message family's report. At most three insert words
 * are passed on and any further ones are dropped. The number passed is ORed into the flags.
 * set_report_sink swaps in a new sink, where null restores the default, and returns the previous
 * one.
 */
#include "rdw/report.h"

#include <span>

#include "msg/msg_internal.h"

namespace qx::rdw {
namespace {

ReportSink g_sink = nullptr;

void to_message_family(int line, const char* source, uint32_t code, uint32_t flags,
                       const intptr_t* inserts, int count) {
  qx::msg::report(line, source, code, flags, std::span<const intptr_t>(inserts, static_cast<size_t>(count)));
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
  ReportSink sink = g_sink ? g_sink : to_message_family;
  // kQuietFlags with two inserts, for example, reaches the sink as kQuietFlags | 2.
  sink(line, source, code, base_flags | static_cast<uint32_t>(count), words, count);
}

ReportSink set_report_sink(ReportSink sink) noexcept {
  ReportSink old = g_sink;
  g_sink = sink;
  return old;
}

}  // namespace qx::rdw
