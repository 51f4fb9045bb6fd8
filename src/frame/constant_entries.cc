// Entry points kept for callers of the older interface. They read nothing
// and report 0.
#include "qx/frame.h"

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
