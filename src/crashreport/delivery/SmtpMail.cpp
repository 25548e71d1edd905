#include "delivery/SmtpMail.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>

#include "delivery/Base64.h"
#include "delivery/SendProgress.h"
#include "report/ReporterUtils.h"
#include "delivery/Sockets.h"
#include "report/GeneralRoutines.h"
#include "ui/InternalFailure.h"
#include "ui/ProcessServices.h"
#include "Streams.h"

namespace crashreport {

namespace {

constexpr size_t MaxHostName = 250;

std::string LocalHostName() {
  char name[MaxHostName + 1] = {};
  if (::gethostname(name, MaxHostName) != 0) return "localhost";
  name[MaxHostName] = 0;
  return name[0] ? name : "localhost";
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A line of the data that begins with "." gets a second one, so the server
// never takes a line of the text for the end of the mail (RFC 5321 4.5.2).
std::string DotStuff(const std::string& data) {
  std::string out;
  out.reserve(data.size() + 16);
  bool lineStart = true;
  for (char c : data) {
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  return out;
}

bool HasEightBit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

}  // namespace

// A header or command line never carries a line break: each run of
// characters below 32 becomes one blank, the report's own rule.
std::string FoldControlCharacters(const std::string& text) { return PrintableText(text); }

std::string RegisteredOwner() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
    std::string gecos = found->pw_gecos ? found->pw_gecos : "";
    gecos = TrimSpaces(gecos.substr(0, gecos.find(',')));
    if (!gecos.empty()) return gecos;
    if (found->pw_name && found->pw_name[0]) return found->pw_name;
  }
  const char* login = ::getenv("USER");
  return login ? login : "";
}

std::string AddressPart(const std::string& text) {
  const size_t open = text.rfind('<');
  if (open != std::string::npos) {
    const size_t close = text.find('>', open);
    if (close != std::string::npos && TrimSpaces(text.substr(close + 1)).empty())
      return TrimSpaces(text.substr(open + 1, close - open - 1));
  }
  return TrimSpaces(text);
}

std::string NamePart(const std::string& text) {
  const size_t open = text.rfind('<');
  if (open == std::string::npos || AddressPart(text) == TrimSpaces(text)) return {};
  std::string name = TrimSpaces(text.substr(0, open));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    std::string unquoted;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      if (name[i] == '\\' && i + 2 < name.size()) ++i;
      unquoted += name[i];
    }
    name = unquoted;
  }
  return name;
}

bool IsMailAddress(const std::string& address) {
  const size_t at = address.rfind('@');
  if (address.size() > 254 || at == std::string::npos || at == 0 || at > 64 || at + 1 >= address.size()) return false;
  const std::string local = address.substr(0, at), domain = address.substr(at + 1);
  static const std::string Special = "!#$%&'*+-/=?^_`{|}~";
  char previous = '.';
  for (char c : local) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '.') {
      if (previous == '.') return false;
    } else if (byte >= 128 || (!std::isalnum(byte) && Special.find(c) == std::string::npos)) {
      return false;
    }
    previous = c;
  }
  if (previous == '.') return false;
  size_t labels = 0, length = 0;
  previous = '.';
  for (char c : domain + ".") {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '.') {
      if (length == 0 || length > 63 || previous == '-') return false;
      ++labels;
      length = 0;
    } else if (byte < 128 && (std::isalnum(byte) || (c == '-' && length > 0))) {
      ++length;
    } else {
      return false;
    }
    previous = c;
  }
  return labels >= 2;
}

std::string SenderText(const std::string& from, const std::string& owner) {
  const std::string given = NamePart(from);
  const std::string name = FoldControlCharacters(given.empty() ? owner : given);
  std::string quoted;
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "\"" + quoted + "\" <" + FoldControlCharacters(AddressPart(from)) + ">";
}

std::string EnvelopeAddress(const std::string& sender) { return AddressPart(sender); }

