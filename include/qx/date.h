/*
 * qx/date.h - the date service rvsdate and the user date and time conversions.
 */
#ifndef QX_DATE_H
#define QX_DATE_H

#include "qx/export.h"

QX_BEGIN_DECLS

QX_END_DECLS

#endif /* QX_DATE_H */
