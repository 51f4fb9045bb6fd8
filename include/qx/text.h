/*
 * qx/text.h - pattern matching, wildcard compare, code translation, compression and scrambling.
 */
#ifndef QX_TEXT_H
#define QX_TEXT_H

#include "qx/export.h"

QX_BEGIN_DECLS

QX_END_DECLS

#endif /* QX_TEXT_H */
