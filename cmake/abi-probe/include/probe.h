/* A miniature public interface for testing scripts/check-abi.sh: an opaque
   handle whose layout is private, and a record the caller allocates. */
#ifndef PROBE_H
#define PROBE_H
typedef struct PROBE_HANDLE PROBE_HANDLE;
typedef struct PROBE_RECORD {
  int first;
#ifdef PROBE_GROWN_RECORD
  int grown;
#endif
} PROBE_RECORD;
__attribute__((visibility("default"))) PROBE_HANDLE* probe_open(void);
__attribute__((visibility("default"))) int probe_fill(PROBE_HANDLE* handle, PROBE_RECORD* record);
#ifdef PROBE_ADDED_EXPORT
__attribute__((visibility("default"))) int probe_added(PROBE_HANDLE* handle);
#endif
#ifndef PROBE_REMOVED_EXPORT
__attribute__((visibility("default"))) void probe_close(PROBE_HANDLE* handle);
#endif
#endif
