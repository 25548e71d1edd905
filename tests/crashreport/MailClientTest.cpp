// The mail program channel: stand-ins for "xdg-email" and "xdg-open"
// first on PATH record the arguments they were started with.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "DeliveryTestSupport.h"
#include "delivery/MailClient.h"
#include "ui/InternalFailure.h"

using namespace crashreport;

namespace {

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
  deliverytest::TFakeTools tools;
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
  // Standard error names what failed as the user knows it.
  EXPECT_EQ(LastError().Text, "The mail program could not send the message. (xdg-email exit code 3)");
}

TEST(MailClient, MailtoLinkCarriesTheTextEncoded) {
  deliverytest::TFakeTools tools;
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

  // Each field of its own: a crash message's line breaks in the subject
  // are folded, a named recipient gives its address, a recipient's "?" or
  // "&" cannot start a field, and a recipient that is no address is left
  // out.
  EXPECT_EQ(MailtoLink("Desk <desk@b.org>; a?cc=x&y@b.org, \"x\" <bad address>", "Error:\r\nAccess violation", "b", ""),
            "mailto:desk@b.org,a%3Fcc%3Dx%26y@b.org?Subject=Error%3A%20Access%20violation&Body=b%0D%0A%0D%0A%0D%0A");

  // A link too long for one argument is cut, never in the middle of an escape.
  const std::string longLink = MailtoLink("a@b.org", "s", "", std::string(100000, ' '));
  EXPECT_LE(longLink.size(), MaxMailtoLink);
  EXPECT_EQ(longLink.substr(longLink.size() - 3), "%20");

  tools.ExitCode("xdg-open", 4);
  ClearLastError();
  EXPECT_FALSE(SendMailto("a@b.org", "s", "b", "r"));
  EXPECT_EQ(LastError().Code, eeEmailShellError);
}

// The mail program is started from the handler thread, which blocks nearly
// every signal: it runs with none blocked and none ignored all the same.
TEST(MailClient, TheMailProgramGetsEverySignal) {
  deliverytest::TTempFolder files;
  const std::string out = files.Path + "/signals.txt";
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &previous);
  int code = -1;
  std::string errorText;
  std::thread starter([&] {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    // The started program itself writes its status: a shell that starts
    // another blocks every signal while it does.
    code = RunAndWait({"/bin/sh", "-c", "exec cat /proc/self/status > '" + out + "'"}, errorText);
  });
  starter.join();
  ::sigaction(SIGHUP, &previous, nullptr);
  ASSERT_EQ(code, 0) << errorText;
  std::istringstream lines(deliverytest::ReadFile(out));
  unsigned long long blocked = ~0ull, ignored = ~0ull;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
    if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
  }
  EXPECT_EQ(blocked, 0u) << std::hex << blocked;
  // Signals 1 to 31; the C library itself keeps its two own ones ignored.
  EXPECT_EQ(ignored & 0x7FFFFFFFu, 0u) << std::hex << ignored;
}