std::string Base64Lines(const std::string& data) {
  const std::string encoded = Base64Encode(data);
  std::string out;
  out.reserve(encoded.size() + encoded.size() / AttachmentLineLength * 2 + 2);
  for (size_t start = 0; start < encoded.size(); start += AttachmentLineLength) {
    const size_t length = std::min(AttachmentLineLength, encoded.size() - start);
    out.append(encoded, start, length);
    if (length == AttachmentLineLength) out += "\r\n";
  }
  return out;
}

namespace {

// Shorter header lines than this are what mail programs show best; no line
// may be longer than 998 characters.
constexpr size_t MailHeaderLineLength = 78, MailHeaderLineLimit = 998;
// The UTF-8 bytes of one encoded-word: 39 give 52 Base64 characters, and
// with "=?UTF-8?B?" and "?=" a word of 64, so that even the first line
// ("Subject: " and the word) stays within the 76 such lines may have.
constexpr size_t EncodedWordBytes = 39;

// Folded at blanks into lines of about MailHeaderLineLength; false when a word
// is too long for one line.
bool FoldAtBlanks(const std::string& name, const std::string& value, std::string& header) {
  header = name + ":";
  size_t lineStart = 0;
  bool lineHasWord = false;
  for (size_t start = 0;;) {
    const size_t blank = value.find(' ', start);
    const std::string word = value.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    if (name.size() + 2 + word.size() > MailHeaderLineLimit) return false;
    // Unfolding takes away the line break only: the blank stays.
    if (!word.empty() && lineHasWord && header.size() - lineStart + 1 + word.size() > MailHeaderLineLength) {
      header += "\r\n";
      lineStart = header.size();
    }
    header += " " + word;
    lineHasWord = lineHasWord || !word.empty();
    if (blank == std::string::npos) return true;
    start = blank + 1;
  }
}

}  // namespace

namespace {

// Text as encoded-words of whole UTF-8 characters, one a line after the
// first; the blanks between them are no part of the text.
std::string EncodedWords(const std::string& text) {
  std::string words;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.size(), start + EncodedWordBytes);
    while (end > start + 1 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (start > 0) words += "\r\n ";
    words += "=?UTF-8?B?" + Base64Encode(std::string_view(text).substr(start, end - start)) + "?=";
    start = end;
  }
  return words;
}

}  // namespace

std::string MailHeader(const std::string& name, const std::string& value) {
  const std::string text = FoldControlCharacters(value);
  std::string header;
  if (!HasEightBit(text) && FoldAtBlanks(name, text, header)) return header;
  return name + ": " + EncodedWords(text);
}

std::string SenderHeader(const std::string& sender) {
  // A name of the user's with letters beyond ASCII ("Jörg") is encoded;
  // the address itself (checked before the mail is made) stays as it is.
  const size_t close = sender.rfind("\" <");
  if (!HasEightBit(sender) || sender.empty() || sender[0] != '"' || close == std::string::npos)
    return "From: " + sender;
  return "From: " + EncodedWords(NamePart(sender)) + "\r\n " + sender.substr(close + 2);
}

std::string ComposeMailMessage(const TMailMessage& message) {
  const std::string boundary = MailBoundary;
  std::string text;
  text += "Date: " + message.Date + "\r\n";
  text += SenderHeader(message.Sender) + "\r\n";
  text += MailHeader("Subject", message.Subject) + "\r\n";
  text += "To: <" + FoldControlCharacters(message.Recipient) + ">\r\n";
  text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\";\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Message-ID: <" + message.MessageId + "@" + MessageIdDomain + ">\r\n";
  text += "\r\n";
  text += "This is a multi-part message in MIME format\r\n\r\n";
  text += "--" + boundary + "\r\n";
  // A body with bytes above 127 (UTF-8 texts) is labelled as such, so mail
  // programs neither mangle nor reject it.
  if (HasEightBit(message.Body))
    text += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n";
  else
    text += "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n";
  text += "\r\n" + message.Body + "\r\n";
  for (const auto& [path, name] : message.Files) {
    if (TrimSpaces(path).empty()) continue;
    std::string data;
    if (!FileExists(path) || !ReadWholeFile(path, data)) continue;
    const std::string type = UpperCase(ExtractFileExt(path)) == ".PNG" ? "image/png" : "application/octet-stream";
    text += "\r\n--" + boundary + "\r\n";
    text += "Content-Type: " + type + ";\r\n";
    text += "        name=\"" + name + "\"\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    text += "Content-Disposition: attachment;\r\n";
    text += "        filename=\"" + name + "\"\r\n\r\n";
    text += Base64Lines(data) + "\r\n";
  }
  text += "--" + boundary + "--\r\n";
  return DotStuff(text) + ".";
}

