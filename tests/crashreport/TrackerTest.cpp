// The tracker senders against stub sites on loopback that answer with
// canned pages of each tracker kind: a new bug, a second occurrence that
// raises the title's counter, a closed bug, a refused login and a counter
// at its limit.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "DeliveryTestSupport.h"
#include "HttpStub.h"
#include "TrackerSites.h"
#include "delivery/TrackerSenders.h"

using namespace crashreport;

namespace {

// A real connection that also writes down the kind of each notification. Kinds is not owned and
// not checked for null, so it must be set before the first request and outlive the connection.
class TRecordingConnection : public THTTPConnectionBase {
public:
  using THTTPConnectionBase::THTTPConnectionBase;
  void Notify(int kind, int) override { Kinds->push_back(kind); }
  std::vector<int>* Kinds = nullptr;
};

// What is left of a run once its stub is gone. Documents holds the page names in the order of the
// requests, and the code starts at -1 until the sender returns.
struct TRun {
  int Code = -1;
  size_t Requests = 0;
  std::vector<std::string> Documents;
  std::vector<int> Kinds;
};

// Starts a stub site, sends one report to it and returns what happened. The caller keeps the
// state, so the posted forms can be read after the stub has been destroyed.
TRun RunTracker(int mode, TTrackerState& state, const std::string& password, const std::string& archive,
                const std::string& assignTo = "jane") {
  // Any mode other than 4 and 5 gets the ".php" site; the tests use 6.
  auto site = mode == 4 ? CgiSite : mode == 5 ? AspSite : PhpSite;
  // The handler holds references to site and state. The stub is declared after both and so is
  // destroyed first, which keeps them valid for as long as it can answer.
  THttpStub stub([&](const THttpRequest& r) { return site(r, state); }, 16);
  TTrackerInputs inputs;
  inputs.Version = "1.0";
  inputs.ExceptionClass = "EAccessViolation";
  inputs.ExceptionText = "Access violation at address 0.";
  inputs.BugId = "1A2B";
  // The port is read from the running stub, so the stub must exist before the inputs are filled.
  inputs.BaseAddress = "http://127.0.0.1:" + std::to_string(stub.Server.Port) + "/tracker/";
  inputs.User = "jane";
  inputs.Password = password;
  inputs.Project = "Quillorane";
  inputs.Category = "General";
  inputs.AssignTo = assignTo;
  inputs.AttachedFile = archive;
  // Entries have the form name=value. The tests below expect "customer" to be posted under its own
  // name, but DL_OSType to arrive as the ".php" tracker's "os" field and DL_ReproduceText as its
  // steps, or as the end of the ".cgi" tracker's comment.
  inputs.CustomFields = {"customer=ACME", "FogBugzTrialID=", "DL_OSType=Debian", "DL_OSBuild=6.1", "DL_ReproduceText=Click twice."};
  TRun run;
  // Every connection the sender asks for reports into the same list, set before the connection is
  // handed over. The explicit base type makes the lambda's return type the one the factory has to
  // give.
  auto factory = [&run](const std::string& address, const std::string& proxy) {
    auto connection = std::make_unique<TRecordingConnection>(address, proxy);
    connection->Kinds = &run.Kinds;
    return std::unique_ptr<THTTPConnectionBase>(std::move(connection));
  };
  THTTPResponse response;
  run.Code = SendWebTrackerReport(mode, factory, inputs, response);
  run.Requests = stub.Requests.size();
  // The names are copied because the stub and its request list end with this function.
  for (const auto& r : stub.Requests) run.Documents.push_back(TargetDocument(r.Target));
  return run;
}

// Tells whether a page was requested at all, whatever the method, query or answer.
bool Sent(const TRun& run, const std::string& document) {
  return std::find(run.Documents.begin(), run.Documents.end(), document) != run.Documents.end();
}

}  // namespace

// One block for each tracker kind, each with a fresh state whose empty title makes the search find
// nothing. The values expected are the option numbers and tokens of the canned pages, so a change
// there must be made here as well.
TEST(Trackers, NewBugsAreFiledWithTheArchive) {
  deliverytest::TTempFolder folder;
  const std::string archive = folder.Path + "/BugReport.zip";
  deliverytest::WriteFile(archive, std::string("PK\x03\x04 archive bytes"));
  // Built from the inputs in RunTracker: version 1.0, counter 1 for the first occurrence, the
  // exception class and the bug id.
  const std::string title = "[v1.0 - 1]: EAccessViolation (1A2B)";
  {
    TTrackerState state;
    TRun run = RunTracker(6, state, Password, archive);
    EXPECT_EQ(run.Code, trOk);
    EXPECT_EQ(state.Created["summary"], title);
    EXPECT_EQ(state.Created["handler_id"], "5");
    EXPECT_EQ(state.Created["category_id"], "1");
    EXPECT_EQ(state.Created["severity"], "50");
    EXPECT_EQ(state.Created["bug_report_token"], "tok1");
    EXPECT_EQ(state.Created["os"], "Debian");
    EXPECT_EQ(state.Created["steps_to_reproduce"], "Click twice.");
    EXPECT_EQ(state.Created["customer"], "ACME");
    // The field was translated to "os" above and must not be posted a second time under its
    // internal name.
    EXPECT_EQ(state.Created.count("DL_OSType"), 0u);
    EXPECT_EQ(state.Created["file"], deliverytest::ReadFile(archive));
    EXPECT_EQ(run.Kinds.front(), 0);
    EXPECT_EQ(run.Kinds.back(), 9);
  }
  {
    TTrackerState state;
    TRun run = RunTracker(4, state, Password, archive, "");
    EXPECT_EQ(run.Code, trOk);
    EXPECT_EQ(state.Created["short_desc"], title);
    EXPECT_EQ(state.Created["version"], "1.0");
    EXPECT_EQ(state.Created["component"], "General");
    EXPECT_EQ(state.Created["assigned_to"], "jane");  // an empty assignee: the user
    // The exception text comes first, then a separator line, then the user's steps, all joined
    // with CR LF.
    EXPECT_EQ(state.Created["comment"], "Access violation at address 0.\r\n\r\n---\r\n\r\nClick twice.");
    // 13 is the number from the answer of post_bug.cgi, so the sender must read that page before
    // it can attach the file.
    EXPECT_EQ(state.Attached["bugid"], "13");
    EXPECT_EQ(state.Attached["data"], deliverytest::ReadFile(archive));
  }
  {
    TTrackerState state;
    TRun run = RunTracker(5, state, Password, archive);
    EXPECT_EQ(run.Code, trOk);
    EXPECT_EQ(state.Created["sTitle"], title);
    EXPECT_EQ(state.Created["ixProject"], "4");
    EXPECT_EQ(state.Created["ixArea"], "8");
    EXPECT_EQ(state.Created["ixPersonAssignedTo"], "2");
    EXPECT_EQ(state.Created["nFileCount"], "1");
    EXPECT_EQ(state.Created["File1"], deliverytest::ReadFile(archive));
    // The token stands only in a link of the "new" page, and it has to come back in the query of
    // the submission.
    EXPECT_NE(state.CreatedTarget.find("sActionToken=TOK9"), std::string::npos);
  }
  {
    // Without a file the ".asp" tracker still says how many: none.
    TTrackerState state;
    EXPECT_EQ(RunTracker(5, state, Password, "").Code, trOk);
    EXPECT_EQ(state.Created["nFileCount"], "0");
    EXPECT_EQ(state.Created.count("File1"), 0u);
  }
}

