#pragma once
// Delivering a report: the files that travel with it packed into
// BugReport.zip, sent by mail (mail program, SMTP server, or each
// recipient's mail exchanger) and then by web (HTTP(S) or FTP upload, or
// a bug tracker); the outcome shown; the archive kept on failure when
// asked; and the repeat rule that ends or restarts the program when errors
// come too often.
//
// Runs in the pipeline's handling thread with the handling lock held.
// Channel failures are recorded (the reporter's last error) and reported
// by the error events; nothing but a failing event handler throws.
#include <cstdint>
#include <string>
#include <vector>

#include "PipelineServices.h"
#include "delivery/SendProgress.h"

namespace crashreport {

class TDeroroModuleOptions;

// What delivery shows: the send-progress dialog and the final message box.
// The window side installs one; without it nothing is shown.
class TDeliveryDisplay {
public:
  virtual ~TDeliveryDisplay() = default;
  // The send-progress dialog, shown; null when it cannot be shown.
  virtual TSendProgressView* ShowProgress(bool modal) = 0;
  // A message box without owner; error selects the error icon.
  virtual void ShowMessage(const std::string& caption, const std::string& text, bool error) = 0;
};
TDeliveryDisplay* DeliveryDisplay();
void SetDeliveryDisplay(TDeliveryDisplay* display);  // null: none

// Archives kept in the log folder after failed deliveries.
constexpr size_t KeptArchiveCount = 10;
// Only archives whose names begin with this are ever pruned.
inline constexpr char KeptArchivePrefix[] = "BugReport";

class TReportDelivery : public TReportSender {
public:
  TReportDelivery();
  // Delivers at once (also with SendFlags 0x80: see the notes in the .cpp).
  void SendReport(TPipelineContext& context) override;
  void ApplyRepeatRule(TPipelineContext& context) override;
  // The whole delivery; true when every channel in use succeeded.
  bool Deliver(TPipelineContext& context);

  // The page a web program last wrote (kept with the report when asked).
  std::string LastHtmlPage;
  // What the trackers file: the program's version and the exception's
  // class name ("Unknown exception type" when empty), set by the pipeline.
  std::string Version;
  std::string ExceptionClassName;

  bool DeliveryOk = false;
  bool DeliveryRetry = false;
  bool TrackerMessageShown = false;
  std::vector<std::string> AttachmentList;
  std::vector<std::string> WebFieldList;
  TDeliveryProgress Progress;

private:
  void PrepareAttachments(TPipelineContext& context, bool forMail);
  bool MailDelivery(TPipelineContext& context);
  bool WebDelivery(TPipelineContext& context);
  bool WebChannel(TPipelineContext& context);
  void ShowProgress(const TDeroroModuleOptions& options);
  void UploadResult(const std::string& protocol, int errorCode, int result, const std::string& errorText);
  void TrackerDelivery(TPipelineContext& context);
  std::string LogTextToSend(const TPipelineContext& context) const;
};

// Moves archive into folder as name unless a file of that name is there,
// then deletes all but the last KeptArchiveCount "BugReport*.zip" files of
// the folder (names compared without letter case).
void KeepArchive(const std::string& archive, const std::string& folder, const std::string& name);

// The repeat rule alone: times are date-time numbers (days) as text.
bool RepeatLimitReached(const std::vector<std::string>& times, uint32_t count, int32_t minutes);

}  // namespace crashreport
