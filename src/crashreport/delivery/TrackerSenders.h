#pragma once
// Filing a report in a web bug tracker by driving its own HTML forms, as a
// browser would: log in, look for an earlier bug of the same error, and
// file a new bug with the archive attached or raise the counter in the
// title of the existing one (unless that bug is closed).
//
// Three tracker kinds (web modes 4, 5 and 6) differ in their pages and
// fields; the page and field names are the trackers' own. Runs in the
// delivering thread; a connection failure that the connection raises
// (EHTTPConnectionError) goes to the caller.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "delivery/WebTools.h"

namespace crashreport {

// Result codes of a tracker sender.
enum : int {
  trOk = 0,           // filed or updated (or left alone at the counter limit)
  trClosed = 1,       // the matching bug is closed; nothing changed
  trUnknown = 2,
  trLogin = 3,
  trSelection = 4,    // project selection
  trSearch = 5,
  trInsert = 6,
  trModify = 7,
};

struct TTrackerInputs {
  std::string Version;         // the program's version text
  std::string ExceptionClass;  // "Unknown exception type" when none
  std::string ExceptionText;   // ends with a full stop
  std::string BugId;           // the exception identifier
  std::string BaseAddress;     // the tracker's address (ComposeURL)
  std::string ProxyAddress;
  std::string User, Password;
  std::string Project, Category, AssignTo;
  std::string AttachedFile;    // the archive, or empty
  // Custom "name=value" fields followed by exactly four entries:
  // "FogBugzTrialID=", "DL_OSType=", "DL_OSBuild=", "DL_ReproduceText=".
  std::vector<std::string> CustomFields;
};

// Makes the connection a sender drives (opened by its constructor).
using TConnectionFactory =
    std::function<std::unique_ptr<THTTPConnectionBase>(const std::string& address, const std::string& proxy)>;

class TTrackerSender {
public:
  virtual ~TTrackerSender() = default;
  virtual int Send(const TTrackerInputs& inputs, THTTPResponse& response) = 0;
  TConnectionFactory ConnectionClass;

protected:
  std::unique_ptr<THTTPConnectionBase> Connect(const TTrackerInputs& inputs);
};

// Web mode 4: pages ending in ".cgi".
class TCgiTrackerSender : public TTrackerSender {
public:
  int Send(const TTrackerInputs& inputs, THTTPResponse& response) override;
};
// Web mode 5: the single "default.asp" page.
class TAspTrackerSender : public TTrackerSender {
public:
  int Send(const TTrackerInputs& inputs, THTTPResponse& response) override;
};
// Web mode 6: pages ending in ".php".
class TPhpTrackerSender : public TTrackerSender {
public:
  int Send(const TTrackerInputs& inputs, THTTPResponse& response) override;
};

// The value of entry name in a "name=value" list (empty when none).
std::string ListValue(const std::vector<std::string>& list, const std::string& name);

// Creates the sender of web mode 4, 5 or 6, sends, and returns its code
// (trUnknown for another mode).
int SendWebTrackerReport(int webMode, const TConnectionFactory& connectionClass, const TTrackerInputs& inputs,
                         THTTPResponse& response);

}  // namespace crashreport
