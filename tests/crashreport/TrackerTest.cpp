// The tracker senders against stub sites on loopback that answer with
// canned pages of each tracker kind: a new bug, a second occurrence that
// raises the title's counter, a closed bug, a refused login and a counter
// at its limit.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "DeliveryTestSupport.h"
#include "HttpStub.h"
#include "delivery/TrackerSenders.h"

using namespace crashreport;

namespace {

struct TTrackerState {
  std::string Title;         // the existing bug's title; empty: no bug yet
  bool Closed = false;
  std::map<std::string, std::string> Created, Updated, Attached;
  std::string CreatedTarget;
};

const char Password[] = "secret";

std::string Redirect(const std::string& to) { return Answer(302, "Found", "", "Location: " + to + "\r\n"); }
std::string Page(const std::string& body) { return Answer(200, "OK", "<html><body>" + body + "</body></html>"); }

// Web mode 6: ".php" pages.
std::string PhpSite(const THttpRequest& r, TTrackerState& s) {
  const std::string doc = TargetDocument(r.Target);
  auto f = FormFields(r);
  if (doc == "login.php") return Redirect(f["password"] == Password ? "login_select_proj_page.php" : "login_page.php");
  if (doc == "login_page.php") return Page("Your account may be disabled or the password is wrong.");
  if (doc == "login_select_proj_page.php")
    return Page("<select name=\"project_id\"><option value=\"3\">Other</option><option value=\"7\">Quillorane</option></select>");
  if (doc == "set_project.php") return Redirect(f["project_id"] == "7" ? "my_view_page.php" : "nowhere.php");
  if (doc == "my_view_page.php")
    return Page("<select name=\"project_id\"><option value=\"7\" selected=\"selected\">Quillorane</option></select>");
  if (doc == "view_all_set.php") return Redirect("view_all_bug_page.php");
  if (doc == "view_all_bug_page.php")
    return Page("<input type=\"submit\" name=\"reset_query_button\" value=\"Reset\">" +
                std::string(s.Title.empty() ? "" : "<a href=\"bug_update_page.php?bug_id=12\">0000012</a>"));
  if (doc == "bug_report_advanced_page.php")
    return Page("<form><input type=\"hidden\" name=\"m_id\" value=\"0\"><input type=\"hidden\" name=\"project_id\" value=\"7\">"
                "<input type=\"hidden\" name=\"bug_report_token\" value=\"tok1\">"
                "<select name=\"handler_id\"><option value=\"0\"></option><option value=\"5\">jane</option></select>"
                "<select name=\"category_id\"><option value=\"1\">General</option><option value=\"2\">Crashes</option></select>"
                "<select name=\"severity\"><option value=\"50\" selected=\"selected\">minor</option></select>"
                "<input name=\"file\" type=\"file\"></form>");
  if (doc == "bug_report.php") {
    s.Created = f;
    return Page("Operation successful. <a href=\"view.php?id=13\">View Submitted Issue</a>");
  }
  if (doc == "bug_update_page.php")
    return Page("<input type=\"hidden\" name=\"bug_update_token\" value=\"tok2\"><select name=\"severity\"></select>"
                "<input type=\"text\" name=\"summary\" value=\"" + s.Title + "\">"
                "<select name=\"status\"><option value=\"50\"" + (s.Closed ? "" : " selected") + ">assigned</option>"
                "<option value=\"80\"" + (s.Closed ? " selected" : "") + ">resolved</option></select>"
                "<textarea name=\"description\" rows=\"3\">First seen.</textarea>");
  if (doc == "bug_update.php") {
    s.Updated = f;
    return Page("<a href=\"view.php?id=12\">View</a>");
  }
  return Answer(404, "Not Found", "");
}

// Web mode 4: ".cgi" pages.
std::string CgiSite(const THttpRequest& r, TTrackerState& s) {
  const std::string doc = TargetDocument(r.Target);
  auto f = FormFields(r);
  if (doc == "enter_bug.cgi" && r.Method == "POST")
    return Page(f["Bugzilla_password"] == Password ? "<a href=\"relogin.cgi\">Log out</a>" : "Invalid login.");
  if (doc == "buglist.cgi")
    return Page("<a href=\"query.cgi?format=advanced\">Edit Search</a>" +
                std::string(s.Title.empty() ? "" : "<a href=\"show_bug.cgi?id=12\">12</a>"));
  if (doc == "enter_bug.cgi")
    return Page("<form action=\"post_bug.cgi\"><input type=\"hidden\" name=\"product\" value=\"Quillorane\">"
                "<select name=\"version\"><option value=\"0.9\">0.9</option><option value=\"1.0\">1.0</option></select>"
                "<select name=\"component\"><option value=\"General\" selected>General</option></select>"
                "<select name=\"op_sys\"><option value=\"Linux\" selected>Linux</option></select></form>");
  if (doc == "post_bug.cgi") {
    s.Created = f;
    return Page("<a href=\"show_bug.cgi?id=13\">Bug 13</a> has been added.<input type=\"hidden\" name=\"id\" value=\"13\">");
  }
  if (doc == "attachment.cgi") {
    s.Attached = f;
    return Page("<a href=\"attachment.cgi?id=5&amp;action=edit\">Attachment 5</a>");
  }
  if (doc == "show_bug.cgi")
    return Page("<input type=\"hidden\" name=\"form_name\" value=\"process_bug\"><input name=\"token\" value=\"t7\">"
                "<input name=\"id\" value=\"12\"><input name=\"short_desc\" value=\"" + s.Title + "\">" +
                (s.Closed ? "<input type=\"radio\" name=\"knob\" value=\"reopen\">" : ""));
  if (doc == "process_bug.cgi") {
    s.Updated = f;
    return Page("Changes submitted for <a href=\"show_bug.cgi?id=12\">bug 12</a>");
  }
  return Answer(404, "Not Found", "");
}

// Web mode 5: the single "default.asp".
std::string AspSite(const THttpRequest& r, TTrackerState& s) {
  if (TargetDocument(r.Target) != "default.asp") return Answer(404, "Not Found", "");
  auto f = FormFields(r);
  if (f["pre"] == "preLogon")
    return Page(f["sPassword"] == Password ? "<a href=\"default.asp?pre=preLogOff\">Log Off</a>" : "Incorrect password.");
  if (f["pre"] == "preSearch")
    return Page("<a href=\"default.asp?pg=pgList&searchFor=x\">again</a>" +
                std::string(s.Title.empty() ? "" : "<a href=\"default.asp?pg=pgEditBug&command=edit&ixBug=12\">12</a>"));
  if (r.Target.find("pre=preSubmitBug") != std::string::npos) {
    (s.Title.empty() ? s.Created : s.Updated) = f;
    s.CreatedTarget = r.Target;
    return Page("<a href=\"default.asp?command=resolve&ixBug=13\">Resolve</a>");
  }
  if (f["command"] == "new")
    return Page("<a href=\"default.asp?pg=pgX&sActionToken=TOK9\">x</a><input name=\"command\" value=\"new\">"
                "<select name=\"ixProject\"><option value=\"4\">Quillorane</option></select>"
                "<select name=\"ixArea\"><option value=\"8\">Quillorane: General</option></select>"
                "<select name=\"ixPersonAssignedTo\"><option value=\"2\">jane</option></select>");
  if (f["command"] == "edit")
    return Page("<a href=\"default.asp?pg=pgX&sActionToken=TOK9\">x</a><input type=\"submit\" name=\"OK\" value=\"OK\">"
                "<input name=\"sTitle\" value=\"" + s.Title + "\">" +
                (s.Closed ? "<a href=\"default.asp?pg=pgEditReleaseNotes\">notes</a>" : ""));
  return Answer(404, "Not Found", "");
}

class TRecordingConnection : public THTTPConnectionBase {
public:
  using THTTPConnectionBase::THTTPConnectionBase;
  void Notify(int kind, int) override { Kinds->push_back(kind); }
  std::vector<int>* Kinds = nullptr;
};

struct TRun {
  int Code = -1;
  size_t Requests = 0;
  std::vector<std::string> Documents;
  std::vector<int> Kinds;
};

TRun RunTracker(int mode, TTrackerState& state, const std::string& password, const std::string& archive,
                const std::string& assignTo = "jane") {
  auto site = mode == 4 ? CgiSite : mode == 5 ? AspSite : PhpSite;
  THttpStub stub([&](const THttpRequest& r) { return site(r, state); }, 16);
  TTrackerInputs inputs;
  inputs.Version = "1.0";
  inputs.ExceptionClass = "EAccessViolation";
  inputs.ExceptionText = "Access violation at address 0.";
  inputs.BugId = "1A2B";
  inputs.BaseAddress = "http://127.0.0.1:" + std::to_string(stub.Server.Port) + "/tracker/";
  inputs.User = "jane";
  inputs.Password = password;
  inputs.Project = "Quillorane";
  inputs.Category = "General";
  inputs.AssignTo = assignTo;
  inputs.AttachedFile = archive;
  inputs.CustomFields = {"customer=ACME", "FogBugzTrialID=", "DL_OSType=Debian", "DL_OSBuild=6.1", "DL_ReproduceText=Click twice."};
  TRun run;
  auto factory = [&run](const std::string& address, const std::string& proxy) {
    auto connection = std::make_unique<TRecordingConnection>(address, proxy);
    connection->Kinds = &run.Kinds;
    return std::unique_ptr<THTTPConnectionBase>(std::move(connection));
  };
  THTTPResponse response;
  run.Code = SendWebTrackerReport(mode, factory, inputs, response);
  run.Requests = stub.Requests.size();
  for (const auto& r : stub.Requests) run.Documents.push_back(TargetDocument(r.Target));
  return run;
}

bool Sent(const TRun& run, const std::string& document) {
  return std::find(run.Documents.begin(), run.Documents.end(), document) != run.Documents.end();
}

}  // namespace

