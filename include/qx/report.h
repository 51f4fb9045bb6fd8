/*
 * qx/report.h - mapping of report object types to report names.
 */
#ifndef QX_REPORT_H
#define QX_REPORT_H

#include "qx/export.h"

QX_BEGIN_DECLS

/** Room the out buffer of smgrptnm needs: the longest report name and its null. */
#define QX_REPORT_NAME_SIZE 9

/**
 * Gives the report to run for an object type: its summary report when the
 * report type is "SUMMARY" (any case), its detail report for any other report
 * type. Object types compare ignoring case; an unknown object type takes the
 * names of SESSIONSCRIPT. With the logical QX_QXIDEBUG defined, a start and an
 * end line are traced through DbgWrite.
 * @param object_type the object type (ACCESS, USER, JOB, ...); null counts as
 *        unknown.
 * @param report_type "SUMMARY" or anything else; null selects the detail report.
 * @param report_name receives the report name; at least QX_REPORT_NAME_SIZE
 *        bytes. Null stores nothing.
 * @return 0 if the object type is known, 1 if not (a name is stored either way).
 */
QX_API int smgrptnm(const char *object_type, const char *report_type, char *report_name);

QX_END_DECLS

#endif /* QX_REPORT_H */