std::vector<std::string> SplitRecipients(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text + ",") {
    if (c == ',' || c == ';') {
      piece = TrimSpaces(piece);
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  return pieces;
}

bool SendSmtpMessage(const TSmtpRequest& request, const std::string& host, uint16_t port, const std::string& user,
                     const std::string& password, const std::string& recipient, TDeliveryProgress* progress) {
  auto text = [&](int number) { return progress && progress->GetText ? progress->GetText(number) : std::string(); };
  if (progress) progress->ProgressStepText(text(114));
  TDeroroClientSMTP client(host, request.Timeout, true, port);
  // The send window's Cancel ends every wait at once.
  if (progress) client.Cancelled = [progress] { return progress->Cancelled(); };
  // However the dialogue ends (a refusal raises, a refused greeting too),
  // it ends with QUIT once connected.
  struct TQuitAtEnd {
    TDeroroClientSMTP& Client;
    ~TQuitAtEnd() { Client.Quit(); }
  } quit{client};
  client.Open();
  const std::string sender = SenderText(request.From, RegisteredOwner());
  const std::string envelope = EnvelopeAddress(sender);
  if (progress) progress->ProgressStepText(text(115));
  bool ok;
  if (user.empty() && password.empty()) {
    ok = client.Command("HELO " + LocalHostName(), {250}) && client.Command("RSET", {250}) &&
         client.Command("MAIL FROM:<" + FoldControlCharacters(envelope) + ">", {250});
  } else {
    ok = client.Command("EHLO " + LocalHostName(), {250}) && client.Command("RSET", {250}) &&
         client.Command("AUTH LOGIN", {334, 500, 502});
    // A server without authentication (500, 502) takes the mail anyway.
    const bool loginOffered = ok && ReplyCode(client.LastReply) == 334;
    if (ok && loginOffered) ok = client.Command(Base64Encode(user), {334, 500, 502});
    if (ok && loginOffered && ReplyCode(client.LastReply) == 334)
      ok = client.Command(Base64Encode(password), {235, 500, 502});
    ok = ok && client.Command("MAIL FROM:<" + FoldControlCharacters(envelope) + ">", {250});
  }
  if (progress) progress->ProgressStepText(text(116));
  TMailMessage message;
  message.Date = MailDateText(std::time(nullptr));
  message.Sender = sender;
  message.Recipient = recipient;
  message.Subject = request.Subject;
  message.Body = request.Body;
  message.MessageId = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
  auto add = [&](const std::string& path) {
    message.Files.emplace_back(path, request.OutputName ? request.OutputName(path) : ExtractFileName(path));
  };
  for (const std::string& name : request.Attachments) add(name);
  for (const std::string& name : request.FileNames) add(name);
  const std::string data = ComposeMailMessage(message);
  if (ok) {
    // The recipient is a checked address (SendSmtpMail): nothing in it can
    // end the command early or add parameters.
    ok = client.Command("RCPT TO:<" + recipient + ">", {250, 251}) &&
         client.Command("DATA", {354});
  }
  if (progress && progress->Shown())
    client.OnSent = [progress](size_t sent, size_t total) {
      progress->ProgressPosition(static_cast<int>(total ? sent * 100 / total : 0));
      // All of it is there: the answer may take minutes, and the window
      // says what it waits for.
      if (sent >= total) progress->ProgressStepText(WaitingForServerText);
    };
  // The answer to the end of the message comes once the server has
  // checked it: it gets the time mail servers are allowed.
  client.Timeout = std::max(request.Timeout, request.FinalReplyTimeout);
  if (ok) ok = client.Command(data, {250});
  client.Timeout = request.Timeout;
  client.OnSent = nullptr;
  return ok;
}

bool SendSmtpMail(const TSmtpRequest& request, TDeliveryProgress* progress, std::string* failure) {
  std::string reasons;
  auto add = [&reasons](const std::string& line) { reasons += (reasons.empty() ? "" : "\r\n") + line; };
  // Why, in one line: the server's refused answer, never the whole
  // conversation (it holds the start of the report's archive).
  auto whyOf = [](const std::exception& error) {
    const auto* socket = dynamic_cast<const EDeroroSocketError*>(&error);
    const std::string what = error.what();
    return socket && !socket->Reason.empty() ? socket->Reason : what.substr(0, what.find_first_of("\r\n"));
  };
  auto note = [&add, &whyOf](const std::string& recipient, const std::exception& error) {
    const std::string why = whyOf(error);
    ReportWarning(eeEmailSMTPError, "[SMTP] " + why);
    add(recipient.empty() ? why : FoldControlCharacters(recipient) + ": " + why);
  };
  TSmtpRequest expanded = request;
  expanded.Subject = ExpandVariables(request.Subject);
  expanded.Body = ExpandVariables(request.Body);
  const std::vector<std::string> recipients = SplitRecipients(request.Recipients);
  std::vector<std::string> sentTo;
  bool result = false;
  // Only checked addresses go into the commands and headers: a ">" would
  // add parameters to MAIL FROM, bytes beyond ASCII reach the headers raw.
  if (!IsMailAddress(AddressPart(request.From)) || FoldControlCharacters(request.From) != request.From) {
    add("The sender's address is not valid: " + FoldControlCharacters(request.From));
    ReportWarning(eeEmailSMTPError, "[SMTP] " + reasons);
  } else {
    try {
      for (size_t i = 0; i < recipients.size(); ++i) {
        if (progress) progress->SetSteps(static_cast<int>(i + 1), static_cast<int>(recipients.size()));
        const std::string address = AddressPart(recipients[i]);
        if (!IsMailAddress(address) || FoldControlCharacters(recipients[i]) != recipients[i]) {
          add(FoldControlCharacters(recipients[i]) + ": not a valid e-mail address.");
          continue;
        }
        std::string host = request.Server, user = request.User, password = request.Password;
        uint16_t port = request.Port;
        if (request.Direct) {
          port = 25;
          if (progress) progress->ProgressStepText(progress->GetText ? progress->GetText(112) : std::string());
          host = ResolveMX(address, 30000);
          user.clear();  // direct delivery never authenticates
          password.clear();
        }
        try {
          if (SendSmtpMessage(expanded, host, port, user, password, address, progress)) sentTo.push_back(address);
        } catch (const EDeroroSendCancelled&) {
          throw;  // the other recipients get nothing either
        } catch (const EDeroroSocketError& error) {
          // One recipient's server failing does not stop the others.
          note(recipients[i], error);
        }
      }
      // A mail that one recipient's server refused is no success, though
      // the others have it.
      result = !recipients.empty() && sentTo.size() == recipients.size();
    } catch (const std::exception& error) {
      note("", error);
      result = false;
    }
  }
  if (progress) progress->ProgressDone();
  if (failure) {
    *failure = result ? std::string() : reasons.empty() ? std::string("No recipient.") : reasons;
    if (!result && !sentTo.empty()) {
      std::string names;
      for (const std::string& name : sentTo) names += (names.empty() ? "" : ", ") + name;
      *failure += "\r\nSent to " + names + " only.";
    }
  }
  return result;
}

}  // namespace crashreport
