// The error page of programs behind a web server: the page built from the
// template, the CGI answer of a real child process, and WinCGI detection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "DeliveryTestSupport.h"
#include "ExceptionLog.h"
#include "delivery/WebOutput.h"
#include "ui/ModuleOptions.h"

using namespace crashreport;

TEST(WebOutput, PagesGetTitleBodyAndADistinctId) {
  TDeroroModuleOptions options("");
  options.SetWebPageTemplate("<html><body><%html_tag%></body></html>");
  const std::string page = BuildErrorPage(options, "BODY");
  EXPECT_EQ(page.find("<title>" + options.GetText(3) + "</title><html><body>BODY</body></html><!-- DeroroLog ID: "), 0u);
  EXPECT_EQ(page.size(), std::string("<title></title><html><body>BODY</body></html><!-- DeroroLog ID: 12345678 -->").size() +
                             options.GetText(3).size());
  EXPECT_EQ(page.substr(page.size() - 30), LastPageIdComment().substr(LastPageIdComment().size() - 30));
  const std::string second = BuildErrorPage(options, "BODY");
  EXPECT_NE(page.substr(page.size() - 14), second.substr(second.size() - 14));

  options.SetWebPageTemplate("<HTML><TITLE>Mine</TITLE><%HTML_TAG%></HTML>");
  EXPECT_EQ(BuildErrorPage(options, "x").find("<HTML><TITLE>Mine</TITLE>x</HTML>"), 0u);
  options.SetWebPageTemplate("   ");
  EXPECT_NE(BuildErrorPage(options, "y").find("size=\"2\">\r\n            y\r\n"), std::string::npos);
  EXPECT_NE(GenerateHtml(options, "a < b", true).find("a &lt; b<br><input type=button value=\"Ok\""), std::string::npos);
}

TEST(WebOutput, CgiProgramAnswersWithStatusAndExactLength) {
  const std::string command = "REQUEST_METHOD=GET '" QUILL_CGI_FIXTURE "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  EXPECT_EQ(::pclose(pipe), 0);
  ASSERT_EQ(output.find("Status: 200 Error\r\nContent-Type: text/html\r\nContent-Length: "), 0u);
  const size_t length = std::stoul(output.substr(output.find("Length: ") + 8));
  const size_t body = output.find("Content:\r\n\r\n") + 12;
  EXPECT_EQ(output.size() - body, length);
  EXPECT_NE(output.find("Access violation &lt;at&gt; 0x0 &amp; more."), std::string::npos);

  // Without REQUEST_METHOD a console program is no web program: nothing is written.
  pipe = ::popen("env -u REQUEST_METHOD '" QUILL_CGI_FIXTURE "'", "r");
  output.clear();
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  EXPECT_NE(::pclose(pipe), 0);
  EXPECT_EQ(output, "");
}

TEST(WebOutput, WinCgiNeedsASmallParameterFileAndAnOutputFile) {
  deliverytest::TTempFolder folder;
  const std::string parameters = folder.Path + "/request.ini";
  const std::string output = folder.Path + "/answer.out";
  deliverytest::WriteFile(output, "");
  deliverytest::WriteFile(parameters, "[CGI]\r\nRequest Method=GET\r\n[System]\r\nOutput File=" + output + "\r\n");
  SetWindowProgram(true);
  SetCommandLineForTesting({"program", parameters});
  EXPECT_TRUE(IsWinCgi());
  EXPECT_TRUE(IsWebProgram());
  TDeroroModuleOptions options("");
  std::string page;
  ASSERT_TRUE(WebOutput(options, "", "Failure", page));
  const std::string written = deliverytest::ReadFile(output);
  EXPECT_EQ(written.find("Status: 200 Error\r\n"), 0u);
  const size_t body = written.find("Content:\r\n\r\n") + 12;
  EXPECT_EQ(written.size() - body, std::stoul(written.substr(written.find("Length: ") + 8)));
  EXPECT_EQ(written.substr(body), page.substr(0, written.size() - body));

  // A parameter file over 102,400 bytes: a window program, not a web one.
  deliverytest::WriteFile(parameters, "[CGI]\r\nRequest Method=GET\r\n[System]\r\nOutput File=" + output + "\r\n" +
                                          std::string(MaxWinCgiParameterFile, ';') + "\r\n");
  EXPECT_FALSE(IsWinCgi());
  EXPECT_FALSE(IsWebProgram());
  SetCommandLineForTesting({});
  SetWindowProgram(false);
}
