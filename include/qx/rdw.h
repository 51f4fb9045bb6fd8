/*
 * qx/rdw.h - record files: RDW files, positional records, column data and path creation.
 */
#ifndef QX_RDW_H
#define QX_RDW_H

#include "qx/export.h"

QX_BEGIN_DECLS

QX_END_DECLS

#endif /* QX_RDW_H */
