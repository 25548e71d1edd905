#include "DeroroLog.h"

void TDeroroLog::CollectAttachedFiles(const void* exceptionRecord, TStringList& attachedFiles) {
  if (OnAttachedFilesRequest) OnAttachedFilesRequest(this, exceptionRecord, attachedFiles);
}
