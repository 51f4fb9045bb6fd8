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
#include "common/boundary.h"

// A null format writes nothing, and a null component is passed on as an empty text, so
// qxvnitrc_vtrace never receives null for either.
extern "C" void VelTrace(const char* component, const char* format, ...) try {
  if (!format) return;
  va_list args;
  va_start(args, format);
  qxvnitrc_vtrace(component ? component : "", format, args);
  va_end(args);
} QX_BOUNDARY_RETURNS

extern "C" int DbgWrite(const char* format, ...) try {
  // Goes through the same debug_write that the library's own debug_printf uses, and always reports
  // 0 when the body completes.
  va_list args;
  va_start(args, format);
  qx::debug_write(format, args);
  va_end(args);
  return 0;
} QX_BOUNDARY_FAILS(0)

extern "C" void DbgHexDump(const char* title, const void* data, size_t length) try {
  qx::hex_dump(title, data, length);
} QX_BOUNDARY_RETURNS

extern "C" const char* QX_GetSysOpt(const char* name) try {
  // The value in QX_BOUNDARY_FAILS here is the boundary's empty text, while the default lookup
  // below names null, so the two entry points differ on that path.
  return qx::sysopt::option(name);
} QX_BOUNDARY_FAILS(qx::boundary::empty_text())

extern "C" const char* QX_GetSysDeflt(const char* name) try {
  return qx::sysopt::default_of(name);
} QX_BOUNDARY_FAILS(nullptr)

extern "C" int QueryInstallType(QX_INSTALL_TYPE* record) try { return qx::instyp::query(record); } QX_BOUNDARY_FAILS(0)

extern "C" int SetInstallType(const QX_INSTALL_TYPE* request) try {
  // Gives 1 when the change is stored or needs no write, and 0 on a refused request, a lock not
  // obtained or a failed read or write; the read, change and write all happen under the store's
  // lock.
  return qx::instyp::set(request);
} QX_BOUNDARY_FAILS(0)

extern "C" int RemoveInstallType(const QX_INSTALL_TYPE* request) try {
  // With both fields cleared, the store's file is unlinked, so removing a value that is not stored
  // gives 0.
  return qx::instyp::remove(request);
} QX_BOUNDARY_FAILS(0)

extern "C" int ValidId(const char* id, int length) try { return qx::valid_id(id, length); } QX_BOUNDARY_FAILS(0)

extern "C" void BackEnd_free(void* ptr) try { std::free(ptr); } QX_BOUNDARY_RETURNS

extern "C" int CreateVelShare(void) try { return qx::velshare::create_share(); } QX_BOUNDARY_FAILS(0)

extern "C" const char* QX_cuserid(char* buffer) try {
  // The value in QX_BOUNDARY_FAILS empties a given buffer and returns it, and returns the
  // boundary's empty text when there is no buffer.
  return qx::user_name(buffer);
} QX_BOUNDARY_FAILS(buffer ? (*buffer = '\0', buffer) : qx::boundary::empty_text())

extern "C" uint32_t osCompat_MB_SERVICE_NOTIFICATION(void) try {
  // The value in QX_BOUNDARY_FAILS equals kOldFlag, the flag chosen for kernels before 4.0.
  return qx::oscompat::service_notification_flag();
} QX_BOUNDARY_FAILS(0x40000u)

// These read nothing and report 0.
extern "C" {
// Each of these ten entries takes no arguments and returns 0 without reading anything.
int qxisdb(void) try { return 0; } QX_BOUNDARY_FAILS(0)
int _callss(void) try { return 0; } QX_BOUNDARY_FAILS(0)
int _cookie(void) try { return 0; } QX_BOUNDARY_FAILS(0)
int _freess(void) try { return 0; } QX_BOUNDARY_FAILS(0)
int _loadss(void) try { return 0; } QX_BOUNDARY_FAILS(0)
int _sysload(void) try { return 0; } QX_BOUNDARY_FAILS(0)
int _sysmdel(void) try { return 0; } QX_BOUNDARY_FAILS(0)
int _whatsys(void) try { return 0; } QX_BOUNDARY_FAILS(0)
int asmcallr(void) try { return 0; } QX_BOUNDARY_FAILS(0)
int PidQbyName(void) try { return 0; } QX_BOUNDARY_FAILS(0)
}
