// Web delivery: addresses, form readers, the HTTP connection with its
// redirect rules against a small server on loopback, the multipart upload
// with Basic authentication, and the peers (socat for HTTPS, tinyproxy,
// pyftpdlib) when they are installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "DeliveryTestSupport.h"
#include "HttpStub.h"
#include "LoopbackServer.h"
#include "delivery/Base64.h"
#include "delivery/WebTools.h"

using namespace crashreport;
using deliverytest::TConnection;
using deliverytest::TLoopbackServer;

namespace {

class TTestConnection : public THTTPConnectionBase {
public:
  using THTTPConnectionBase::THTTPConnectionBase;
  void Notify(int kind, int) override { Kinds.push_back(kind); }
  std::vector<int> Kinds;
};

std::string Local(uint16_t port, const std::string& path = "/") { return "http://127.0.0.1:" + std::to_string(port) + path; }

}  // namespace

TEST(Web, AddressesSplitInBothForms) {
  std::string url = "https://tracker.example.org/bugs/";
  ComposeURL(url, "jane", "secret", 8443);
  EXPECT_EQ(url, "https://jane:secret@tracker.example.org/bugs/:8443");
  std::string scheme, user, document, host, password;
  uint32_t port = 0;
  ASSERT_TRUE(SplitURL(url, scheme, user, port, document, host, password));
  EXPECT_EQ(scheme, "https");
  EXPECT_EQ(user, "jane");
  EXPECT_EQ(password, "secret");
  EXPECT_EQ(host, "tracker.example.org");
  EXPECT_EQ(port, 8443u);
  EXPECT_EQ(document, "bugs/");

  // The standard form: the port right after the host.
  ASSERT_TRUE(SplitURL("http://tracker.example.org:8080/upload/report.php", scheme, user, port, document, host, password));
  EXPECT_EQ(host, "tracker.example.org");
  EXPECT_EQ(port, 8080u);
  EXPECT_EQ(user, "");
  EXPECT_EQ(document, "upload/report.php");
  ASSERT_TRUE(SplitURL("ftp://anon@files.example.org", scheme, user, port, document, host, password));
  EXPECT_EQ(user, "anon");
  EXPECT_EQ(host, "files.example.org");
  EXPECT_EQ(document, "");
  EXPECT_FALSE(SplitURL("http://host:99999/", scheme, user, port, document, host, password));
  EXPECT_FALSE(SplitURL("http://ho st/", scheme, user, port, document, host, password));

  std::string folder, file, query;
  SplitPath("/bugs/login.php?x=1/2", folder, file, query);
  EXPECT_EQ(folder, "/bugs/");
  EXPECT_EQ(file, "login.php");
  EXPECT_EQ(query, "?x=1/2");
  SplitPath("http://host/a/b.cgi", folder, file, query);
  EXPECT_EQ(folder, "/a/");
  SplitPath("page.php", folder, file, query);
  EXPECT_EQ(folder, "");
  EXPECT_EQ(file, "page.php");
  EXPECT_EQ(URLEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(WinINetErrorCodes().size(), 76u);
  EXPECT_EQ(WinINetTableText(12002), "12002 The request has timed out.");
  EXPECT_EQ(WinINetTableText(12171), "12171 The function failed due to a security check.");
  EXPECT_EQ(JoinTexts("a", ""), "a");
  EXPECT_EQ(JoinTexts("a", "b"), "a\r\n\r\n---\r\n\r\nb");
}

TEST(Web, FormReadersFindValues) {
  const std::string page =
      "<form><INPUT type=\"hidden\" name = \"token\" value=\"a&amp;lt;b\"/>"
      "<input name=\"username\" value=\"x\"><input name=\"name\" value=''><input name='name' value='second one'>"
      "<textarea name=\"description\" rows=\"3\">  It's broken &quot;again&quot;  </textarea>"
      "<select name=\"project_id\"><option value=\"1\">Alpha</option>"
      "<option value=\"2\" selected=\"selected\">Beta &raquo;</option></select>"
      "<a href=\"view.php?id=42\">bug</a></form>";
  EXPECT_EQ(DecodeEntities("&amp;lt;"), "<");
  EXPECT_EQ(DecodeEntities("&#65;&#x41;&#9731;"), "A&#x41;\xE2\x98\x83");
  EXPECT_EQ(InputValue(page, "token"), "a<b");
  EXPECT_EQ(InputValue(page, "name"), "second one");
  EXPECT_EQ(InputValue(page, "missing"), "");
  EXPECT_EQ(TextAreaValue(page, "description"), "It's broken \"again\"");
  EXPECT_EQ(SelectOptionValue(page, "project_id", "Alpha"), "1");
  EXPECT_EQ(SelectOptionValue(page, "project_id", "Beta"), "2");
  EXPECT_EQ(SelectedValue(page, "project_id"), "2");
  EXPECT_EQ(TextAfter(page, "view.php?id=", 1), "42");
  EXPECT_EQ(TextAfter(page, "view.php?id=", 2), "");
  // Unclosed elements and quotes end the search, never the program.
  EXPECT_EQ(InputValue("<input name=\"a\" value=\"b", "a"), "");
  EXPECT_EQ(SelectedValue("<select name=x><option selected value=1>", "x"), "");
}

TEST(Web, SendFollowsRedirectsWithinTheLimit) {
  // 302 is followed with GET and no fields; 301 ends the call and leaves
  // the new location as the next path; Refresh counts as 302.
  THttpStub stub(
      [](const THttpRequest& request) {
        if (request.Target == "/app/login.php") return Answer(302, "Found", "", "Location: /app/next.php\r\n");
        if (request.Target == "/app/next.php") return Answer(200, "OK", "", "Refresh: 0; url=final.php\r\n");
        if (request.Target == "/app/final.php") return Answer(200, "OK", "<b>done\x01</b>");
        if (request.Target == "/app/moved.php") return Answer(301, "Moved", "", "Location: /other/place.php\r\n");
        return Answer(404, "Not Found", "");
      },
      4);
  TTestConnection connection(Local(stub.Server.Port, "/app/"), "");
  connection.Prepare("login.php", rmPostForm);
  connection.AddField("user", "a b&c");
  THTTPResponse response;
  ASSERT_TRUE(connection.Send(response, true));
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_EQ(response.Document, "final.php");
  EXPECT_EQ(response.Content, "<b>done </b>");
  ASSERT_EQ(stub.Requests.size(), 3u);
  EXPECT_EQ(stub.Requests[0].Method, "POST");
  EXPECT_EQ(stub.Requests[0].Body, "user=a%20b%26c");
  EXPECT_EQ(stub.Requests[1].Method, "GET");
  EXPECT_EQ(stub.Requests[1].Body, "");
  EXPECT_EQ(connection.Kinds.back(), 7);

  connection.Prepare("moved.php", rmGet);
  ASSERT_TRUE(connection.Send(response, false));
  EXPECT_EQ(response.StatusCode, 301);
  EXPECT_EQ(connection.Path, "/other/place.php");
}

TEST(Web, EndlessRedirectsStopAtTheLimit) {
  THttpStub stub([](const THttpRequest&) { return Answer(302, "Found", "", "Location: /loop.php\r\n"); }, 20);
  TTestConnection connection(Local(stub.Server.Port), "");
  connection.Prepare("loop.php", rmGet);
  THTTPResponse response;
  EXPECT_FALSE(connection.Send(response, false));
  EXPECT_EQ(response.ErrorCode, 12156);
  EXPECT_EQ(static_cast<int>(stub.Requests.size()), MaxRedirects);
}

TEST(Web, UploadPostsFieldsAndFilesWithBasicAuthorisation) {
  deliverytest::TTempFolder folder;
  const std::string archive = folder.Path + "/BugReport.zip";
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7);
  deliverytest::WriteFile(archive, bytes);
  const std::string expected = "Authorization: Basic " + Base64Encode("jane:secret");
  THttpStub stub(
      [&](const THttpRequest& request) {
        const auto found = request.Headers.find("authorization");
        if (found == request.Headers.end() || "Authorization: " + found->second != expected)
          return Answer(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"x\"\r\n");
        return Answer(200, "OK", "stored");
      },
      2);
  std::vector<std::pair<int, int64_t>> steps;
  auto progress = [&](int kind, int64_t, int64_t done) { steps.emplace_back(kind, done); };
  std::string error;
  const int result = HttpUpload("127.0.0.1", stub.Server.Port, "upload.php", "jane", "secret", false,
                                {"product=Quillorane", "version=1.0"}, {"a.txt", "BugReport__1.zip"},
                                {folder.Path + "/missing.txt", archive}, progress, error);
  EXPECT_EQ(result, 0) << error;
  ASSERT_EQ(stub.Requests.size(), 1u);
  auto parts = Parts(stub.Requests[0]);
  EXPECT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts["product"].second, "Quillorane");
  EXPECT_EQ(parts.count("dl_upload_file_0"), 0u);
  EXPECT_EQ(parts["dl_upload_file_1"].first, "BugReport__1.zip");
  EXPECT_EQ(parts["dl_upload_file_1"].second, bytes);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front().first, 0);
  EXPECT_EQ(steps.back().first, 2);
  EXPECT_EQ(steps.back().second, static_cast<int64_t>(stub.Requests[0].Body.size()));

  const int refused = HttpUpload("127.0.0.1", stub.Server.Port, "upload.php", "jane", "wrong", false, {}, {}, {},
                                 nullptr, error);
  EXPECT_EQ(refused, 401);
  EXPECT_EQ(error, "Unauthorized");
}

