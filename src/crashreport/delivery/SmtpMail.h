#pragma once
// The report mail by SMTP: the MIME message (one text part, the files as
// Base64 attachments) and the dialogue with a configured server or with
// each recipient's mail exchanger.
//
// Runs in the delivering thread. Never throws: failures give false and are
// recorded as delivery failures (eeEmailSMTPError, "SMTP").
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crashreport {

class TDeliveryProgress;

// The boundary between the parts of a report mail.
inline constexpr char MailBoundary[] = "=_aqepilnixrihlqlwaxshwvtxzy";
// The domain of the Message-ID header.
inline constexpr char MessageIdDomain[] = "crashreport.quillorane.invalid";
// Base64 line length of attachments.
constexpr size_t AttachmentLineLength = 80;

// Every run of characters below 32 becomes one blank.
std::string FoldControlCharacters(const std::string& text);
// The GECOS name of the user, else the login name.
std::string RegisteredOwner();
// The address of a sender or recipient text: the part inside the angle
// brackets of "Name <address>" (or "\"Name\" <address>"), else the whole
// text; blanks around it trimmed.
std::string AddressPart(const std::string& text);
// The name of "Name <address>" (its quotes taken off), else "".
std::string NamePart(const std::string& text);
// Whether address may go into the mail as it is: local@domain in ASCII,
// the local part a dot-atom (RFC 5322: letters, digits and
// !#$%&'*+-/=?^_`{|}~ between single dots), the domain two or more labels
// of letters, digits and inner hyphens; at most 254 characters, the local
// part at most 64.
bool IsMailAddress(const std::string& address);
// "\"name\" <address>": the name of from when it has one, else owner (its
// control characters folded, its quotes and backslashes escaped); the
// address is AddressPart(from).
std::string SenderText(const std::string& from, const std::string& owner);
// The address inside the sender text's last angle brackets, or the whole
// text.
std::string EnvelopeAddress(const std::string& sender);
// "Name: value" as a header line (without its line end): control
// characters folded; ASCII text folded at blanks into lines of about 78
// characters, other text (or a word too long for a line of 998) as UTF-8
// encoded-words, one a line.
std::string MailHeader(const std::string& name, const std::string& value);
// "From: " and the sender as SenderText gives it, its quoted name as
// encoded-words when it holds letters beyond ASCII.
std::string SenderHeader(const std::string& sender);
// Base64 of data in lines of AttachmentLineLength, each full line with CR-LF.
std::string Base64Lines(const std::string& data);

struct TMailMessage {
  std::string Date;       // RFC 822 date text
  std::string Sender;     // as SenderText gives it
  std::string Recipient;
  std::string Subject;
  std::string Body;
  std::string MessageId;  // the part before "@"
  // Files to attach: each path and the name shown for it. Missing or blank
  // paths are passed over.
  std::vector<std::pair<std::string, std::string>> Files;
};
// The DATA of one mail, dot-stuffed and ending with the line "." (without
// its line end, which the command adds).
std::string ComposeMailMessage(const TMailMessage& message);

struct TSmtpRequest {
  bool Direct = false;  // to each recipient's mail exchanger, port 25
  std::string From, Server;
  uint16_t Port = 25;
  std::string User, Password;
  std::string Recipients;  // separated by "," or ";"
  std::string Subject, Body;
  std::vector<std::string> FileNames;    // attached first
  std::vector<std::string> Attachments;  // then these
  // The name a file travels under (MakeOutputFileName); the file's own
  // name when empty.
  std::function<std::string(const std::string&)> OutputName;
  int Timeout = 30000;  // per read, milliseconds
  // The wait for the answer to the end of the message: the server may
  // check the whole mail first, and RFC 5321 (4.5.3.2.6) gives it 10
  // minutes.
  int FinalReplyTimeout = 600000;
};

// The send window's text while the server has the whole message and
// its answer is awaited.
inline constexpr char WaitingForServerText[] = "Waiting for the server to accept the message...";

// "a, b;" -> {"a", "b"}.
std::vector<std::string> SplitRecipients(const std::string& text);

// One mail to recipient (an address IsMailAddress took) through host;
// raises on failure.
bool SendSmtpMessage(const TSmtpRequest& request, const std::string& host, uint16_t port, const std::string& user,
                     const std::string& password, const std::string& recipient, TDeliveryProgress* progress);
// One mail per recipient (the address part of each; a sender or
// recipient that is no valid address, or holds a control character, is
// refused without a connection); true when every one went out. Else failure
// (when given) says why, a line for each recipient that did not get it
// (with the server's answer), and names those that did.
bool SendSmtpMail(const TSmtpRequest& request, TDeliveryProgress* progress, std::string* failure = nullptr);

}  // namespace crashreport
