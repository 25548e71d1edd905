#pragma once
// The dialog host the handling pipeline calls: it fills the dialog data
// from one handling, runs the dialogs, the steps request and the
// screenshot in helper processes, and brings the user's choices back into
// the handling (dialog state, working options, the report's e-mail field).
#include <memory>
#include <string>

#include "PipelineServices.h"
#include "delivery/ReportDelivery.h"
#include "ui/CrashDialogData.h"

namespace crashreport {

class TSendProgressHelper;

class TPipelineDialogHost : public TDialogHost {
public:
  // program: the executable that serves as the helper (this program). It
  // also shows a handling that ends early in a box (SetEndNoticeHelper).
  explicit TPipelineDialogHost(std::string program);
  ~TPipelineDialogHost() override;
  TPipelineDialogHost(const TPipelineDialogHost&) = delete;
  TPipelineDialogHost& operator=(const TPipelineDialogHost&) = delete;
  void ShowDialog(TPipelineContext& context, bool firstCall) override;
  // The steps request follows the dialogs within the same helper run (when
  // they began with a detailed dialog); nothing is left to do here.
  void ShowReproduceRequest(TPipelineContext& context) override;
  void TakeScreenshot(TPipelineContext& context) override;
  void SaveScreenshot(TPipelineContext& context, const std::string& fileName) override;
  void ReleaseScreenshot() override;

  static TCrashDialogData DataOf(const TPipelineContext& context);
  // The options and the dialog state alone (what the send window needs).
  static TCrashDialogData OptionsOf(const TPipelineContext& context);
  static void TakeBack(const TCrashDialogData& data, TPipelineContext& context);

private:
  std::string Program;
  std::string Shot;  // this handling's picture, PNG bytes ("" when none)
};

// What delivery shows, from helper processes as the dialogs: the send
// window, driven through the returned view, and the final message box.
class TPipelineDeliveryDisplay : public TDeliveryDisplay {
public:
  explicit TPipelineDeliveryDisplay(std::string program);
  ~TPipelineDeliveryDisplay() override;
  TSendProgressView* ShowProgress(TPipelineContext& context, bool modal) override;
  void ShowMessage(const std::string& caption, const std::string& text, bool error) override;

private:
  std::string Program;
  std::unique_ptr<TSendProgressHelper> Progress;
};

}  // namespace crashreport
