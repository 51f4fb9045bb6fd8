/*
 * qx/qxvcomn.h - the whole interface of libqxvcomn.so.
 *
 * Link with -lqxvcomn (pkg-config qxvcomn, or find_package(qxvcomn) and
 * qxvcomn::qxvcomn in CMake). See qx/export.h for the rules every header
 * follows.
 */
#ifndef QX_QXVCOMN_H
#define QX_QXVCOMN_H

#include "qx/chain.h"
#include "qx/date.h"
#include "qx/db.h"
#include "qx/frame.h"
#include "qx/msg.h"
#include "qx/proc.h"
#include "qx/rdw.h"
#include "qx/report.h"
#include "qx/sds.h"
#include "qx/sig.h"
#include "qx/sqllink.h"
#include "qx/sysopt.h"
#include "qx/text.h"

#endif /* QX_QXVCOMN_H */
