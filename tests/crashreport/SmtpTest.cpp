// The SMTP client against a scripted server on loopback: the dialogue with
// and without login, the replies it accepts, the message's attachment as
// an independent decoder reads it, and the MX query against a UDP stub.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "DeliveryTestSupport.h"
#include "LoopbackServer.h"
#include "delivery/Base64.h"
#include "delivery/SendProgress.h"
#include "delivery/SmtpMail.h"
#include "delivery/Sockets.h"
#include "delivery/Zip.h"
#include "ui/InternalFailure.h"

using namespace crashreport;
using deliverytest::TConnection;
using deliverytest::TLoopbackServer;

namespace {

// What one scripted SMTP session saw.
struct TSmtpSession {
  // Runs in step with Lines up to the message: entry i of both belongs to the same command line.
  // "<message>" stands for a received mail and has no entry in Lines.
  std::vector<std::string> Commands;  // the verbs, in order ("AUTH LOGIN", "USER", "PASS" for the login lines)
  std::vector<std::string> Lines;     // every command line as sent
  std::string Data;                   // the mail as received, up to the "." line
};

// One script can serve several connections. Its texts are written to the socket as they are, so
// each must bring its own line end, and the login lines are looked up as "USER" and "PASS".
struct TSmtpScript {
  std::map<std::string, std::string> Replies;  // verb -> reply text; a missing verb gets "250 OK"
  bool SlowMultiLine = false;                  // the EHLO reply comes in two parts 1.5 s apart
  std::string Greeting = "220 test ESMTP\r\n";
  std::string MessageReply = "250 queued\r\n";  // the answer to the end of the message
};

std::string Verb(const std::string& line) {
  std::string upper;
  for (char c : line.substr(0, line.find(' '))) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "AUTH") return "AUTH LOGIN";
  if (upper == "MAIL" || upper == "RCPT") return upper;
  return upper;
}

// Plays the server's side of one connection: greet, then read a line, note it and answer from the
// script until QUIT or the end of the connection. The lines after a 334 to AUTH and the message
// after a 354 are no commands and are handled apart.
void RunSmtpSession(TConnection& connection, const TSmtpScript& script, TSmtpSession& session) {
  connection.Write(script.Greeting);
  std::string line;
  // 0 outside the login, 1 when the next line is the user name, 2 when it is the password.
  int loginLine = 0;
  while (connection.ReadLine(line)) {
    session.Lines.push_back(line);
    // The login lines are Base64 and cannot be told by their text, so their place decides. After
    // the 334 the count is 1: the next line is noted as USER and the count becomes 2, the one
    // after as PASS, where 3 falls back to 0.
    std::string verb = loginLine == 1 ? "USER" : loginLine == 2 ? "PASS" : Verb(line);
    if (loginLine > 0) ++loginLine;
    if (loginLine > 2) loginLine = 0;
    session.Commands.push_back(verb);
    auto found = script.Replies.find(verb);
    // The script's reply comes first; without one DATA has to get a 354, as the client would not
    // send the message after a 250.
    std::string reply = found != script.Replies.end() ? found->second
                        : verb == "DATA"                ? "354 end with a dot\r\n"
                                                        : "250 OK\r\n";
    // Only a 334 starts the login. After a 502 the count stays 0 and the next line is read as a
    // command again.
    if (verb == "AUTH LOGIN" && reply.compare(0, 3, "334") == 0) loginLine = 1;
    // The three lines form one reply: a hyphen after the code says that more follows, a blank
    // marks the last line. This replaces the script's own EHLO reply.
    if (verb == "EHLO" && script.SlowMultiLine) {
      connection.Write("250-test greets you\r\n250-SIZE 1000000\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      connection.Write("250 AUTH LOGIN\r\n");
      continue;
    }
    // A refused DATA falls through to the ordinary reply below and no message is read.
    if (verb == "DATA" && reply.compare(0, 3, "354") == 0) {
      connection.Write(reply);
      // Each line gets its line end back, and doubled dots stay doubled, so Data holds the mail as
      // it went over the wire.
      std::string dataLine;
      while (connection.ReadLine(dataLine) && dataLine != ".") session.Data += dataLine + "\r\n";
      session.Commands.push_back("<message>");
      connection.Write(script.MessageReply);
      continue;
    }
    connection.Write(reply);
    // QUIT is answered first, then the session ends.
    if (verb == "QUIT") break;
  }
}

// A request without login for one recipient. The tests change what they need. The port may be 0
// where Send fills in the real one, and the 5000 ms per read are well above the 1.5 s pause of the
// slow reply.
TSmtpRequest RequestFor(uint16_t port) {
  TSmtpRequest request;
  request.From = "reports@example.org";
  request.Server = "127.0.0.1";
  request.Port = port;
  request.Recipients = "support@example.org";
  request.Subject = "Crash report";
  request.Body = "A crash happened.";
  request.Timeout = 5000;
  return request;
}

// Runs the request against a server that takes as many connections as mails are expected, with one
// session noted for each in the order they arrive. The server goes out of scope before the caller
// looks at the sessions.
bool Send(const TSmtpRequest& request, const TSmtpScript& script, std::vector<TSmtpSession>& sessions, int mails = 1) {
  // Given its full size before the server starts, because the handler writes into the entries by
  // reference and by index.
  sessions.assign(static_cast<size_t>(mails), {});
  int next = 0;
  TLoopbackServer server([&](TConnection& connection) { RunSmtpSession(connection, script, sessions[next++]); }, mails);
  // The port is known only once the server listens, so it goes into a copy and the caller's
  // request stays unchanged.
  TSmtpRequest withPort = request;
  withPort.Port = server.Port;
  return SendSmtpMail(withPort, nullptr);
}

std::vector<std::string> Verbs(std::initializer_list<const char*> verbs) { return {verbs.begin(), verbs.end()}; }

}  // namespace

