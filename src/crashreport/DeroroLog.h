#pragma once
// The crash reporter's component as a window carries it. While a report is
// being built the reporter raises OnAttachedFilesRequest, so the owner can
// name files that travel with the report.
#include <functional>

#include "Object.h"
#include "StringList.h"

class TDeroroLog : public TObject {
public:
  // Sender is this component; ExceptionRecord describes the failure being
  // reported (opaque here); handlers add file names to AttachedFiles.
  using TAttachedFilesRequest =
      std::function<void(TObject* sender, const void* exceptionRecord, TStringList& attachedFiles)>;
  TAttachedFilesRequest OnAttachedFilesRequest;

  // Asks the owner for the files to attach; returns them in request order.
  // Runs while a report is built, never inside a signal handler.
  void CollectAttachedFiles(const void* exceptionRecord, TStringList& attachedFiles);
};
