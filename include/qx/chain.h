/*
 * qx/chain.h - keyed doubly linked chains.
 */
#ifndef QX_CHAIN_H
#define QX_CHAIN_H

#include "qx/export.h"

QX_BEGIN_DECLS

QX_END_DECLS

#endif /* QX_CHAIN_H */
