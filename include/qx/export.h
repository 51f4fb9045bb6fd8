/*
 * qx/export.h - the export macro and C linkage guards shared by every public
 * header of qxvcomn.
 *
 * Rules that hold for the whole interface:
 *  - every function is callable from C; nothing throws across the boundary;
 *  - records and buffers passed in belong to the caller unless a function
 *    says it allocates, and then it names the release function;
 *  - a field or argument that carries either a number or a pointer (message
 *    inserts, for instance) is pointer-sized: intptr_t.
 */
#ifndef QX_EXPORT_H
#define QX_EXPORT_H

#if defined(__GNUC__)
#define QX_API __attribute__((visibility("default")))
#define QX_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define QX_API
#define QX_PRINTF(fmt, first)
#endif

#ifdef __cplusplus
#define QX_BEGIN_DECLS extern "C" {
#define QX_END_DECLS }
#else
#define QX_BEGIN_DECLS
#define QX_END_DECLS
#endif

#endif /* QX_EXPORT_H */
