/*
 * qx/sds.h - self-describing buffers and lists.
 */
#ifndef QX_SDS_H
#define QX_SDS_H

#include "qx/export.h"

QX_BEGIN_DECLS

QX_END_DECLS

#endif /* QX_SDS_H */
