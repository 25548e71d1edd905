#pragma once
// Delivering a report: the files that travel with it packed into
// BugReport.zip, sent by mail (mail program, SMTP server, or each
// recipient's mail exchanger) and then by web (HTTP(S) or FTP upload, or
// a bug tracker); the outcome shown; the archive kept on failure when
// asked; and the repeat rule that ends or restarts the program when errors
// come too often.
//
// Runs in the pipeline's handling thread with the handling lock held or,
// with SendFlags 0x80, in a sending thread of its own that takes the lock
// once the handling has ended. Channel failures are recorded (the
// reporter's last error) and reported by the error events; nothing but a
// failing event handler throws.
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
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
  // The send-progress dialog, shown; null when it cannot be shown (the
  // handling's options and dialog state decide, as for the dialogs). The
  // view stays the display's; it is not used after its Close.
  virtual TSendProgressView* ShowProgress(TPipelineContext& context, bool modal) = 0;
  // A message box without owner; error selects the error icon.
  virtual void ShowMessage(const std::string& caption, const std::string& text, bool error) = 0;
};
TDeliveryDisplay* DeliveryDisplay();
void SetDeliveryDisplay(TDeliveryDisplay* display);  // null: none
// Tells the user, in a message box of the display or, without one (a
// program without windows), on standard error.
void TellUser(const std::string& caption, const std::string& text, bool error);

// Archives kept in the log folder after failed deliveries.
constexpr size_t KeptArchiveCount = 10;
// Only archives whose names begin with this are ever pruned.
inline constexpr char KeptArchivePrefix[] = "BugReport";

class TReportDelivery : public TReportSender {
public:
  TReportDelivery();
  // Waits for the sending threads still running.
  ~TReportDelivery() override;
  TReportDelivery(const TReportDelivery&) = delete;
  TReportDelivery& operator=(const TReportDelivery&) = delete;
  // Delivers at once, or with SendFlags 0x80 (unless the handling runs in
  // the raising thread) starts a sending thread that owns a copy of all it
  // reads and then delivers, applies the repeat rule and ends or restarts
  // the program when that was requested.
  void SendReport(TPipelineContext& context) override;
  // Returns when every sending thread started so far has ended.
  void WaitForSending() override;
  void ApplyRepeatRule(TPipelineContext& context) override;
  // The whole delivery; true when every channel in use succeeded.
  bool Deliver(TPipelineContext& context);

  // What the trackers file: the program's version and the exception's
  // class name ("Unknown exception type" when empty), set by the pipeline.
  std::string Version;
  std::string ExceptionClassName;

  bool DeliveryOk = false;
  bool DeliveryRetry = false;
  bool TrackerMessageShown = false;
  std::vector<std::string> AttachmentList;
  std::vector<std::string> WebFieldList;
  // Where the archive was saved for the user when no mail program could
  // attach it (empty: not saved).
  std::string SavedArchive;
  // Why the last attempt of the mail and of the web channel failed, as
  // the failure box tells it (empty: it did not fail, or nobody knows).
  std::string MailFailure, WebFailure;
  TDeliveryProgress Progress;

private:
  struct TSendThread {
    std::thread Thread;
    std::atomic<bool> Ended{false};
  };
  void StartSendThread(TPipelineContext& context);
  std::mutex ThreadsLock;
  std::list<TSendThread> Threads;

  void PrepareAttachments(TPipelineContext& context, bool forMail);
  bool MailDelivery(TPipelineContext& context);
  bool WebDelivery(TPipelineContext& context);
  bool WebChannel(TPipelineContext& context);
  void ShowProgress(TPipelineContext& context);
  void UploadResult(const std::string& protocol, int errorCode, int result, const std::string& errorText);
  void TrackerDelivery(TPipelineContext& context);
  std::string LogTextToSend(const TPipelineContext& context) const;
};

// Moves archive into folder as name unless a file of that name is there,
// then deletes all but the last KeptArchiveCount "BugReport*.zip" files of
// the folder (names compared without letter case).
void KeepArchive(const std::string& archive, const std::string& folder, const std::string& name);

// What was requested for the handled exception: 0 nothing, 1 terminate,
// 2 restart. A request of a filter or the repeat rule names its action; the
// dialogs' terminate button and box carry out TerminateButtonAction.
uint8_t RequestedActionOf(const TPipelineContext& context);
// Ends the process, restarting it first for 2, when RequestedActionOf asks;
// a restart that cannot start is told as a failed send is.
void FinishRequestedAction(const TPipelineContext& context);

// The repeat rule alone: times are date-time numbers (days) as text.
bool RepeatLimitReached(const std::vector<std::string>& times, uint32_t count, int32_t minutes);

}  // namespace crashreport
