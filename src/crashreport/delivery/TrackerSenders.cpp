/*
 * Files a crash report in a web bug tracker by filling in its pages as a browser would.
 * SendWebTrackerReport picks the sender for the configured mode, and the sender then works over
 * one connection: it logs in, searches for the bug identifier, and either files a new bug or
 * raises the title of the one found. The page received last is the shared state: links, tokens and
 * field values are read from it, so they must be taken before the next Send. The result code names
 * the step that failed, or tells that the bug is closed.
 */
#include "delivery/TrackerSenders.h"

#include <initializer_list>

namespace crashreport {

namespace {

// Answer patterns of the pages.
constexpr char M1[] = "name=\"project_id\"";
constexpr char M2[] = "bug_report_page.php\">";
// The page after the login is tested with this to decide whether a project has to be selected at
// all.
constexpr char M3[] = "<select name=\"project_id\"";
constexpr char M4[] = "name=\"reset_query_button\"";
constexpr char M5[] = "name=\"source_query_id\"";
constexpr char M6[] = "name=\"file\" type=\"file\"";
constexpr char M7[] = "href=\"view.php?id=";
constexpr char M8[] = "name=\"severity\"";
// Must be in the search result before the missing of a bug link may count as "not reported yet".
constexpr char B1[] = "href=\"query.cgi?";
constexpr char B2[] = "action=\"post_bug.cgi\"";
constexpr char B3[] = "<option value=\"";
constexpr char B3e[] = "\">";
constexpr char B4[] = "components[0] = \"";
constexpr char B5[] = "name=\"form_name\"";
constexpr char B6[] = "type=\"hidden\" id=\"component\"";
constexpr char B7[] = "select id=\"component\" name=\"component\"";
constexpr char B8[] = "<label for=\"component\" accesskey=\"";
constexpr char B9[] = "value=\"reopen\"";
constexpr char B10[] = "value=\"reopened\"";
// This and the two patterns before it each mark the bug as closed.
constexpr char B11[] = "static_bug_status\">RESOLVED";
constexpr char F1[] = "name=\"OK\"";

// Opens the connection and closes it again when the sender is done.
class TOpenConnection {
public:
  // If Open throws, the destructor does not run and Close is not called; the unique_ptr still
  // frees the connection.
  explicit TOpenConnection(std::unique_ptr<THTTPConnectionBase> connection) : C(std::move(connection)) { C->Open(); }
  // Runs on each early return of a sender. Exceptions are swallowed because one that leaves a
  // destructor ends the program, and the sender's result should stand whatever Close does.
  ~TOpenConnection() {
    try {
      C->Close();
    } catch (...) {
    }
  }
  THTTPConnectionBase& operator*() { return *C; }
  THTTPConnectionBase* operator->() { return C.get(); }

private:
  std::unique_ptr<THTTPConnectionBase> C;
};

// Judges the page received last by a text alone, naming no page. It sends nothing, so it can be
// asked repeatedly.
bool Contains(const THTTPConnectionBase& connection, const std::string& text) {
  return connection.ResponseMatches("", text, "");
}

// Sends and judges the answer by its page and a text it must hold.
bool Expect(THTTPConnectionBase& connection, THTTPResponse& response, const std::string& document,
            const std::string& text, bool progress = false) {
  // The answer is looked at after a successful Send; otherwise the test could be judging an older
  // page.
  return connection.Send(response, progress) && connection.ResponseMatches(document, text, "");
}

// The results of the copies are ignored: an input that the page does not have does not stop the
// report.
void CopyInputs(THTTPConnectionBase& c, std::initializer_list<const char*> names) {
  for (const char* name : names) c.CopyInput(name);
}
void CopySelecteds(THTTPConnectionBase& c, std::initializer_list<const char*> names) {
  for (const char* name : names) c.CopySelected(name);
}

// Version 2.1, class EError and identifier 1A2B give "[v2.1 - 1]: EError (1A2B)". The senders
// search for the end of this text, so a change here has to be made in their search strings too, or
// known bugs would be filed again.
std::string Title(const TTrackerInputs& inputs) {
  return "[v" + inputs.Version + " - 1]: " + inputs.ExceptionClass + " (" + inputs.BugId + ")";
}

}  // namespace

// The "=" is part of the comparison, so "DL_OS" does not match "DL_OSType=Linux", while
// "DL_OSType" gives "Linux". The first match wins. A missing entry and an empty value both give
// "".
std::string ListValue(const std::vector<std::string>& list, const std::string& name) {
  for (const std::string& entry : list)
    if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
  return {};
}

std::unique_ptr<THTTPConnectionBase> TTrackerSender::Connect(const TTrackerInputs& inputs) {
  return ConnectionClass(inputs.BaseAddress, inputs.ProxyAddress);
}

// Logs in, selects the project if needed and searches; then it files a new bug or changes the one
// found. Each step first checks that the expected page came, and returns its own code if not.
int TPhpTrackerSender::Send(const TTrackerInputs& inputs, THTTPResponse& response) {
  TOpenConnection c(Connect(inputs));
  const std::string reproduce = ListValue(inputs.CustomFields, "DL_ReproduceText");
  // Equal to the end of what Title builds, so that a bug filed here earlier is found.
  const std::string search = inputs.ExceptionClass + " (" + inputs.BugId + ")";

  c->Notify(2, 0);
  c->Prepare("login.php", rmPostForm);
  c->AddField("return", "login_select_proj_page.php");
  c->AddField("username", inputs.User);
  c->AddField("password", inputs.Password);
  // The login may lead to the project choice or straight to the main view; either counts as
  // success.
  if (!c->Send(response, false) ||
      !(c->ResponseMatches("login_select_proj_page.php", M1, "") || c->ResponseMatches("my_view_page.php", M2, "")))
    return trLogin;

  c->Notify(3, 0);
  if (!c->ResponseMatches("my_view_page.php", "", M3)) {
    c->Prepare("set_project.php", rmPostForm);
    c->CopyOption("project_id", inputs.Project);
    const bool sent = c->Send(response, false);
    // The character before the name belongs to the match: for "Tools" an option text "Sub Tools"
    // passes, but "MyTools" does not.
    const bool selected = c->ResponseMatches("my_view_page.php", ">" + inputs.Project + "</option>", "") ||
                          c->ResponseMatches("my_view_page.php", " " + inputs.Project + "</option>", "") ||
                          c->ResponseMatches("my_view_page.php", "", M3);
    // Both are required: the page test alone could be satisfied without this request having gone
    // through.
    if (!sent || !selected) return trSelection;
  }

  c->Notify(4, 0);
  c->Prepare("view_all_set.php?f=3", rmPostForm);
  c->AddField("type", "1");
  c->AddField("page_number", "1");
  c->AddField("view_type", "simple");
  c->AddField("search", search);
  // The result page has to be recognised before its links are judged. Otherwise an error page
  // without bug links would look like an unknown bug and lead to a duplicate.
  if (!c->Send(response, false) ||
      !(c->ResponseMatches("view_all_bug_page.php", M4, "") || c->ResponseMatches("view_all_bug_page.php", M5, "")))
    return trSearch;

  // Either form of the edit link means that the bug is known; without both, a new one is filed.
  if (!Contains(*c, "bug_update_page.php?bug_id=") && !Contains(*c, "bug_update_advanced_page.php?bug_id=")) {
    // The form is fetched first, because the fields copied below, such as bug_report_token, come
    // from that page.
    c->Prepare("bug_report_advanced_page.php", rmGet);
    if (!Expect(*c, response, "bug_report_advanced_page.php", M6)) return trInsert;
    c->Prepare("bug_report.php", rmPostMultipart);
    CopyInputs(*c, {"m_id", "project_id"});
    // Options are chosen by the configured names, since the form itself works with its own values
    // for them.
    c->CopyOption("handler_id", inputs.AssignTo);
    c->CopyOption("category", inputs.Category);
    c->AddField("reproducibility", "10");
    CopySelecteds(*c, {"severity", "priority"});
    c->CopyInput("platform");
    c->AddField("os", ListValue(inputs.CustomFields, "DL_OSType"));
    c->AddField("os_build", ListValue(inputs.CustomFields, "DL_OSBuild"));
    c->AddField("build", inputs.Version);
    c->AddField("summary", Title(inputs));
    c->AddField("description", inputs.ExceptionText);
    c->AddField("steps_to_reproduce", reproduce);
    c->AddField("additional_info", "");
    c->AddField("view_state", "10");
    CopyInputs(*c, {"report_stay", "bug_report_token"});
    c->CopyOption("category_id", inputs.Category);
    // The whole list goes in, including the entries that were read by name above.
    c->AddFields(inputs.CustomFields);
    if (!inputs.AttachedFile.empty()) c->AddFile("file", inputs.AttachedFile);
    // A link to a bug in the answer is the proof that it was filed. This request carries the
    // attachment, so it is the one sent with progress.
    return Expect(*c, response, "bug_report.php", M7, true) ? trOk : trInsert;
  }

  c->Notify(5, 0);
  // Taken now, because the next Send replaces the result page. The second link form is tried when
  // the first is not there.
  std::string bug = TextAfter(c->Response->Content, "bug_update_page.php?bug_id=", 1);
  if (bug.empty()) bug = TextAfter(c->Response->Content, "bug_update_advanced_page.php?bug_id=", 1);
  c->Prepare("bug_update_page.php", rmGet);
  c->AddField("bug_id", bug);
  if (!Expect(*c, response, "bug_update_page.php", M8)) return trModify;
  c->Prepare("bug_update.php", rmPostForm);
  // When the title cannot be raised, nothing is posted and the report still counts as delivered.
  if (!c->IncrementTitleField("summary")) return trOk;
  const std::string status = SelectedValue(c->Response->Content, "status");
  // The bug stays untouched: no change has been posted up to here.
  if (status == "80" || status == "90") return trClosed;
  c->AddField("bug_id", bug);
  c->CopyInput("update_mode");
  // The values the page shows are sent back, so that saving the form does not alter them.
  CopySelecteds(*c, {"category", "severity", "reproducibility", "reporter_id", "view_state", "handler_id", "priority"});
  c->CopySelectedNonEmpty("resolution");
  for (const char* name : {"description", "additional_information", "bugnote_text"}) c->CopyTextArea(name);
  c->AddField("build", inputs.Version);
  c->CopyInput("bug_update_token");
  c->CopySelected("category_id");
  c->AddFields(inputs.CustomFields);
  if (!c->Send(response, true)) return trModify;
  // Saving may end on either of two pages; a bug link is required on both.
  return c->ResponseMatches("bug_update.php", M7, "") || c->ResponseMatches("view.php", M7, "") ? trOk : trModify;
}

namespace {

// "version": the program's version when the form offers it, else the
// selected one.
void AddVersion(THTTPConnectionBase& c, const std::string& version) {
  // The closing quote and bracket are part of the search, so version 2.1 is not taken for an
  // offered 2.1.3.
  if (c.Response->Content.find(std::string(B3) + version + B3e) != std::string::npos) c.AddField("version", version);
  else c.CopySelected("version");
}

}  // namespace

// Searches right after the login, naming project and category in the query, and opens the entry
// form only for an unknown bug. That is why step 4 is announced before step 3 here.
int TCgiTrackerSender::Send(const TTrackerInputs& inputs, THTTPResponse& response) {
  TOpenConnection c(Connect(inputs));
  const std::string reproduce = ListValue(inputs.CustomFields, "DL_ReproduceText");
  // Just the identifier in its brackets, without the exception class; Title puts the same text at
  // the end of the summary.
  const std::string search = " (" + inputs.BugId + ")";

  c->Notify(2, 0);
  c->Prepare("enter_bug.cgi", rmPostForm);
  c->AddField("project", inputs.Project);
  c->AddField("Bugzilla_login", inputs.User);
  c->AddField("Bugzilla_password", inputs.Password);
  // Either link shows that the session is logged in.
  if (!c->Send(response, false) || !(c->ResponseMatches("enter_bug.cgi", "relogin.cgi", "") ||
                                     c->ResponseMatches("enter_bug.cgi", "index.cgi?logout=1", "")))
    return trLogin;

  c->Notify(4, 0);
  c->Prepare("buglist.cgi", rmGet);
  c->AddField("query_format", "specific");
  c->AddField("order", "relevance desc");
  // Bugs in every state are searched, so a closed one is found and answered with trClosed instead
  // of being filed again.
  c->AddField("bug_status", "__all__");
  c->AddField("product", inputs.Project);
  c->AddField("component", inputs.Category);
  c->AddField("content", search);
  if (!Expect(*c, response, "buglist.cgi", B1)) return trSearch;

  if (!Contains(*c, "show_bug.cgi?id=")) {
    c->Notify(3, 0);
    c->Prepare("enter_bug.cgi", rmGet);
    c->AddField("product", inputs.Project);
    c->AddField("component", inputs.Category);
    if (!Expect(*c, response, "enter_bug.cgi", B2)) return trSelection;
    c->Prepare("post_bug.cgi", rmPostForm);
    CopyInputs(*c, {"product", "component"});
    AddVersion(*c, inputs.Version);
    c->CopySelected("component");
    // With no component selected in the form, the first one is taken from the page's script, where
    // it stands in quotes behind "components[0] =". If that is missing too, the field is left out.
    if (c->FieldValue("component").empty()) {
      size_t position = 0;
      const std::string component = FindElement(c->Response->Content, B4, {"\""}, position);
      if (!component.empty()) c->AddField("component", component);
    }
    CopySelecteds(*c, {"rep_platform", "op_sys", "priority", "bug_severity", "target_milestone"});
    c->CopyInput("bug_status");
    // Without a configured assignee the bug goes to the account that files it.
    c->AddField("assigned_to", inputs.AssignTo.empty() ? inputs.User : inputs.AssignTo);
    CopyInputs(*c, {"qa_contact", "cc", "estimated_time", "deadline", "bug_file_loc"});
    c->AddField("short_desc", Title(inputs));
    c->AddField("comment", JoinTexts(inputs.ExceptionText, reproduce));
    CopyInputs(*c, {"keywords", "dependson", "blocked"});
    c->AddField("form_name", "enter_bug");
    // The status may be an input, tried further up, or a list, tried here.
    c->CopySelected("bug_status");
    c->AddFields(inputs.CustomFields);
    if (!Expect(*c, response, "post_bug.cgi", "show_bug.cgi?id=")) return trInsert;
    // The bug exists now. Its number is read from the answer before the next request, and ties the
    // attachment to it.
    const std::string bugId = InputValue(c->Response->Content, "id");
    c->Prepare("attachment.cgi", rmPostMultipart);
    c->AddField("bugid", bugId);
    c->AddField("action", "insert");
    c->AddField("description", "FILE");
    c->AddField("contenttypemethod", "list");
    c->AddField("contenttypeselection", "application/octet-stream");
    c->AddField("contenttypeentry", "");
    for (const char* flag : {"flag_type-1", "flag_type-2", "flag_type-3", "flag_type-4"}) c->AddField(flag, "X");
    c->AddField("comment", "");
    if (!inputs.AttachedFile.empty()) c->AddFile("data", inputs.AttachedFile);
    return Expect(*c, response, "attachment.cgi", "attachment.cgi", true) ? trOk : trInsert;
  }

  c->Notify(5, 0);
  const std::string bug = TextAfter(c->Response->Content, "show_bug.cgi?id=", 1);
  c->Prepare("show_bug.cgi", rmGet);
  c->AddField("id", bug);
  if (!c->Send(response, false)) return trModify;
  // The edit page is accepted by any one of five signs, since its layout differs between
  // installations.
  if (!(c->ResponseMatches("show_bug.cgi", B5, "") || Contains(*c, B6) || Contains(*c, B7) || Contains(*c, B8) ||
        Contains(*c, "show_bug.cgi?id=")))
    return trModify;
  c->Prepare("process_bug.cgi", rmPostForm);
  // Asked before the closed marks, so trOk wins when the title cannot be raised on a closed bug.
  if (!c->IncrementTitleField("short_desc")) return trOk;
  if (Contains(*c, B9) || Contains(*c, B10) || Contains(*c, B11)) return trClosed;
  // These describe the bug as the page just fetched shows it, so they have to come from this page
  // and not from an earlier one.
  CopyInputs(*c, {"delta_ts", "longdesclength", "id", "token", "alias"});
  // The field is sent even when the page has no such input, then with an empty value.
  if (!c->CopyInput("bug_file_loc")) c->AddField("bug_file_loc", "");
  CopySelecteds(*c, {"product", "component", "rep_platform", "op_sys"});
  AddVersion(*c, inputs.Version);
  CopySelecteds(*c, {"priority", "bug_severity", "target_milestone"});
  CopyInputs(*c, {"newcc", "cc", "qa_contact", "bug_file_loc", "status_whiteboard", "keywords"});
  c->AddField("flag_type-6", "X");
  CopyInputs(*c, {"requestee_type-6", "dependson", "blocked"});
  c->CopyTextArea("comment");
  c->AddField("knob", "none");
  c->CopySelectedNonEmpty("resolution");
  CopyInputs(*c, {"dup_id", "assigned_to", "form_name"});
  c->AddFields(inputs.CustomFields);
  return Expect(*c, response, "process_bug.cgi", "show_bug.cgi?id=", true) ? trOk : trModify;
}

// Every request goes to default.asp, and fields such as "pre", "pg" and "command" select the
// action. The page name therefore says little about success, and most steps also look for a text
// in the answer.
int TAspTrackerSender::Send(const TTrackerInputs& inputs, THTTPResponse& response) {
  TOpenConnection c(Connect(inputs));
  const std::string reproduce = ListValue(inputs.CustomFields, "DL_ReproduceText");
  const std::string search = inputs.ExceptionClass + " (" + inputs.BugId + ")";
  const std::string trial = ListValue(inputs.CustomFields, "FogBugzTrialID");

  c->Notify(2, 0);
  c->Prepare("default.asp", rmPostForm);
  c->AddField("pre", "preLogon");
  c->AddField("dest", "");
  c->AddField("sPerson", inputs.User);
  c->AddField("sPassword", inputs.Password);
  c->AddField("fRememberPassword", "0");
  // The trial identifier comes from the custom fields and is left out when there is none.
  if (!trial.empty()) c->AddField("ID", trial);
  // A link for logging off is offered once the login has worked.
  if (!Expect(*c, response, "default.asp", "pre=preLogOff")) return trLogin;

  c->Notify(4, 0);
  c->Prepare("default.asp", rmGet);
  c->AddField("pre", "preSearch");
  c->AddField("pg", "pgList");
  c->AddField("pgBack", "pgSearch");
  c->AddField("search", "1");
  // Closed bugs are included, so that one is found and reported as trClosed rather than filed a
  // second time.
  c->AddField("bAlsoSearchClosedBugs", "ON");
  c->AddField("searchFor", search);
  if (!Expect(*c, response, "default.asp", "searchFor=")) return trSearch;

  // Reads the page received last, so it has to be called between fetching the form and sending it.
  // A token "a1" gives an address ending in "&sActionToken=a1"; without a token that part is left
  // out.
  auto submitAddress = [&] {
    size_t position = 0;
    const std::string token = FindElement(c->Response->Content, "sActionToken=", {"\""}, position);
    return token.empty() ? std::string("default.asp?pre=preSubmitBug")
                         : "default.asp?pre=preSubmitBug&sActionToken=" + token;
  };

  // The page is searched as raw HTML, which is why the ampersand stands in its escaped form.
  if (!Contains(*c, "default.asp?pg=pgeditbug") && !Contains(*c, "default.asp?pgx=EV&amp;ixBug=")) {
    c->Notify(3, 0);
    c->Prepare("default.asp", rmGet);
    c->AddField("command", "new");
    c->AddField("pg", "pgEditBug");
    if (!c->Send(response, false) || !c->ResponseMatches("default.asp", "", "")) return trInsert;
    c->Prepare(submitAddress(), rmPostMultipart);
    CopyInputs(*c, {"command", "dtTimeStamp", "ixBug", "ixBugEventLatest", "ixPersonLastOwner", "ixDiscussTopic",
                    "ixScreenshot", "sOriginalTitle"});
    c->AddField("sTitle", Title(inputs));
    c->AddField("sEvent", JoinTexts(inputs.ExceptionText, reproduce));
    c->CopyOption("ixProject", inputs.Project);
    // Areas are listed with their project in front: project "Tools" and category "Editor" look for
    // "Tools: Editor".
    c->CopyOption("ixArea", inputs.Project + ": " + inputs.Category);
    // Without a configured assignee the person preselected in the form is kept.
    if (!inputs.AssignTo.empty()) c->CopyOption("ixPersonAssignedTo", inputs.AssignTo);
    else c->CopySelected("ixPersonAssignedTo");
    CopySelecteds(*c, {"ixCategory", "ixFixFor"});
    c->AddField("ixPriority", "1");
    CopyInputs(*c, {"sDueDate", "sDueTime"});
    c->AddField("hrsCurrEstNew", "");
    CopyInputs(*c, {"hrsElapsedNew", "omitAtt", "fIEFileBrowse"});
    c->AddField("sVersion", inputs.Version);
    CopyInputs(*c, {"sComputer", "dblTimeStamp"});
    c->AddFields(inputs.CustomFields);
    if (!inputs.AttachedFile.empty()) {
      // The count has to agree with the files added: 1 together with File1, else 0.
      c->AddField("nFileCount", "1");
      c->AddFile("File1", inputs.AttachedFile);
    } else {
      c->AddField("nFileCount", "0");
    }
    return Expect(*c, response, "default.asp", "command=resolve", true) ? trOk : trInsert;
  }

  c->Notify(5, 0);
  const std::string bug = TextAfter(c->Response->Content, "ixBug=", 1);
  c->Prepare("default.asp", rmGet);
  c->AddField("pg", "pgEditBug");
  c->AddField("command", "edit");
  c->AddField("ixBug", bug);
  if (!Expect(*c, response, "default.asp", F1)) return trModify;
  c->Prepare(submitAddress(), rmPostMultipart);
  // This return and the next drop the prepared request unsent, so the bug stays as it was.
  if (!c->IncrementTitleField("sTitle")) return trOk;
  if (Contains(*c, "default.asp?pg=pgEditReleaseNotes")) return trClosed;
  c->CopyInput("command");
  c->CopyInput("dtTimeStamp");
  // Taken from the search result and not copied from the form, so the change goes to the bug that
  // was found.
  c->AddField("ixBug", bug);
  CopyInputs(*c, {"ixBugEventLatest", "ixPersonLastOwner", "ixDiscussTopic", "ixScreenshot", "sOriginalTitle", "sEvent"});
  CopySelecteds(*c, {"ixProject", "ixArea", "ixPersonAssignedTo", "ixCategory", "ixFixFor", "ixPriority"});
  CopyInputs(*c, {"sDueDate", "sDueTime", "hrsCurrEstNew", "hrsElapsedNew", "dblTimeStamp", "fIEFileBrowse",
                  "idSubscriptionState", "nFileCount", "omitAtt", "sComputer"});
  c->CopyTextArea("sEvent");
  c->CopyInput("sOriginalTitle");
  c->AddField("sVersion", inputs.Version);
  c->AddFields(inputs.CustomFields);
  return Expect(*c, response, "default.asp", "command=resolve", true) ? trOk : trModify;
}

// An unknown mode returns trUnknown before a connection is made or response is touched.
int SendWebTrackerReport(int webMode, const TConnectionFactory& connectionClass, const TTrackerInputs& inputs,
                         THTTPResponse& response) {
  std::unique_ptr<TTrackerSender> sender;
  switch (webMode) {
    case 4: sender = std::make_unique<TCgiTrackerSender>(); break;
    case 5: sender = std::make_unique<TAspTrackerSender>(); break;
    case 6: sender = std::make_unique<TPhpTrackerSender>(); break;
    default: return trUnknown;
  }
  // Has to be set before Send, whose first act is to create the connection through it.
  sender->ConnectionClass = connectionClass;
  return sender->Send(inputs, response);
}

}  // namespace crashreport
