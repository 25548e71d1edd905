/*
 * Each site function takes one request and returns the page a tracker of that kind would show,
 * chosen by document name or, for the single-page tracker, by form fields. The title and closed
 * flag in the shared state steer the pages and are set by a test before its run. Posted forms are
 * written back into the same state, so that the test can check afterwards what a sender filed. The
 * sites keep no login or session and do not enforce an order of requests. The existing bug is
 * number 12 on all three, and a newly filed one is answered as 13, so the two cannot be confused.
 */
#pragma once
// Stub sites of the three tracker kinds for delivery tests: canned pages
// for a new bug, a second occurrence, a closed bug, a refused login and a
// counter at its limit, as the state says.
#include <map>
#include <string>

#include "HttpStub.h"

namespace {

// Title and Closed are input from the test, the rest is output from the sites. A form is stored by
// assigning the whole map, so a second post to the same page replaces the first.
struct TTrackerState {
  std::string Title;         // the existing bug's title; empty: no bug yet
  bool Closed = false;
  std::map<std::string, std::string> Created, Updated, Attached;
  // Only AspSite fills this: the full request target of the last submission, new bug or update,
  // because the action token is checked in the query and not in the form.
  std::string CreatedTarget;
};

inline constexpr char Password[] = "secret";

// The header line brings its own CR LF.
inline std::string Redirect(const std::string& to) { return Answer(302, "Found", "", "Location: " + to + "\r\n"); }
inline std::string Page(const std::string& body) { return Answer(200, "OK", "<html><body>" + body + "</body></html>"); }

// Web mode 6: ".php" pages.
inline std::string PhpSite(const THttpRequest& r, TTrackerState& s) {
  const std::string doc = TargetDocument(r.Target);
  // The map is a non-const copy because operator[] adds a missing key with an empty value. An
  // absent password therefore simply compares unequal.
  auto f = FormFields(r);
  // A refused login takes two requests, this one and the redirected login_page.php. The test's
  // limit of two requests counts on that.
  if (doc == "login.php") return Redirect(f["password"] == Password ? "login_select_proj_page.php" : "login_page.php");
  if (doc == "login_page.php") return Page("Your account may be disabled or the password is wrong.");
  // The wanted project is the second option, so a sender that takes the first one instead of
  // matching the name posts 3 and is redirected to nowhere.php, which ends in the 404 below.
  if (doc == "login_select_proj_page.php")
    return Page("<select name=\"project_id\"><option value=\"3\">Other</option><option value=\"7\">Quillorane</option></select>");
  if (doc == "set_project.php") return Redirect(f["project_id"] == "7" ? "my_view_page.php" : "nowhere.php");
  if (doc == "my_view_page.php")
    return Page("<select name=\"project_id\"><option value=\"7\" selected=\"selected\">Quillorane</option></select>");
  if (doc == "view_all_set.php") return Redirect("view_all_bug_page.php");
  // The reset button is there with or without a hit. Only the link to bug 12 depends on the title.
  if (doc == "view_all_bug_page.php")
    return Page("<input type=\"submit\" name=\"reset_query_button\" value=\"Reset\">" +
                std::string(s.Title.empty() ? "" : "<a href=\"bug_update_page.php?bug_id=12\">0000012</a>"));
  // The option values are what the test expects back: "jane" must be posted as 5 and "General" as
  // 1, while the preselected severity 50 and the hidden token are carried over unchanged.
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
  // The title goes into the attribute without escaping, so test titles must not hold quotes or
  // markup. Closed moves the selection from status 50 to 80.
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
inline std::string CgiSite(const THttpRequest& r, TTrackerState& s) {
  const std::string doc = TargetDocument(r.Target);
  auto f = FormFields(r);
  // The same page serves login and new-bug form. The POST test has to come before the plain match
  // below, or a login would be answered with the form.
  if (doc == "enter_bug.cgi" && r.Method == "POST")
    return Page(f["Bugzilla_password"] == Password ? "<a href=\"relogin.cgi\">Log out</a>" : "Invalid login.");
  if (doc == "buglist.cgi")
    return Page("<a href=\"query.cgi?format=advanced\">Edit Search</a>" +
                std::string(s.Title.empty() ? "" : "<a href=\"show_bug.cgi?id=12\">12</a>"));
  // Neither version option is marked as selected, so a posted "1.0" shows that the sender chose it
  // by the reported version.
  if (doc == "enter_bug.cgi")
    return Page("<form action=\"post_bug.cgi\"><input type=\"hidden\" name=\"product\" value=\"Quillorane\">"
                "<select name=\"version\"><option value=\"0.9\">0.9</option><option value=\"1.0\">1.0</option></select>"
                "<select name=\"component\"><option value=\"General\" selected>General</option></select>"
                "<select name=\"op_sys\"><option value=\"Linux\" selected>Linux</option></select></form>");
  if (doc == "post_bug.cgi") {
    s.Created = f;
    return Page("<a href=\"show_bug.cgi?id=13\">Bug 13</a> has been added.<input type=\"hidden\" name=\"id\" value=\"13\">");
  }
  // The file arrives in a request of its own after the bug is filed, hence a map separate from
  // Created.
  if (doc == "attachment.cgi") {
    s.Attached = f;
    return Page("<a href=\"attachment.cgi?id=5&amp;action=edit\">Attachment 5</a>");
  }
  // A closed bug differs only by the "reopen" radio button; there is no status field on this page.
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
inline std::string AspSite(const THttpRequest& r, TTrackerState& s) {
  if (TargetDocument(r.Target) != "default.asp") return Answer(404, "Not Found", "");
  auto f = FormFields(r);
  if (f["pre"] == "preLogon")
    return Page(f["sPassword"] == Password ? "<a href=\"default.asp?pre=preLogOff\">Log Off</a>" : "Incorrect password.");
  if (f["pre"] == "preSearch")
    return Page("<a href=\"default.asp?pg=pgList&searchFor=x\">again</a>" +
                std::string(s.Title.empty() ? "" : "<a href=\"default.asp?pg=pgEditBug&command=edit&ixBug=12\">12</a>"));
  // New bugs and updates arrive under the same action, so the title decides which map receives the
  // form. The lookups of "pre" above may have added an empty "pre" entry to it.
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
  // The link to the release notes is the only sign of a closed bug on this page.
  if (f["command"] == "edit")
    return Page("<a href=\"default.asp?pg=pgX&sActionToken=TOK9\">x</a><input type=\"submit\" name=\"OK\" value=\"OK\">"
                "<input name=\"sTitle\" value=\"" + s.Title + "\">" +
                (s.Closed ? "<a href=\"default.asp?pg=pgEditReleaseNotes\">notes</a>" : ""));
  return Answer(404, "Not Found", "");
}

}  // namespace
