#pragma once
// The crash reporter's component as a window carries it, with its nine
// events. Every live component is on the component list; the pipeline
// fires an event to the components from the last made to the first, then
// to the global handler of that event. Events run in the thread that raised
// the exception. The record is a crashreport::TDeroroExceptionRecord,
// passed by address (read-only; a copy for the action and error events).
#include <functional>
#include <string>
#include <vector>

#include "Object.h"
#include "StringList.h"

class TDeroroLog : public TObject {
public:
  TDeroroLog();
  ~TDeroroLog() override;
  TDeroroLog(const TDeroroLog&) = delete;
  TDeroroLog& operator=(const TDeroroLog&) = delete;

  using TExceptionNotify = std::function<void(TObject* sender, const void* exceptionRecord, bool& handled)>;
  using TExceptionActionNotify =
      std::function<void(TObject* sender, const void* exceptionRecord, int deroroAction, bool& execute)>;
  using TExceptionErrorNotify =
      std::function<void(TObject* sender, const void* exceptionRecord, int deroroAction, bool& retry)>;
  using TPasswordRequestNotify = std::function<void(TObject* sender, const void* exceptionRecord, std::string& password)>;
  using TStringsRequestNotify = std::function<void(TObject* sender, const void* exceptionRecord, TStringList& strings)>;
  using TCustomButtonClickNotify =
      std::function<void(TObject* sender, const void* exceptionRecord, bool& closeDialog)>;
  using TAttachedFilesRequest = TStringsRequestNotify;

  TExceptionNotify OnExceptionNotify;
  TExceptionNotify OnHandledExceptionNotify;
  TExceptionActionNotify OnExceptionActionNotify;
  TExceptionErrorNotify OnExceptionErrorNotify;
  TPasswordRequestNotify OnPasswordRequest;
  TStringsRequestNotify OnCustomDataRequest;
  TStringsRequestNotify OnAttachedFilesRequest;
  TStringsRequestNotify OnCustomWebFieldsRequest;
  TCustomButtonClickNotify OnCustomButtonClickNotify;

  // Asks this component alone for the files to attach.
  void CollectAttachedFiles(const void* exceptionRecord, TStringList& attachedFiles);
};

// The live components, oldest first (a copy, taken under the list's lock).
std::vector<TDeroroLog*> DeroroLogComponents();
// The global handlers, fired after every component.
struct TDeroroLogGlobalHandlers {
  TDeroroLog::TExceptionNotify ExceptionNotify, HandledExceptionNotify;
  TDeroroLog::TExceptionActionNotify ExceptionActionNotify;
  TDeroroLog::TExceptionErrorNotify ExceptionErrorNotify;
  TDeroroLog::TPasswordRequestNotify PasswordRequest;
  TDeroroLog::TStringsRequestNotify CustomDataRequest, AttachedFilesRequest, CustomWebFieldsRequest;
  TDeroroLog::TCustomButtonClickNotify CustomButtonClickNotify;
};
TDeroroLogGlobalHandlers& DeroroLogGlobalHandlers();
