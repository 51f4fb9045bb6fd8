// The PostgreSQL client library, loaded on first use so that a machine
// without it still runs the SQLite engine.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace qxvsqi {

struct PqApi {
  decltype(&PQconnectdbParams) connectdbParams;
  decltype(&PQstatus) status;
  decltype(&PQerrorMessage) errorMessage;
  decltype(&PQfinish) finish;
  decltype(&PQexecParams) execParams;
  decltype(&PQexec) exec;
  decltype(&PQresultStatus) resultStatus;
  decltype(&PQresultErrorField) resultErrorField;
  decltype(&PQresultErrorMessage) resultErrorMessage;
  decltype(&PQclear) clear;
  decltype(&PQntuples) ntuples;
  decltype(&PQnfields) nfields;
  decltype(&PQfname) fname;
  decltype(&PQftype) ftype;
  decltype(&PQfmod) fmod;
  decltype(&PQgetvalue) getvalue;
  decltype(&PQgetlength) getlength;
  decltype(&PQgetisnull) getisnull;
  decltype(&PQcmdTuples) cmdTuples;
  decltype(&PQcmdStatus) cmdStatus;
  decltype(&PQtransactionStatus) transactionStatus;
  decltype(&PQsetNoticeProcessor) setNoticeProcessor;
  decltype(&PQsendQueryParams) sendQueryParams;
  decltype(&PQgetResult) getResult;
  decltype(&PQsetSingleRowMode) setSingleRowMode;
  decltype(&PQenterPipelineMode) enterPipelineMode;
  decltype(&PQexitPipelineMode) exitPipelineMode;
  decltype(&PQpipelineSync) pipelineSync;
  decltype(&PQsocket) socket;
  decltype(&PQgetCancel) getCancel;
  decltype(&PQcancel) cancel;
  decltype(&PQfreeCancel) freeCancel;
};

// The loaded library's functions, or null with `error` naming what is
// missing. A failed load is tried again at the next call.
const PqApi* load_pq(const std::string& library, std::string& error);

}  // namespace qxvsqi
