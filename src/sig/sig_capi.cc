// The exported entry points of the signal manager.
#include <unistd.h>

#include "common/logical.h"
#include "qx/msg.h"
#include "qx/sig.h"
#include "sig/prepared_report.h"
#include "sig/sig_options.h"
#include "sig/signal_report.h"
#include "sig/signal_stack.h"
#include "sig/signal_table.h"
#include "common/boundary.h"

extern "C" int QXsig(int command, QXSIGA* array) try {
  return qx::sig::run_command(command, array);
} QX_BOUNDARY_FAILS(QXSIG_FAILED)

extern "C" const char* QXsigmsg(int status, int options) try {
  const char* text = qx::sig::row_text(qx::sig::status_signal(status));
  if (!text) return nullptr;
  if (options) {
    qx::sig::report(__LINE__, qx::sig::kSignalCaught, static_cast<uint32_t>(options), {reinterpret_cast<intptr_t>(text)});
  }
  qx::sig::report_process_name(__LINE__);
  return text;
} QX_BOUNDARY_FAILS(nullptr)

extern "C" void QXsigopt(int options, const char* name) try {
  // While a signal is delivered nothing changes: the handler's prepared
  // reports are not rewritten under it.
  if (!qx::sig::lock_manager()) return;
  try {
    if (options) {
      uint32_t word = static_cast<uint32_t>(options);
      if (qx::debug_enabled()) word |= QX_MSGF_LINE;
      qx::sig::set_options_word(word);
    }
    if (name) qx::sig::set_process_name(name);
    qx::sig::prepare_reports(0);
  } catch (...) {
    // No memory for the name: the old one stays.
  }
  qx::sig::unlock_manager();
} QX_BOUNDARY_RETURNS