// Every dialogue, a refused one too, ends with QUIT (RFC 5321).
TEST(Smtp, DialoguesFollowTheServersReplies) {
  struct TCase {
    const char* Name;
    std::string User, Password;
    std::map<std::string, std::string> Replies;
    bool Sent;
    std::vector<std::string> Dialogue;
    // Last and with a default, so that the cases with an ordinary greeting can leave it out.
    std::string Greeting = "220 test ESMTP\r\n";
  };
  // A request without a user opens with HELO, one with a user with EHLO. A 502 to AUTH means that
  // the server has no login, and the mail goes on without; a 535 to the password ends the dialogue
  // before MAIL.
  const std::vector<TCase> cases = {
      {"no login", "", "", {}, true, Verbs({"HELO", "RSET", "MAIL", "RCPT", "DATA", "<message>", "QUIT"})},
      {"login",
       "user",
       "secret",
       {{"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"}, {"USER", "334 UGFzc3dvcmQ6\r\n"}, {"PASS", "235 ok\r\n"}},
       true,
       Verbs({"EHLO", "RSET", "AUTH LOGIN", "USER", "PASS", "MAIL", "RCPT", "DATA", "<message>", "QUIT"})},
      {"502 to AUTH still delivers",
       "user",
       "secret",
       {{"AUTH LOGIN", "502 not implemented\r\n"}},
       true,
       Verbs({"EHLO", "RSET", "AUTH LOGIN", "MAIL", "RCPT", "DATA", "<message>", "QUIT"})},
      {"251 accepted", "", "", {{"RCPT", "251 will forward\r\n"}}, true,
       Verbs({"HELO", "RSET", "MAIL", "RCPT", "DATA", "<message>", "QUIT"})},
      {"refused recipient stops the dialogue", "", "", {{"RCPT", "550 no such user\r\n"}}, false,
       Verbs({"HELO", "RSET", "MAIL", "RCPT", "QUIT"})},
      {"wrong password", "user", "bad",
       {{"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"}, {"USER", "334 UGFzc3dvcmQ6\r\n"}, {"PASS", "535 bad credentials\r\n"}},
       false, Verbs({"EHLO", "RSET", "AUTH LOGIN", "USER", "PASS", "QUIT"})},
      {"refused greeting", "", "", {}, false, Verbs({"QUIT"}), "554 no service here\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSmtpRequest request = RequestFor(0);
    request.User = c.User;
    request.Password = c.Password;
    TSmtpScript script;
    script.Replies = c.Replies;
    script.Greeting = c.Greeting;
    std::vector<TSmtpSession> sessions;
    EXPECT_EQ(Send(request, script, sessions), c.Sent);
    // The whole list is compared, so an additional or a missing command fails as well as a wrong
    // one.
    EXPECT_EQ(sessions[0].Commands, c.Dialogue);
    if (c.User == "user" && sessions[0].Lines.size() > 4 && c.Sent && c.Replies.at("AUTH LOGIN")[0] == '3') {
      EXPECT_EQ(sessions[0].Lines[3], Base64Encode("user"));
      EXPECT_EQ(sessions[0].Lines[4], Base64Encode("secret"));
    }
  }
}

// A refused send tells the reporter's own output the server's answer, not
// the conversation, which holds the mail and the start of its archive.
TEST(Smtp, ARefusalIsToldAsTheServersAnswerAlone) {
  std::vector<std::string> told;
  // The handler refers to a local list and is removed before the first assertion that can leave
  // the test.
  SetDebugOutput([&told](const std::string& line) { told.push_back(line); });
  TSmtpRequest request = RequestFor(0);
  request.Body = "Nitrate above the limit at well 7";
  TSmtpScript script;
  // The refusal comes after the whole mail was sent, when the conversation already holds its text.
  script.MessageReply = "554 5.7.1 message refused\r\n";
  std::vector<TSmtpSession> sessions;
  std::string failure;
  {
    // The block ends the server before the session is looked at.
    sessions.assign(1, {});
    TLoopbackServer server([&](TConnection& connection) { RunSmtpSession(connection, script, sessions[0]); });
    request.Port = server.Port;
    EXPECT_FALSE(SendSmtpMail(request, nullptr, &failure));
  }
  SetDebugOutput(nullptr);
  EXPECT_EQ(sessions[0].Commands.back(), "QUIT");
  // One refusal gives one line of output, with the server, the port and the answer.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("[SMTP] 127.0.0.1:" + std::to_string(request.Port) + ": 554 5.7.1 message refused"),
            std::string::npos)
      << told[0];
  // A piece of the body, a command and the heading of a conversation: none of them may be in the
  // line.
  for (const char* leaked : {"Nitrate above", "MAIL FROM", "Socket log"})
    EXPECT_EQ(told[0].find(leaked), std::string::npos) << leaked;
}

