// The frame's C entry points: the debug trace, system options and the
// installation type, the platform helpers, and the constant entries kept for
// callers of the older interface.
#include <cstdarg>
#include <cstdlib>

#include "frame/install_type.h"
#include "frame/os_version.h"
#include "frame/system_options.h"
#include "frame/trace.h"
#include "frame/user_name.h"
#include "frame/valid_id.h"
#include "frame/velshare.h"
#include "qx/frame.h"
#include "qx/qxvnitrc.h"
#include "qx/sysopt.h"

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

extern "C" const char* QX_GetSysOpt(const char* name) { return qx::sysopt::option(name); }

extern "C" const char* QX_GetSysDeflt(const char* name) { return qx::sysopt::default_of(name); }

extern "C" int QueryInstallType(QX_INSTALL_TYPE* record) { return qx::instyp::query(record); }

extern "C" int SetInstallType(const QX_INSTALL_TYPE* request) { return qx::instyp::set(request); }

extern "C" int RemoveInstallType(const QX_INSTALL_TYPE* request) { return qx::instyp::remove(request); }

extern "C" int ValidId(const char* id, int length) { return qx::valid_id(id, length); }

extern "C" void BackEnd_free(void* ptr) { std::free(ptr); }

extern "C" int CreateVelShare(void) { return qx::velshare::create_share(); }

extern "C" const char* QX_cuserid(char* buffer) { return qx::user_name(buffer); }

extern "C" uint32_t osCompat_MB_SERVICE_NOTIFICATION(void) { return qx::oscompat::service_notification_flag(); }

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
