/* Built in several variants (see cmake/abi.cmake); each differs from the
   plain one in one way that the interface check must judge. */
#include <stdlib.h>

#include "probe.h"

struct PROBE_HANDLE {
  int count;
#ifdef PROBE_PRIVATE_FIELD
  long added_inside; /* the handle's own layout: no caller sees it */
#endif
};

PROBE_HANDLE* probe_open(void) { return calloc(1, sizeof(PROBE_HANDLE)); }

int probe_fill(PROBE_HANDLE* handle, PROBE_RECORD* record) {
  record->first = ++handle->count;
  return 0;
}

#ifdef PROBE_ADDED_EXPORT
int probe_added(PROBE_HANDLE* handle) { return handle->count; }
#endif

#ifndef PROBE_REMOVED_EXPORT
void probe_close(PROBE_HANDLE* handle) { free(handle); }
#endif