TEST(Smtp, TwoRecipientsGetTwoMailsEachWithItsOwnToHeader) {
  TSmtpRequest request = RequestFor(0);
  // Comma and semicolon both separate, and the one at the end adds no third recipient. The server
  // is told to expect exactly two connections.
  request.Recipients = "first@example.org, second@example.org;";
  std::vector<TSmtpSession> sessions;
  ASSERT_TRUE(Send(request, {}, sessions, 2));
  EXPECT_NE(sessions[0].Data.find("To: <first@example.org>\r\n"), std::string::npos);
  EXPECT_NE(sessions[1].Data.find("To: <second@example.org>\r\n"), std::string::npos);
  EXPECT_EQ(sessions[1].Lines[3], "RCPT TO:<second@example.org>");
}

// Two recipients, the second refused by its server: no success, and the
// failure names the refused one with the server's answer, and who has it.
TEST(Smtp, ARecipientRefusedIsAFailureThatNamesItWithTheServersAnswer) {
  TSmtpRequest request = RequestFor(0);
  request.Recipients = "first@example.org, second@example.org";
  // Declared before the server, so it outlives the handler that writes to it.
  std::vector<std::string> delivered;
  // The handler is written out here because the answer to RCPT depends on the address, while a
  // script holds one reply per verb.
  TLoopbackServer server(
      [&](TConnection& connection) {
        connection.Write("220 test ESMTP\r\n");
        std::string line, to;
        while (connection.ReadLine(line)) {
          if (line.rfind("RCPT TO:", 0) == 0) {
            // "RCPT TO:" is 8 characters long, so the address is kept with its angle brackets, as
            // the comparison below expects.
            to = line.substr(8);
            connection.Write(line.find("second") != std::string::npos ? "550 5.1.1 <second@example.org>: Recipient address rejected\r\n"
                                                                       : "250 OK\r\n");
          } else if (line == "DATA") {
            connection.Write("354 go on\r\n");
            // The message is read and dropped up to the line with the single dot; counting it as
            // delivered comes after that.
            while (connection.ReadLine(line) && line != ".") {
            }
            delivered.push_back(to);
            connection.Write("250 queued\r\n");
          } else {
            connection.Write(line == "QUIT" ? "221 bye\r\n" : "250 OK\r\n");
          }
        }
      },
      2);
  request.Port = server.Port;
  std::string failure;
  // One refused recipient makes the whole send fail, although the first one has its mail.
  EXPECT_FALSE(SendSmtpMail(request, nullptr, &failure));
  EXPECT_EQ(delivered, std::vector<std::string>{"<first@example.org>"});
  // The text gives the refused address, the server with its port, the server's answer and, on a
  // second line, who did get the mail.
  EXPECT_EQ(failure, "second@example.org: 127.0.0.1:" + std::to_string(server.Port) + ": 550 5.1.1 <second@example.org>: Recipient address rejected\r\n"
                     "Sent to first@example.org only.");
}

TEST(Smtp, AMultiLineReplyArrivingInPartsIsReadAsOne) {
  // The last line of the EHLO reply comes 1.5 s after the first ones; read
  // as two replies, "RSET" would get the EHLO's tail and the dialogue slip.
  TSmtpRequest request = RequestFor(0);
  request.User = "user";
  request.Password = "secret";
  TSmtpScript script;
  script.SlowMultiLine = true;
  // If the replies slipped by one, AUTH LOGIN would get the 250 meant for RSET instead of its 502,
  // and the list of commands would no longer fit.
  script.Replies = {{"AUTH LOGIN", "502 no\r\n"}, {"RSET", "250 reset done\r\n"}};
  std::vector<TSmtpSession> sessions;
  ASSERT_TRUE(Send(request, script, sessions));
  EXPECT_EQ(sessions[0].Commands, Verbs({"EHLO", "RSET", "AUTH LOGIN", "MAIL", "RCPT", "DATA", "<message>", "QUIT"}));
}

