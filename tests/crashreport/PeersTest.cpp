// Delivery against real servers started by the test on loopback: an SMTP
// server (aiosmtpd), TLS in front of the HTTP stub (socat, with a
// certificate made by openssl), an HTTP proxy (tinyproxy), an FTP server
// (pyftpdlib) and a DNS server (dnsmasq). Each test skips when its tool is
// not installed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <cstdlib>
#include <thread>

#include "DeliveryTestSupport.h"
#include "HttpStub.h"
#include "delivery/SmtpMail.h"
#include "delivery/Sockets.h"
#include "delivery/WebTools.h"

extern char** environ;

using namespace crashreport;

namespace {

const char Python[] = "/usr/bin/python3";

using deliverytest::FreePort;
using deliverytest::TChild;

bool HavePythonModule(const std::string& module) {
  return std::system((std::string(Python) + " -c 'import " + module + "' > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(Peers, AnSmtpServerAcceptsTheMail) {
  if (!HavePythonModule("aiosmtpd")) GTEST_SKIP() << "python3-aiosmtpd is not installed";
  deliverytest::TTempFolder folder;
  const std::string script = folder.Path + "/server.py";
  const std::string received = folder.Path + "/received.eml";
  deliverytest::WriteFile(script,
                          "import sys, time\n"
                          "from aiosmtpd.controller import Controller\n"
                          "class Handler:\n"
                          "    async def handle_DATA(self, server, session, envelope):\n"
                          "        open(sys.argv[2], 'wb').write(envelope.original_content)\n"
                          "        return '250 OK'\n"
                          "c = Controller(Handler(), hostname='127.0.0.1', port=int(sys.argv[1]))\n"
                          "c.start()\n"
                          "while True: time.sleep(1)\n");
  uint16_t port = 0;
  const auto server = deliverytest::StartOnFreePort(
      [&](uint16_t p) { return std::vector<std::string>{Python, script, std::to_string(p), received}; }, port);
  ASSERT_TRUE(server);
  const std::string archive = folder.Path + "/BugReport.zip";
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>((i * 31) ^ (i >> 3));
  deliverytest::WriteFile(archive, bytes);
  TSmtpRequest request;
  request.From = "reports@example.org";
  request.Server = "127.0.0.1";
  request.Port = port;
  request.Recipients = "support@example.org";
  request.Subject = "Crash report";
  request.Body = "Line one\r\n.\r\n..two dots\r\nÄ line";
  request.Attachments = {archive};
  ASSERT_TRUE(SendSmtpMail(request, nullptr));
  // Python's own MIME reader takes the mail apart.
  const std::string reader = folder.Path + "/read.py";
  deliverytest::WriteFile(reader,
                          "import sys, email\n"
                          "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                          "for p in m.walk():\n"
                          "    if p.get_filename(): open(sys.argv[2], 'wb').write(p.get_payload(decode=True))\n"
                          "    elif p.get_content_type() == 'text/plain': open(sys.argv[3], 'wb').write(p.get_payload(decode=True))\n");
  const std::string attachment = folder.Path + "/attachment.bin", text = folder.Path + "/text.txt";
  ASSERT_EQ(std::system((std::string(Python) + " " + reader + " " + received + " " + attachment + " " + text).c_str()), 0);
  EXPECT_EQ(deliverytest::ReadFile(attachment), bytes);
  // The reader gives text lines with "\n" ends.
  EXPECT_EQ(deliverytest::ReadFile(text), "Line one\n.\n..two dots\n\xC3\x84 line\n");
}

TEST(Peers, HttpsIsVerifiedAndTheCaFileAdmitsOwnCertificates) {
  if (!deliverytest::HaveTool("socat") || !deliverytest::HaveTool("openssl")) GTEST_SKIP() << "socat or openssl missing";
  deliverytest::TTempFolder folder;
  const std::string cert = folder.Path + "/cert.pem", key = folder.Path + "/key.pem";
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                         " -days 2 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 > /dev/null 2>&1")
                            .c_str()),
            0);
  THttpStub stub([](const THttpRequest&) { return Answer(200, "OK", "stored"); }, 4);
  uint16_t port = 0;
  const auto tls = deliverytest::StartOnFreePort(
      [&](uint16_t p) {
        return std::vector<std::string>{"socat",
                                        "OPENSSL-LISTEN:" + std::to_string(p) +
                                            ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" + cert + ",key=" + key,
                                        "TCP:127.0.0.1:" + std::to_string(stub.Server.Port)};
      },
      port);
  ASSERT_TRUE(tls);
  std::string error;
  ::unsetenv("DEROROLOG_CA_FILE");
  const int refused = HttpUpload("127.0.0.1", port, "upload.php", "jane", "secret", true, {"a=b"}, {}, {}, nullptr, error);
  EXPECT_EQ(refused, 12045) << error;
  ::setenv("DEROROLOG_CA_FILE", cert.c_str(), 1);
  EXPECT_EQ(HttpUpload("127.0.0.1", port, "upload.php", "jane", "secret", true, {"a=b"}, {}, {}, nullptr, error), 0) << error;
  ::unsetenv("DEROROLOG_CA_FILE");
}

