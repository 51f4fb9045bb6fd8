/*
 * qx/report.h - mapping of report object types to report names.
 */
#ifndef QX_REPORT_H
#define QX_REPORT_H

#include "qx/export.h"

QX_BEGIN_DECLS

QX_END_DECLS

#endif /* QX_REPORT_H */
