// The mail program channel: stand-ins for "xdg-email" and "xdg-open"
// first on PATH record the arguments they were started with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "DeliveryTestSupport.h"
#include "delivery/MailClient.h"
#include "ui/InternalFailure.h"

using namespace crashreport;

namespace {

// Puts programs named xdg-email and xdg-open into a folder first on PATH;
// each writes its arguments, one a line (NUL-free), to <name>.args and
// exits with the code in <name>.code (0 when missing).
class TFakeTools {
public:
  TFakeTools() : OldPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
    for (const char* name : {"xdg-email", "xdg-open"}) {
      const std::string script = Folder.Path + "/" + name;
      deliverytest::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" +
                                          Folder.Path + "/" + name + ".args'\ncode=0\n[ -f '" + Folder.Path + "/" +
                                          name + ".code' ] && code=$(cat '" + Folder.Path + "/" + name +
                                          ".code')\nexit $code\n");
      std::system(("chmod +x '" + script + "'").c_str());
    }
    ::setenv("PATH", (Folder.Path + ":" + OldPath).c_str(), 1);
  }
  ~TFakeTools() { ::setenv("PATH", OldPath.c_str(), 1); }
  std::vector<std::string> Arguments(const std::string& tool) const {
    std::vector<std::string> result;
    std::string text = deliverytest::ReadFile(Folder.Path + "/" + tool + ".args");
    size_t start = 0, end;
    while ((end = text.find("\n--\n", start)) != std::string::npos) {
      result.push_back(text.substr(start, end - start));
      start = end + 4;
    }
    return result;
  }
  void ExitCode(const std::string& tool, int code) const {
    deliverytest::WriteFile(Folder.Path + "/" + tool + ".code", std::to_string(code));
  }
  deliverytest::TTempFolder Folder;
  std::string OldPath;
};

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

TEST(MailClient, ComposeGetsSubjectBodyFilesAndRecipients) {
  TFakeTools tools;
  deliverytest::TTempFolder files;
  const std::string archive = files.Path + "/BugReport.zip";
  deliverytest::WriteFile(archive, "zip");
  ASSERT_TRUE(SendMapiMail("first@example.org, second@example.org;", "Crash\r\nin $(rm -rf)", "Body; with 'quotes'",
                           {"", files.Path + "/missing.txt"}, {archive}));
  EXPECT_EQ(tools.Arguments("xdg-email"),
            (std::vector<std::string>{"--subject", "Crash in $(rm -rf)", "--body", "Body; with 'quotes'", "--attach",
                                      archive, "first@example.org", "second@example.org"}));
  // The mail program did not start: failure recorded, false.
  tools.ExitCode("xdg-email", 3);
  ClearLastError();
  EXPECT_FALSE(SendMapiMailFiles("a@b.org", "s", "b", archive));
  EXPECT_EQ(LastError().Code, eeEmailMAPIError);
}

TEST(MailClient, MailtoLinkCarriesTheTextEncoded) {
  TFakeTools tools;
  const std::string body = "Steps & notes: 50% done\r\nFehler: Lösung";
  const std::string report = "Report line 1\r\nline 2 ?x=1&y=2";
  ASSERT_TRUE(SendMailto("support@example.org", "Error in module", body, report));
  const auto arguments = tools.Arguments("xdg-open");
  ASSERT_EQ(arguments.size(), 1u);
  const std::string& link = arguments[0];
  EXPECT_EQ(link.find("mailto:support@example.org?Subject=Error%20in%20module&Body="), 0u);
  for (unsigned char c : link) EXPECT_LT(c, 128) << "raw byte above 127 in the link";
  const std::string encodedBody = link.substr(link.find("&Body=") + 6);
  EXPECT_EQ(encodedBody.find('&'), std::string::npos);
  EXPECT_EQ(PercentDecode(encodedBody), body + "\r\n\r\n\r\n" + report);

  // A link too long for one argument is cut, never in the middle of an escape.
  const std::string longLink = MailtoLink("a@b.org", "s", "", std::string(100000, ' '));
  EXPECT_LE(longLink.size(), MaxMailtoLink);
  EXPECT_EQ(longLink.substr(longLink.size() - 3), "%20");

  tools.ExitCode("xdg-open", 4);
  ClearLastError();
  EXPECT_FALSE(SendMailto("a@b.org", "s", "b", "r"));
  EXPECT_EQ(LastError().Code, eeEmailShellError);
}