// Runs the same four situations against each tracker. An empty UpdatePage marks the ".asp"
// tracker, where every request goes to default.asp and the page name proves nothing.
TEST(Trackers, SecondOccurrencesClosedBugsLoginsAndTheCounterLimit) {
  struct TCase {
    int Mode;
    const char* TitleField;
    const char* UpdatePage;
  };
  for (const TCase& c : {TCase{6, "summary", "bug_update.php"}, TCase{4, "short_desc", "process_bug.cgi"},
                         TCase{5, "sTitle", ""}}) {
    SCOPED_TRACE(c.Mode);
    {
      TTrackerState state;
      state.Title = "[v1.0 - 1]: EAccessViolation (1A2B)";
      TRun run = RunTracker(c.Mode, state, Password, "");
      EXPECT_EQ(run.Code, trOk);
      // Only the counter may change, from 1 to 2; the rest of the title is posted back as the page
      // gave it.
      EXPECT_EQ(state.Updated[c.TitleField], "[v1.0 - 2]: EAccessViolation (1A2B)");
      EXPECT_TRUE(state.Created.empty());
    }
    {
      TTrackerState state;
      state.Title = "[v1.0 - 3]: EAccessViolation (1A2B)";
      state.Closed = true;
      TRun run = RunTracker(c.Mode, state, Password, "");
      EXPECT_EQ(run.Code, trClosed);
      // A closed bug is reported through the code alone, and its counter stays at 3.
      EXPECT_TRUE(state.Updated.empty());
    }
    {
      TTrackerState state;
      state.Title = "[v1.0 - 9999]: EAccessViolation (1A2B)";
      TRun run = RunTracker(c.Mode, state, Password, "");
      // The limit counts as success: the bug is known and open, but 9999 is not raised and no
      // update is posted.
      EXPECT_EQ(run.Code, trOk);
      EXPECT_TRUE(state.Updated.empty());
      if (*c.UpdatePage) {
        EXPECT_FALSE(Sent(run, c.UpdatePage));
      }
    }
    {
      TTrackerState state;
      TRun run = RunTracker(c.Mode, state, "wrong", "");
      EXPECT_EQ(run.Code, trLogin);
      EXPECT_LE(run.Requests, 2u);  // the login (and its redirect), nothing more
      EXPECT_TRUE(state.Created.empty());
    }
  }
}

// Exercises the counter without a sender: a page supplies the field "t", then the next request is
// prepared from it but not sent. That is why the stub has to answer just one request.
TEST(Trackers, TitleCounterRules) {
  struct TCase {
    std::string Title, Sent;
    bool Added;
  };
  // A counter of 7 becomes 8. At 9999 the call returns false and the field reads as empty. A title
  // without a numeric counter passes through unchanged and still counts as added.
  const std::vector<TCase> cases = {{"[v2 - 7]: E (1)", "[v2 - 8]: E (1)", true},
                                    {"[v2 - 9999]: E (1)", "", false},
                                    {"No counter here", "No counter here", true},
                                    {"[v2 - x]: E (1)", "[v2 - x]: E (1)", true}};
  for (const TCase& c : cases) {
    THttpStub stub([&](const THttpRequest&) { return Page("<input name=\"t\" value=\"" + c.Title + "\">"); }, 1);
    TRecordingConnection connection("http://127.0.0.1:" + std::to_string(stub.Server.Port) + "/", "");
    std::vector<int> kinds;
    connection.Kinds = &kinds;
    connection.Prepare("page.php", rmGet);
    THTTPResponse response;
    // The title is taken from this answer, so the checks below mean nothing if the request fails.
    ASSERT_TRUE(connection.Send(response, false));
    connection.Prepare("next.php", rmPostForm);
    EXPECT_EQ(connection.IncrementTitleField("t"), c.Added) << c.Title;
    EXPECT_EQ(connection.FieldValue("t"), c.Sent);
  }
}
