#pragma once
// Handing the report mail to the user's own mail program: "xdg-email"
// with the archive attached. A "mailto:" link that carries the report text
// (a link cannot attach files) can be opened with "xdg-open"; delivery
// never does it unasked (it hands the report to a web browser).
//
// Programs are started with an argument vector (no shell). Failures are
// recorded (eeEmailMAPIError, eeEmailShellError) and give false; nothing
// is thrown.
#include <functional>
#include <string>
#include <vector>

namespace crashreport {

// The programs started; tests put stand-ins first on PATH.
inline constexpr char MailComposeProgram[] = "xdg-email";
inline constexpr char UrlOpenProgram[] = "xdg-open";

// The longest mailto link handed over: one program argument may hold at
// most 128 KB on Linux; the report text is cut to stay below this.
constexpr size_t MaxMailtoLink = 120000;

// Splits at "," and ";", pieces trimmed, empty ones dropped.
std::vector<std::string> SplitNameList(const std::string& text);

// Opens the compose window of the mail program with subject, body (each
// only when not empty), the
// recipients and every usable file (FileNames, then Attachments; empty
// names and missing files are passed over). A started mail program counts
// as sent, as a cancelled compose does. failure, when given, gets why it
// failed in a few words ("xdg-email exit code 4").
bool SendMapiMail(const std::string& recipients, const std::string& subject, const std::string& body,
                  const std::vector<std::string>& fileNames, const std::vector<std::string>& attachments,
                  std::string* failure = nullptr);
// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs when
// it exists, else ~/Documents when it exists, else the home folder.
std::string UserDocumentsFolder();
// fileNamesText: names separated by "," or ";".
bool SendMapiMailFiles(const std::string& recipients, const std::string& subject, const std::string& body,
                       const std::string& fileNamesText);

// Keeps "-", "0"-"9", "A"-"Z", "a"-"z"; every other byte as "%XX".
std::string MailtoEncode(const std::string& text);
// The address parts of the recipients that are valid addresses (the
// others are passed over with a warning).
std::vector<std::string> MailtoAddresses(const std::string& recipients);
// "mailto:" the recipients' addresses, "?Subject=" the subject (its line
// breaks folded), "&Body=" body, three CR-LF pairs and the report text;
// every field percent-encoded.
std::string MailtoLink(const std::string& recipients, const std::string& subject, const std::string& body,
                       const std::string& reportText);
// Opens the link with the URL opener and waits until it ends; true when it
// ended with exit code 0.
bool SendMailto(const std::string& recipients, const std::string& subject, const std::string& body,
                const std::string& reportText);

// Starts program with arguments (argv[0] is the program) through PATH and
// waits for it; its exit code, or -1 when it could not start (errorText
// then says why). Its standard output and error go nowhere: what a mail
// program or the browsers it starts print is not the reporter's to show.
int RunAndWait(const std::vector<std::string>& arguments, std::string& errorText);

}  // namespace crashreport