// Addresses are checked before they go into a command or header: a text
// that is no address (a ">" adding MAIL FROM parameters, a line break
// adding a command, bytes beyond ASCII) is refused without a connection
// and the failure says which; a named recipient gives its address.
TEST(Smtp, SenderAndRecipientTextsCannotInjectCommands) {
  struct TCase {
    const char* Name;
    std::string From, Recipients;
    // An empty text marks the cases that must be refused; Failure is then compared instead of the
    // command lines.
    const char* Rcpt;  // the RCPT line sent, or "" when nothing may be sent
    const char* Mail;  // the MAIL line sent
    std::string Failure;
  };
  const TCase cases[] = {
      {"named recipient", "reports@example.org", "Support Desk <support@example.org>",
       "RCPT TO:<support@example.org>", "MAIL FROM:<reports@example.org>", ""},
      {"named sender", "\"Jane \\\"JD\\\" Doe\" <jane@example.org>", "support@example.org",
       "RCPT TO:<support@example.org>", "MAIL FROM:<jane@example.org>", ""},
      {"recipient with a command", "reports@example.org", "victim@example.org\r\nRCPT TO:<other@example.org>", "", "",
       "victim@example.org RCPT TO:<other@example.org>: not a valid e-mail address."},
      {"sender with parameters", "jane@example.org> SIZE=1 AUTH=<x@y.org", "support@example.org", "", "",
       "The sender's address is not valid: jane@example.org> SIZE=1 AUTH=<x@y.org"},
      {"sender beyond ASCII", "j\xC3\xB6rg@example.org", "support@example.org", "", "",
       "The sender's address is not valid: j\xC3\xB6rg@example.org"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // These live outside the block below, so they are checked after the server has gone out of
    // scope.
    std::vector<std::string> lines;
    std::string data;
    std::string failure;
    bool sent;
    {
      TLoopbackServer server(
          [&](TConnection& connection) {
            // The session belongs to the handler, so what the checks need is copied out before it
            // returns.
            TSmtpSession session;
            RunSmtpSession(connection, {}, session);
            lines = session.Lines;
            data = session.Data;
          },
          1, 0, *c.Rcpt ? -1 : 300);
      TSmtpRequest request = RequestFor(server.Port);
      request.From = c.From;
      request.Recipients = c.Recipients;
      sent = SendSmtpMail(request, nullptr, &failure);
    }
    EXPECT_EQ(sent, *c.Rcpt != 0);
    if (*c.Rcpt) {
      // The lines are HELO, RSET, MAIL and RCPT; the indexes 2 and 3 below need at least four of
      // them.
      ASSERT_GE(lines.size(), 4u);
      EXPECT_EQ(lines[2], c.Mail);
      EXPECT_EQ(lines[3], c.Rcpt);
      // The line break in front makes sure that To starts a header line and is not part of another
      // one.
      EXPECT_NE(data.find("\r\nTo: <" + AddressPart(c.Recipients) + ">\r\n"), std::string::npos) << data;
    } else {
      // The first line is printed only when the check fails, and then there is at least one.
      EXPECT_TRUE(lines.empty()) << lines[0];
      EXPECT_EQ(failure, c.Failure);
    }
  }
  // The name goes in quotes before the address, with quotes inside it escaped. An address that
  // already has a name keeps it, so "Desk" stays and "Jane" is dropped.
  EXPECT_EQ(SenderText("a@b.org", "Jane Doe"), "\"Jane Doe\" <a@b.org>");
  EXPECT_EQ(SenderText("a@b.org", "Jane \"JD\" Doe"), "\"Jane \\\"JD\\\" Doe\" <a@b.org>");
  EXPECT_EQ(SenderText("\"Desk\" <desk@b.org>", "Jane"), "\"Desk\" <desk@b.org>");
  EXPECT_EQ(SenderText("Desk <desk@b.org>", "Jane"), "\"Desk\" <desk@b.org>");
  // Commands take the bare address: the name and the brackets fall away, and a plain address stays
  // as it is.
  EXPECT_EQ(EnvelopeAddress("\"Jane Doe\" <a@b.org>"), "a@b.org");
  EXPECT_EQ(EnvelopeAddress("Desk <desk@b.org>"), "desk@b.org");
  EXPECT_EQ(EnvelopeAddress("plain@b.org"), "plain@b.org");
  for (const char* good : {"a@b.org", "first.last+tag@sub.example-site.org", "o'neil@b.co"})
    EXPECT_TRUE(IsMailAddress(good)) << good;
  // Among the refused: a domain without a dot, empty parts, dots at the edge of the name or
  // doubled, blanks, hyphens at the edge of a domain part, brackets, a second @, and a line break
  // at the end.
  for (const char* bad : {"", "a@b", "@b.org", "a@.org", "a@b..org", ".a@b.org", "a.@b.org", "a..b@c.org", "a b@c.org",
                          "a@-b.org", "a@b-.org", "a@b.org>", "<a@b.org", "a@b@c.org", "j\xC3\xB6rg@b.org", "a@b.org\r\n"})
    EXPECT_FALSE(IsMailAddress(bad)) << bad;
}

TEST(Smtp, AttachmentDecodesToTheArchiveAndADotLineArrivesIntact) {
  deliverytest::TTempFolder folder;
  const std::string report = folder.Path + "/report.txt";
  std::ofstream(report, std::ios::binary) << std::string(3000, 'x') << "\r\n.\r\nend";
  const std::string archive = folder.Path + "/BugReport.zip";
  ASSERT_TRUE(deliverytest::MakeArchive(archive, {report}));

  TSmtpRequest request = RequestFor(0);
  // Three lines that could upset the transfer. A lone "." would end the message early, so it goes
  // out as ".."; ".hidden" goes as "..hidden", or the server would take its dot away; "QUIT" must
  // stay text.
  request.Body = "first line\r\n.\r\n.hidden\r\nQUIT\r\nlast line";
  // A missing file and an empty name are passed over without failing the send; the search for
  // missing.png below shows that the mail does not mention it either.
  request.Attachments = {archive, folder.Path + "/missing.png", ""};
  std::vector<TSmtpSession> sessions;
  ASSERT_TRUE(Send(request, {}, sessions));
  const std::string& data = sessions[0].Data;
  // The server undoes the dot-stuffing as RFC 5321 says.
  std::string unstuffed;
  size_t start = 0;
  // Each received line was stored with its line end, so a line break is found for each start that
  // lies before the end.
  while (start < data.size()) {
    size_t end = data.find("\r\n", start);
    std::string line = data.substr(start, end - start);
    // Just one dot is taken off, so ".." becomes "." again.
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    unstuffed += line + "\r\n";
    start = end + 2;
  }
  EXPECT_NE(unstuffed.find("first line\r\n.\r\n.hidden\r\nQUIT\r\nlast line\r\n"), std::string::npos);
  // The body's "QUIT" line is part of the message; the one QUIT command
  // ends the dialogue.
  EXPECT_EQ(sessions[0].Commands, Verbs({"HELO", "RSET", "MAIL", "RCPT", "DATA", "<message>", "QUIT"}));

  // The Base64 lines: 80 characters, the last one shorter.
  const size_t begin = data.find("filename=\"BugReport.zip\"\r\n\r\n");
  ASSERT_NE(begin, std::string::npos);
  const size_t body = begin + std::string("filename=\"BugReport.zip\"\r\n\r\n").size();
  // Base64 has no hyphen, so the first line that begins with two of them is the boundary after the
  // attachment.
  const size_t finish = data.find("\r\n--", body);
  const std::string lines = data.substr(body, finish - body);
  size_t at = 0;
  while (true) {
    const size_t end = lines.find("\r\n", at);
    // The text was cut before the boundary's line break, so the last line has none and is the one
    // allowed to be shorter.
    if (end == std::string::npos) {
      EXPECT_LE(lines.size() - at, AttachmentLineLength);
      break;
    }
    EXPECT_EQ(end - at, AttachmentLineLength);
    at = end + 2;
  }
  EXPECT_EQ(data.find("missing.png"), std::string::npos);
  const std::string encoded = folder.Path + "/attachment.b64";
  // The decoder takes line feeds but not carriage returns, so tr removes those, and the last line
  // gets its missing line feed here.
  std::ofstream(encoded, std::ios::binary) << lines << "\n";
  const std::string decoded = folder.Path + "/decoded.zip";
  // The status of a pipeline is that of its last command, so 0 means that base64 accepted the
  // whole text.
  ASSERT_EQ(std::system(("tr -d '\\r' < '" + encoded + "' | base64 -d > '" + decoded + "'").c_str()), 0);
  EXPECT_EQ(deliverytest::ReadFile(decoded), deliverytest::ReadFile(archive));
  // Testing the archive needs a tool that may not be installed; the comparison of the bytes above
  // runs in either case.
  if (deliverytest::HaveTool("unzip")) {
    EXPECT_EQ(std::system(("unzip -tq '" + decoded + "' > /dev/null").c_str()), 0);
  }
}

TEST(Smtp, MessageHeadersAndEncodings) {
  TMailMessage message;
  message.Date = "Sun, 13 Dec 2026 03:05:09 +0100";
  message.Sender = "\"Jane\" <a@b.org>";
  message.Recipient = "c@d.org";
  // The line break must not start a Bcc header: it turns into a blank and the rest stays in the
  // subject.
  message.Subject = "Error\r\nBcc: x@y.org";
  message.Body = "plain";
  message.MessageId = "42";
  const std::string text = ComposeMailMessage(message);
  // The 4 takes in the empty line that ends the headers, so their order and their number are
  // compared exactly.
  EXPECT_EQ(text.substr(0, text.find("\r\n\r\n") + 4),
            "Date: Sun, 13 Dec 2026 03:05:09 +0100\r\nFrom: \"Jane\" <a@b.org>\r\nSubject: Error Bcc: x@y.org\r\n"
            "To: <c@d.org>\r\nContent-Type: multipart/mixed; boundary=\"=_aqepilnixrihlqlwaxshwvtxzy\";\r\n"
            "MIME-Version: 1.0\r\nMessage-ID: <42@crashreport.quillorane.invalid>\r\n\r\n");
  EXPECT_NE(text.find("Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n"), std::string::npos);
  // The message brings the line with the dot that ends DATA itself, and no line break follows that
  // dot.
  const std::string end = "--=_aqepilnixrihlqlwaxshwvtxzy--\r\n.";
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  // One character beyond ASCII changes the body's part from 7bit to UTF-8 with 8bit.
  message.Body = "Fehler in der Lösung";
  EXPECT_NE(ComposeMailMessage(message).find("charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n"), std::string::npos);

  // 100 bytes give 136 characters: a line of 80 and one of 56.
  const std::string lines = Base64Lines(std::string(100, 'a'));
  // 136 characters and one line break between the two lines; none follows the last.
  EXPECT_EQ(lines.size(), 138u);
  EXPECT_EQ(lines.find("\r\n"), 80u);
  // Blanks around the addresses are cut off, and empty entries between two separators give no
  // recipient.
  EXPECT_EQ(SplitRecipients(" first, second;;third ;"), (std::vector<std::string>{"first", "second", "third"}));
}

namespace {

// A header's text as a mail program reads it: lines unfolded, encoded-words
// decoded (the blanks between two of them are no part of the text).
std::string ReadHeader(const std::string& header) {
  // The two characters of a line break are left out; the blank that begins a folded line stays and
  // counts as part of the text.
  std::string unfolded;
  for (size_t at = 0; at < header.size(); ++at)
    if (header.compare(at, 2, "\r\n") == 0) ++at;
    else unfolded += header[at];
  std::string text;
  // Starts behind the header's name, its colon and the blank.
  for (size_t at = unfolded.find(": ") + 2; at < unfolded.size();) {
    if (unfolded.compare(at, 10, "=?UTF-8?B?") == 0) {
      // The opening mark is 10 characters long. Base64 holds no question mark, so the next "?="
      // ends the word even when the text before it is padded with "=".
      const size_t end = unfolded.find("?=", at + 10);
      text += Base64Decode(unfolded.substr(at + 10, end - at - 10));
      at = end + 2;
      // Blanks between two encoded-words are no part of the text.
      const size_t next = unfolded.find_first_not_of(' ', at);
      // Blanks are skipped only when another encoded word follows; before ordinary text they
      // belong to the subject.
      if (next != std::string::npos && unfolded.compare(next, 10, "=?UTF-8?B?") == 0) at = next;
    } else {
      text += unfolded[at++];
    }
  }
  return text;
}

}  // namespace

// Subjects made from a crash message: non-ASCII text goes as encoded-words
// (expected value from tests/reference/crashreport/mail_subject.py), and no
// header line grows past what mail servers take.
TEST(Smtp, SubjectsAreEncodedAndFoldedAsMailHeadersRequire) {
  EXPECT_EQ(MailHeader("Subject", "Crash report"), "Subject: Crash report");
  // The literal is split after the escape because the "be" that follows would be read as further
  // hex digits.
  EXPECT_EQ(MailHeader("Subject", "Fehler: \xC3\x9C" "berlauf"), "Subject: =?UTF-8?B?RmVobGVyOiDDnGJlcmxhdWY=?=");
  // The first text can be folded at its blanks, the second mixes characters of two, three and four
  // bytes, and the third has more than 1200 characters without a blank to fold at.
  std::string words, utf8, run;
  while (words.size() < 3130) words += "Access violation at address 0000555555561234. ";
  while (utf8.size() < 3130) utf8 += "Zugriffsverletzung bei \xC3\x9C" "berlauf \xE2\x88\x91 \xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x92\xA5 ";
  run = "C:/" + std::string(1200, 'x');
  // The short text has runs of blanks and one at the end, and they have to come back unchanged.
  for (const std::string& subject : {words, utf8, run, std::string("a  b   c ")}) {
    SCOPED_TRACE(subject.substr(0, 20));
    const std::string header = MailHeader("Subject", subject);
    size_t start = 0;
    // Walks from line to line. Without a further line break the end is that of the header, and the
    // next start then lies past it and ends the loop.
    for (size_t end; start <= header.size(); start = end + 2) {
      end = std::min(header.find("\r\n", start), header.size());
      // Line lengths are counted without the line break; 78 is the length that the mail standard
      // recommends as the limit.
      ASSERT_LE(end - start, 78u) << header.substr(start, end - start);
      if (start > 0) {
        EXPECT_EQ(header[start], ' ');  // a folded line goes on after a blank
      }
    }
    // The highest bit is set in bytes beyond ASCII, and testing it works whether char is signed or
    // not.
    EXPECT_EQ(std::count_if(header.begin(), header.end(), [](char c) { return c & 0x80; }), 0);
    // Compared as a truth value, so a failure prints the first 400 characters and not two texts of
    // several thousand.
    EXPECT_TRUE(ReadHeader(header) == subject) << header.substr(0, 400);
  }
  // A line break in the crash message still starts no header of its own.
  EXPECT_EQ(ReadHeader(MailHeader("Subject", "\xC3\x9C\r\nBcc: x@y.org")), "\xC3\x9C Bcc: x@y.org");
  // The user's name in From likewise; the address stays readable.
  EXPECT_EQ(SenderHeader("\"Jane\" <a@b.org>"), "From: \"Jane\" <a@b.org>");
  // Only the name is encoded. The quotes are gone in the text read back, since the encoded word
  // takes their place.
  const std::string from = SenderHeader(SenderText("reports@example.org", "J\xC3\xB6rg M\xC3\xBCller"));
  EXPECT_EQ(ReadHeader(from), "J\xC3\xB6rg M\xC3\xBCller <reports@example.org>");
  EXPECT_EQ(std::count_if(from.begin(), from.end(), [](char c) { return c & 0x80; }), 0);
}

TEST(Smtp, ProgressFollowsTheSentBytesAndCloses) {
  struct TView : TSendProgressView {
    void SetText(const std::string& text) override { Texts.push_back(text); }
    void SetPosition(int percent) override { Positions.push_back(percent); }
    void Close() override { Closed = true; }
    std::vector<std::string> Texts;
    std::vector<int> Positions;
    bool Closed = false;
  } view;
  // Gives the texts by number; 111 is the word in front of the count, as in "Message 1/1: ". A
  // number not listed gives an empty text, because operator[] adds one to the temporary map.
  TDeliveryProgress progress([](int number) {
    return std::map<int, std::string>{{111, "Message"}, {114, "Connecting with server..."},
                                      {115, "Connected with server."}, {116, "Sending message..."}}[number];
  });
  progress.Attach(&view);
  std::vector<TSmtpSession> sessions(1);
  TLoopbackServer server([&](TConnection& connection) { RunSmtpSession(connection, {}, sessions[0]); });
  TSmtpRequest request = RequestFor(server.Port);
  request.Body = std::string(5000, 'b');
  ASSERT_TRUE(SendSmtpMail(request, &progress));
  EXPECT_EQ(view.Texts.front(), "Message 1/1: Connecting with server...");
  // The next check reads the last but one text, which needs two of them.
  ASSERT_GE(view.Texts.size(), 2u);
  EXPECT_EQ(view.Texts[view.Texts.size() - 2], "Message 1/1: Sending message...");
  EXPECT_EQ(view.Texts.back(), std::string("Message 1/1: ") + WaitingForServerText);
  ASSERT_FALSE(view.Positions.empty());
  // A sorted list means that the position did not fall between two reports; it has to end at 100.
  EXPECT_TRUE(std::is_sorted(view.Positions.begin(), view.Positions.end()));
  EXPECT_EQ(view.Positions.back(), 100);
  EXPECT_TRUE(view.Closed);

  // The bar never moves back.
  TView other;
  // No texts are needed here, as only the position is reported.
  TDeliveryProgress bar(nullptr);
  bar.Attach(&other);
  bar.ProgressPosition(40);
  // 30 after 40 is ignored and the position stays at 40.
  bar.ProgressPosition(30);
  EXPECT_EQ(bar.Position(), 40);
}

// A server that checks the whole mail before it answers the end of it
// (here past the per-read wait): the answer is waited for, not taken for
// a timeout; one that never answers within the final wait is a timeout.
TEST(Smtp, TheAnswerToTheEndOfTheMessageIsWaitedForAsServersMayTake) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "late answer" : "no answer");
    TLoopbackServer server([&](TConnection& connection) {
      connection.Write("220 test ESMTP\r\n");
      std::string line;
      while (connection.ReadLine(line)) {
        if (line == "DATA") {
          connection.Write("354 go on\r\n");
          while (connection.ReadLine(line) && line != ".") {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
          // Without an answer the server goes on reading for up to 3000 ms and keeps the
          // connection open, so the client meets a timeout and not a closed connection.
          if (answers) connection.Write("250 queued after checking\r\n");
          else connection.ReadLine(line, 3000);
        } else {
          connection.Write(line == "QUIT" ? "221 bye\r\n" : "250 OK\r\n");
        }
      }
    });
    TSmtpRequest request = RequestFor(server.Port);
    request.Timeout = 500;
    // The server takes 1500 ms. That is past the 500 ms per read in both rounds, within the final
    // 10000 in the first and past the final 1000 in the second.
    request.FinalReplyTimeout = answers ? 10000 : 1000;
    std::string failure;
    EXPECT_EQ(SendSmtpMail(request, nullptr, &failure), answers);
    EXPECT_EQ(failure, answers ? "" : "support@example.org: 127.0.0.1:" + std::to_string(server.Port) + ": Socket timeout.");
  }
}

