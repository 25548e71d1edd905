#pragma once
// The error page of a program that runs behind a web server: the kind of
// program (console, CGI, WinCGI), the HTML page built from the options'
// template, and writing it to the client the way each kind needs.
//
// Server-extension libraries and web-application frameworks are Windows
// web-server integrations; this platform has neither, so IsIsapi and
// IsWebFramework are always false.
//
// Failures are reported as warnings (eeShowError) and give false; nothing
// is thrown.
#include <string>
#include <vector>

namespace crashreport {

class TDeroroModuleOptions;

// The largest WinCGI parameter file read.
constexpr long MaxWinCgiParameterFile = 102400;
inline constexpr char OkButtonHtml[] =
    "<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\" "
    "style=\"width:75;height:25;z-index:100;font-style:normal;font-size:10pt;text-decoration:none;\">";

// A console program: one without windows of its own (the Qt backend marks
// a window program with SetWindowProgram, ExceptionLog.h).
bool IsConsole();
// Command-line arguments (argv) the WinCGI test reads; the process's own
// when never set.
void SetCommandLineForTesting(std::vector<std::string> arguments);

bool IsCgi();
bool IsWinCgi();
bool IsIsapi();
bool IsWebFramework();
bool IsWebProgram();
// The output file of a WinCGI program (empty when it is none).
std::string WinCgiOutputFile();

// The page: the options' template (or the default one) with the body in
// place of "<%HTML_TAG%>", a title when it has none, and the ID comment.
std::string BuildErrorPage(const TDeroroModuleOptions& options, const std::string& body);
// The ID comment of the last page built ("<!-- DeroroLog ID: 1A2B3C4D -->").
std::string LastPageIdComment();
// text escaped for HTML, with the OK button when asked, as a page.
std::string GenerateHtml(const TDeroroModuleOptions& options, const std::string& text, bool withOkButton);
// The header lines that go before the page ("Status: 200 Error" first for
// CGI and WinCGI).
std::string WebPageHeader(const std::string& page, bool withStatus);
// Writes header and page to the client (standard output for CGI, the
// output file for WinCGI; for CGI the page alone when the program's own
// header went out already).
bool WriteWebPage(const std::string& page);
// The pipeline's output for web programs; lastPage receives the page
// written (with the OK button).
bool WebOutput(const TDeroroModuleOptions& options, const std::string& prefix, const std::string& message,
               std::string& lastPage);
// The last page a CGI program wrote: once installed (at start-up, when
// REQUEST_METHOD is set), the writes to standard output are followed: the
// captured page is what came after the program's header block (its first
// empty line), in as many writes as it took, up to CapturedPageLimit; all
// that was written while no header end came. The reporter's own error page
// is not captured, and goes without a header of its own when the program
// wrote one. False when the write function could not be hooked.
constexpr size_t CapturedPageLimit = 1 << 20;
bool InstallCgiOutputCapture();
// The captured page; empty when nothing was written.
std::string CapturedHtmlPage();

// Makes the file's folder (one level) and writes text; true when all of it
// was written.
bool WriteTextFile(const std::string& text, const std::string& fileName);

}  // namespace crashreport
