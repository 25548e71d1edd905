#pragma once
// The dialog host the handling pipeline calls: it fills the dialog data
// from one handling, runs the dialogs, the steps request and the
// screenshot in helper processes, and brings the user's choices back into
// the handling (dialog state, working options, the report's e-mail field).
#include <string>

#include "PipelineServices.h"
#include "ui/CrashDialogData.h"

namespace crashreport {

class TPipelineDialogHost : public TDialogHost {
public:
  // program: the executable that serves as the helper (this program).
  explicit TPipelineDialogHost(std::string program);
  void ShowDialog(TPipelineContext& context, bool firstCall) override;
  // The steps request follows the dialogs within the same helper run (when
  // they began with a detailed dialog); nothing is left to do here.
  void ShowReproduceRequest(TPipelineContext& context) override;
  void TakeScreenshot(TPipelineContext& context) override;
  void SaveScreenshot(TPipelineContext& context, const std::string& fileName) override;
  void ReleaseScreenshot() override;

  static TCrashDialogData DataOf(const TPipelineContext& context);
  static void TakeBack(const TCrashDialogData& data, TPipelineContext& context);

private:
  std::string Program;
  std::string ShotFile;
};

}  // namespace crashreport
