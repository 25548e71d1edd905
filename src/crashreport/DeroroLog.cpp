/*
 * Keeps the addresses of the live components, entered on construction and removed on destruction
 * under one mutex, and holds the single set of global handlers.
 */
#include "DeroroLog.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex& ListLock() {
  static std::mutex lock;
  return lock;
}

std::vector<TDeroroLog*>& List() {
  static std::vector<TDeroroLog*>* list = new std::vector<TDeroroLog*>();  // lives to the end
  return *list;
}

}  // namespace

TDeroroLog::TDeroroLog() {
  std::lock_guard<std::mutex> hold(ListLock());
  List().push_back(this);
}

TDeroroLog::~TDeroroLog() {
  std::lock_guard<std::mutex> hold(ListLock());
  auto& list = List();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TDeroroLog::CollectAttachedFiles(const void* exceptionRecord, TStringList& attachedFiles) {
  if (OnAttachedFilesRequest) OnAttachedFilesRequest(this, exceptionRecord, attachedFiles);
}

std::vector<TDeroroLog*> DeroroLogComponents() {
  // The lock ends with this call, so a handler fired from the copy can create or destroy
  // components without deadlock; the copy does not keep them alive.
  std::lock_guard<std::mutex> hold(ListLock());
  return List();
}

TDeroroLogGlobalHandlers& DeroroLogGlobalHandlers() {
  static TDeroroLogGlobalHandlers* handlers = new TDeroroLogGlobalHandlers();
  return *handlers;
}