TEST(Smtp, FailuresAreReportedNotThrown) {
  // Nobody listens on the port: the connection fails and the mail is not sent.
  uint16_t port;
  { TLoopbackServer closed([](TConnection&) {}, 0); port = closed.Port; }
  // The server that had this port is gone, so the number was valid a moment ago and nothing
  // listens there now.
  TSmtpRequest request = RequestFor(port);
  EXPECT_FALSE(SendSmtpMail(request, nullptr));
  // A server that greets with something else than 220.
  TLoopbackServer busy([](TConnection& connection) { connection.Write("554 go away\r\n"); });
  // The same request is used again, with the port of the server that refuses in its greeting.
  request.Port = busy.Port;
  EXPECT_FALSE(SendSmtpMail(request, nullptr));
}

namespace {

// A DNS server stub on UDP loopback: each query is answered by the script
// with zero or more datagrams.
class TDnsStub {
public:
  using TScript = std::function<std::vector<std::string>(const std::string& query)>;
  explicit TDnsStub(TScript script) : Script(std::move(script)) {
    // The address keeps port 0, so the system picks a free one, which is then read back. The
    // thread starts once the socket is ready, and the resolver is pointed at the stub last.
    Socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &length);
    Port = ntohs(address.sin_port);
    Thread = std::thread([this] {
      char buffer[512];
      for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = ::recvfrom(Socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        // Tested after the receive, so the datagram that wakes the thread at the end is neither
        // counted nor answered.
        if (got <= 0 || Stopping) return;
        ++Queries;
        for (const std::string& reply : Script(std::string(buffer, static_cast<size_t>(got))))
          ::sendto(Socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
      }
    });
    SetDnsServersForTesting({"127.0.0.1"}, Port);
  }
  ~TDnsStub() {
    SetDnsServersForTesting({});
    // Set before the datagram goes out; otherwise the thread could take it for a query and wait
    // again.
    Stopping = true;
    ::shutdown(Socket, SHUT_RDWR);
    // A datagram to itself wakes the receiving thread.
    const int waker = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(Port);
    ::sendto(waker, "x", 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(waker);
    // The thread still uses the socket, so it has to end before the socket is closed.
    Thread.join();
    ::close(Socket);
  }
  uint16_t Port = 0;
  // Counted in the stub's thread and read by the test, hence atomic.
  std::atomic<int> Queries{0};

private:
  TScript Script;
  int Socket = -1;
  std::atomic<bool> Stopping{false};
  std::thread Thread;
};

// Network order, the high byte first: 0x8180 becomes the bytes 81 80.
std::string Word16(unsigned value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }

// An answer record whose owner points at the question's name.
std::string Record(unsigned type, const std::string& data) {
  // C0 0C points to offset 12, where the question's name starts behind the 12 header bytes. Type,
  // class 1, a lifetime of 0x0E10 (3600) seconds and the length of the data follow. The literals
  // give their length because they can hold zero bytes.
  return std::string("\xC0\x0C", 2) + Word16(type) + Word16(1) + std::string("\0\0\x0E\x10", 4) + Word16(static_cast<unsigned>(data.size())) + data;
}

// A reply to query: its id (changed by idDelta), the flags, the question
// and the records.
std::string Reply(const std::string& query, const std::vector<std::string>& records, int idDelta = 0,
                  unsigned flags = 0x8180) {
  // The bytes are read as unsigned so that high values do not turn negative, and the mask lets
  // 0xFFFF plus 1 wrap to 0.
  const unsigned id = ((static_cast<unsigned char>(query[0]) << 8 | static_cast<unsigned char>(query[1])) + idDelta) & 0xFFFF;
  // The header counts one question, the records as answers and nothing else, then the question is
  // copied from the query. 0x8180 marks a reply without error; 0x8183 has error code 3 in its last
  // four bits.
  return Word16(id) + Word16(flags) + Word16(1) + Word16(static_cast<unsigned>(records.size())) + Word16(0) + Word16(0) +
         query.substr(12) + [&] {
           std::string all;
           for (const std::string& r : records) all += r;
           return all;
         }();
}

// MX data: preference and the exchange "<label>." followed by a pointer
// to the question's name.
std::string MxData(unsigned preference, const std::string& label) {
  // For 10 and "mail" this gives 00 0A, 04, the four letters and C0 0C, nine bytes that read as
  // mail.example.org for a question about example.org.
  return Word16(preference) + static_cast<char>(label.size()) + label + std::string("\xC0\x0C", 2);
}

}  // namespace

TEST(Mx, RepliesAreMatchedAndReadWithCompression) {
  struct TCase {
    const char* Name;
    std::function<std::vector<std::string>(const std::string&)> Script;
    std::string Host;  // empty: the lookup fails
  };
  const std::vector<TCase> cases = {
      {"compressed exchange", [](const std::string& q) { return std::vector<std::string>{Reply(q, {Record(15, MxData(10, "mail"))})}; },
       "mail.example.org"},
      {"a reply to another query is passed over",
       [](const std::string& q) {
         // The first datagram has the query's id plus 1, the second the right one; the client has
         // to go on waiting after the first.
         return std::vector<std::string>{Reply(q, {Record(15, MxData(10, "spoofed"))}, 1), Reply(q, {Record(15, MxData(10, "mx1"))})};
       },
       "mx1.example.org"},
      {"non-MX answers are skipped, the lowest preference wins",
       [](const std::string& q) {
         // Type 5 is an alias and no mail server. Preference 5 wins although 20 comes before it.
         return std::vector<std::string>{Reply(q, {Record(5, std::string("\x05other\xC0\x0C", 8)), Record(15, MxData(20, "backup")),
                                                   Record(15, MxData(5, "primary"))})};
       },
       "primary.example.org"},
      {"an error reply gives nothing",
       [](const std::string& q) { return std::vector<std::string>{Reply(q, {Record(15, MxData(10, "mail"))}, 0, 0x8183)}; }, ""},
      {"a query echoed back is no answer",
       [](const std::string& q) { return std::vector<std::string>{q}; }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new stub for each case, so its count of queries starts at 0.
    TDnsStub stub(c.Script);
    if (c.Host.empty()) {
      try {
        // A short wait, because a case without a usable reply may run through it on each of its
        // tries.
        ResolveMX("support@example.org", 300);
        // Without this line a lookup that succeeds would pass unnoticed.
        ADD_FAILURE() << "resolved";
      } catch (const EDeroroSocketError& error) {
        // The error names the domain, which is the part of the address after the @.
        EXPECT_STREQ(error.what(), "Cannot resolve the \"example.org\" MX record.");
      }
      EXPECT_EQ(stub.Queries, 3);  // three tries of the one server
    } else {
      EXPECT_EQ(ResolveMX("support@example.org", 3000), c.Host);
    }
  }
}

TEST(Mx, QueryLayoutAndDamagedReplies) {
  // 12 header bytes, 13 for the name with its length bytes and the closing zero, 2 for type 15 and
  // 2 for class 1 make 29. The id 0x4142 shows as "AB".
  EXPECT_EQ(BuildMxQuery("example.org", 0x4142),
            std::string("AB\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x07" "example\x03org\x00\x00\x0F\x00\x01", 29));
  const std::string query = BuildMxQuery("example.org", 7);
  const std::string good = Reply(query, {Record(15, MxData(1, "mx"))});
  // The id given here has to be that of the query, 7. The name is put together from the label "mx"
  // and the pointer to the question.
  EXPECT_EQ(ParseMxReply(good, 7), "mx.example.org");
  // Every cut of the reply and a pointer loop end without a name.
  for (size_t size = 0; size < good.size(); ++size) EXPECT_EQ(ParseMxReply(good.substr(0, size), 7), "") << size;
  std::string loop = Reply(query, {Record(15, Word16(1) + std::string("\xC0\x2F", 2))});
  EXPECT_EQ(ParseMxReply(loop, 7), "");

  const std::string servers = "/tmp/quill-resolv-test.conf";
  deliverytest::WriteFile(servers, "# comment\nnameserver 10.0.0.1\nnameserver ::1\nnameserver 0.0.0.0\nsearch x\nnameserver 10.0.0.2\n");
  std::vector<std::string> found = DnsServers(servers);
  std::remove(servers.c_str());
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0], "10.0.0.1");
  EXPECT_EQ(found[1], "10.0.0.2");
  // A fallback server, if one is set, comes after those of the file and makes three.
  EXPECT_EQ(found.size(), FallbackDnsServer[0] ? 3u : 2u);
}