TEST(Trackers, NewBugsAreFiledWithTheArchive) {
  deliverytest::TTempFolder folder;
  const std::string archive = folder.Path + "/BugReport.zip";
  deliverytest::WriteFile(archive, std::string("PK\x03\x04 archive bytes"));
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
    EXPECT_EQ(state.Created["comment"], "Access violation at address 0.\r\n\r\n---\r\n\r\nClick twice.");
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
      EXPECT_EQ(state.Updated[c.TitleField], "[v1.0 - 2]: EAccessViolation (1A2B)");
      EXPECT_TRUE(state.Created.empty());
    }
    {
      TTrackerState state;
      state.Title = "[v1.0 - 3]: EAccessViolation (1A2B)";
      state.Closed = true;
      TRun run = RunTracker(c.Mode, state, Password, "");
      EXPECT_EQ(run.Code, trClosed);
      EXPECT_TRUE(state.Updated.empty());
    }
    {
      TTrackerState state;
      state.Title = "[v1.0 - 9999]: EAccessViolation (1A2B)";
      TRun run = RunTracker(c.Mode, state, Password, "");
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

TEST(Trackers, TitleCounterRules) {
  struct TCase {
    std::string Title, Sent;
    bool Added;
  };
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
    ASSERT_TRUE(connection.Send(response, false));
    connection.Prepare("next.php", rmPostForm);
    EXPECT_EQ(connection.IncrementTitleField("t"), c.Added) << c.Title;
    EXPECT_EQ(connection.FieldValue("t"), c.Sent);
  }
}
