// The frame's C entry points: the debug trace and the constant entries kept
// for callers of the older interface.
#include <cstdarg>

#include "frame/trace.h"
#include "qx/frame.h"
#include "qx/qxvnitrc.h"

extern "C" void VelTrace(const char* component, const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  qxvnitrc_vtrace(component ? component : "", format, args);
  va_end(args);
}

extern "C" int DbgWrite(const char* format, ...) {
  va_list args;
  va_start(args, format);
  qx::debug_write(format, args);
  va_end(args);
  return 0;
}

extern "C" void DbgHexDump(const char* title, const void* data, size_t length) { qx::hex_dump(title, data, length); }

// These read nothing and report 0.
extern "C" {
int qxisdb(void) { return 0; }
int _callss(void) { return 0; }
int _cookie(void) { return 0; }
int _freess(void) { return 0; }
int _loadss(void) { return 0; }
int _sysload(void) { return 0; }
int _sysmdel(void) { return 0; }
int _whatsys(void) { return 0; }
int asmcallr(void) { return 0; }
int PidQbyName(void) { return 0; }
}