TEST(Peers, UploadsGoThroughTheProxy) {
  if (!deliverytest::HaveTool("tinyproxy")) GTEST_SKIP() << "tinyproxy is not installed";
  deliverytest::TTempFolder folder;
  const std::string config = folder.Path + "/tinyproxy.conf";
  uint16_t port = 0;
  const auto proxy = deliverytest::StartOnFreePort(
      [&](uint16_t p) {
        deliverytest::WriteFile(config, "Port " + std::to_string(p) +
                                            "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 4\n");
        return std::vector<std::string>{"tinyproxy", "-d", "-c", config};
      },
      port);
  ASSERT_TRUE(proxy);
  THttpStub stub([](const THttpRequest&) { return Answer(200, "OK", "stored"); }, 1);
  SetUploadProxy("127.0.0.1", port);
  std::string error;
  const int result = HttpUpload("127.0.0.1", stub.Server.Port, "upload.php", "", "", false, {"a=b"}, {}, {}, nullptr, error);
  SetUploadProxy("", 0);
  EXPECT_EQ(result, 0) << error;
  ASSERT_EQ(stub.Requests.size(), 1u);
  EXPECT_EQ(stub.Requests[0].Headers.count("via"), 1u);
}

TEST(Peers, FtpServerStoresTheFiles) {
  if (!HavePythonModule("pyftpdlib")) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  deliverytest::TTempFolder folder;
  const std::string root = folder.Path + "/root";
  std::filesystem::create_directories(root + "/incoming");
  uint16_t port = 0;
  const auto server = deliverytest::StartOnFreePort(
      [&](uint16_t p) {
        return std::vector<std::string>{Python, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(p), "-w",
                                        "-d", root, "-u", "jane", "-P", "secret"};
      },
      port);
  ASSERT_TRUE(server);
  const std::string archive = folder.Path + "/BugReport.zip";
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  deliverytest::WriteFile(archive, bytes);
  std::vector<int64_t> done;
  std::string error;
  const int result = FtpUpload("127.0.0.1", port, "incoming", "jane", "secret", {"BugReport__host.zip", "x"},
                               {archive, folder.Path + "/missing"},
                               [&](int kind, int64_t, int64_t value) {
                                 if (kind == 2) done.push_back(value);
                               },
                               error);
  EXPECT_EQ(result, 0) << error;
  EXPECT_EQ(deliverytest::ReadFile(root + "/incoming/BugReport__host.zip"), bytes);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), static_cast<int64_t>(bytes.size()));
  EXPECT_NE(FtpUpload("127.0.0.1", port, "incoming", "jane", "wrong", {"a.zip"}, {archive}, nullptr, error), 0);
  EXPECT_FALSE(error.empty());
}

TEST(Peers, MailExchangerThroughADnsServer) {
  if (!deliverytest::HaveTool("dnsmasq") && !std::filesystem::exists("/usr/sbin/dnsmasq")) GTEST_SKIP() << "dnsmasq missing";
  const uint16_t port = FreePort(true);
  const std::string program = deliverytest::HaveTool("dnsmasq") ? "dnsmasq" : "/usr/sbin/dnsmasq";
  TChild dns({program, "--no-daemon", "--conf-file=/dev/null", "--port=" + std::to_string(port),
              "--listen-address=127.0.0.1", "--bind-interfaces", "--no-resolv", "--no-hosts", "--user=root",
              "--mx-host=example.org,mail.example.org,10"});
  ASSERT_GT(dns.Pid, 0);
  SetDnsServersForTesting({"127.0.0.1"}, port);
  std::string host;
  // dnsmasq needs a moment to listen, long on a loaded machine; a lookup
  // before that finds nothing. It is asked again while it runs.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (host.empty() && dns.Running() && std::chrono::steady_clock::now() < limit) {
    try {
      host = ResolveMX("support@example.org", 300);
    } catch (const EDeroroSocketError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  SetDnsServersForTesting({});
  EXPECT_EQ(host, "mail.example.org");
}