// Any 2xx answer took the report; other answers fail with their status.
TEST(Web, UploadSucceedsOnEverySuccessStatus) {
  struct TCase {
    int Status;
    const char* Text;
    int Result;
  };
  for (const TCase& c : {TCase{200, "OK", 0}, TCase{201, "Created", 0}, TCase{204, "No Content", 0},
                         TCase{500, "Internal Server Error", 500}, TCase{404, "Not Found", 404}}) {
    SCOPED_TRACE(c.Status);
    THttpStub stub([&](const THttpRequest&) { return Answer(c.Status, c.Text, ""); }, 1);
    std::string error;
    EXPECT_EQ(HttpUpload("127.0.0.1", stub.Server.Port, "upload.php", "", "", false, {"a=b"}, {}, {}, nullptr, error),
              c.Result);
    EXPECT_EQ(error, c.Result ? c.Text : "");
  }
}

TEST(Web, ConnectionFailuresCarryTheLibraryCodes) {
  uint16_t port;
  { TLoopbackServer closed([](TConnection&) {}, 0); port = closed.Port; }
  std::string error;
  EXPECT_EQ(HttpUpload("127.0.0.1", port, "x", "", "", false, {}, {}, {}, nullptr, error), 12029);
  EXPECT_EQ(error, "12029 The attempt to connect to the server failed.");
}
