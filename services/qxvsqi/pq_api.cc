/*
 * Loads the PostgreSQL client library by name with dlopen and fills a PqApi table with every
 * function the engine calls, keeping one complete table per library name under a mutex so repeat
 * calls return the same pointer. A library lacking any function is closed and nothing is cached,
 * so the next call tries again.
 */
#include "pq_api.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace qxvsqi {

const PqApi* load_pq(const std::string& library, std::string& error) {
  static std::mutex mutex;
  // The map is never deleted, so returned pointers stay valid for the whole process.
  static auto* loaded = new std::map<std::string, PqApi>;  // by library name; never unloaded
  std::lock_guard lock(mutex);
  if (auto it = loaded->find(library); it != loaded->end()) return &it->second;
  PqApi api{};
  // RTLD_NOW resolves the library's symbols at load, so an unresolvable one fails here rather than
  // at a later call.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = library + " (PostgreSQL client library) not loadable";
    return nullptr;
  }
  bool complete = true;
  // Casts dlsym's result to the slot's own pointer type; every name is looked up, but only the
  // first missing one goes into error.
  auto find = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
    if (!slot && complete) {
      complete = false;
      error = library + " (PostgreSQL client library) lacks " + name;
    }
  };
  find(api.connectdbParams, "PQconnectdbParams");
  find(api.status, "PQstatus");
  find(api.errorMessage, "PQerrorMessage");
  find(api.finish, "PQfinish");
  find(api.execParams, "PQexecParams");
  find(api.exec, "PQexec");
  find(api.resultStatus, "PQresultStatus");
  find(api.resultErrorField, "PQresultErrorField");
  find(api.resultErrorMessage, "PQresultErrorMessage");
  find(api.clear, "PQclear");
  find(api.ntuples, "PQntuples");
  find(api.nfields, "PQnfields");
  find(api.fname, "PQfname");
  find(api.ftype, "PQftype");
  find(api.fmod, "PQfmod");
  find(api.getvalue, "PQgetvalue");
  find(api.getlength, "PQgetlength");
  find(api.getisnull, "PQgetisnull");
  find(api.cmdTuples, "PQcmdTuples");
  find(api.cmdStatus, "PQcmdStatus");
  find(api.transactionStatus, "PQtransactionStatus");
  find(api.setNoticeProcessor, "PQsetNoticeProcessor");
  find(api.sendQueryParams, "PQsendQueryParams");
  find(api.getResult, "PQgetResult");
  find(api.setSingleRowMode, "PQsetSingleRowMode");
  find(api.enterPipelineMode, "PQenterPipelineMode");
  find(api.exitPipelineMode, "PQexitPipelineMode");
  find(api.pipelineSync, "PQpipelineSync");
  find(api.socket, "PQsocket");
  find(api.getCancel, "PQgetCancel");
  find(api.cancel, "PQcancel");
  find(api.freeCancel, "PQfreeCancel");
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  // Map nodes do not move when other libraries are added, so this pointer remains valid.
  return &loaded->emplace(library, api).first->second;
}

}  // namespace qxvsqi
