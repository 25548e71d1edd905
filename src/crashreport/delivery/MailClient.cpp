/*
 * Turns a report into a command line for a desktop helper program and runs it to its end. Both
 * ways of sending expand the variables in subject and body, reduce the recipients to checked
 * addresses through MailtoAddresses, and start the program through RunAndWait. The compose path
 * passes text and files as separate arguments, while the link path packs everything into one
 * percent-encoded argument. No state is kept between calls, and the calling thread blocks until
 * the started program ends.
 */
#include "delivery/MailClient.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "delivery/SmtpMail.h"
#include "report/GeneralRoutines.h"
#include "ui/InternalFailure.h"
#include "ui/ProcessServices.h"

// POSIX leaves the declaration of this variable to the program. Passing it on gives the child the
// same environment, PATH included.
extern char** environ;

namespace crashreport {

std::vector<std::string> SplitNameList(const std::string& text) { return SplitRecipients(text); }

// The list must hold at least the program name, since argv[0] is what gets looked up. A result of
// -1 covers a failed start and a failed wait; every other result is zero or positive.
int RunAndWait(const std::vector<std::string>& arguments, std::string& errorText) {
  std::vector<char*> argv;
  // The pointers borrow the strings' own storage, so the list has to stay unchanged until the
  // spawn call returns.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  // The user's mail program gets its signals back: the handler thread that
  // starts it blocks nearly all of them.
  // It gets nothing of the crashed program's but the standard streams.
  const TCleanSpawnAttributes attributes;
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  std::vector<TCleanFileActions::TPlace> places;
  // When /dev/null cannot be opened the list stays empty and the program is started all the same.
  if (null >= 0) places = {{null, STDOUT_FILENO}, {null, STDERR_FILENO}};
  const TCleanFileActions actions(places);
  const int started = ::posix_spawnp(&child, argv[0], actions.get(), attributes.get(), argv.data(), environ);
  if (null >= 0) ::close(null);
  // posix_spawnp returns the error number itself, so the text comes from its result and not from
  // errno.
  if (started != 0) {
    errorText = std::strerror(started);
    return -1;
  }
  int status = 0;
  pid_t waited;
  // A signal handled in this thread can interrupt the wait; without the retry the child would be
  // left unreaped and its exit code lost.
  do waited = ::waitpid(child, &status, 0);
  while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    errorText = std::strerror(errno);
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  errorText = "ended by signal " + std::to_string(WTERMSIG(status));
  // Same numbering as a shell uses: a child ended by signal 9 gives 137, which callers see as a
  // failed run, not as a failed start.
  return 128 + WTERMSIG(status);
}

bool SendMapiMail(const std::string& recipients, const std::string& subject, const std::string& body,
                  const std::vector<std::string>& fileNames, const std::vector<std::string>& attachments,
                  std::string* failure) {
  // The compose program refuses an option with an empty value: an empty
  // subject or body is left out.
  std::vector<std::string> arguments = {MailComposeProgram};
  // Expanded first, folded second, so a line break brought in by a variable's value is folded as
  // well.
  const std::string subjectText = FoldControlCharacters(ExpandVariables(subject));
  const std::string bodyText = ExpandVariables(body);
  if (!subjectText.empty()) arguments.insert(arguments.end(), {"--subject", subjectText});
  if (!bodyText.empty()) arguments.insert(arguments.end(), {"--body", bodyText});
  auto attach = [&](const std::string& name) {
    if (!name.empty() && FileExists(name)) {
      arguments.push_back("--attach");
      arguments.push_back(name);
    }
  };
  for (const std::string& name : fileNames) attach(name);
  for (const std::string& name : attachments) attach(name);
  for (const std::string& address : MailtoAddresses(recipients)) {
    // A recipient is never read as an option of the compose program.
    if (address[0] == '-') continue;
    arguments.push_back(address);
  }
  std::string error;
  const int code = RunAndWait(arguments, error);
  if (code < 0) {
    ReportWarning(eeEmailMAPIError, "Cannot start the mail program. (" + std::string(MailComposeProgram) + ": " + error + ")");
    if (failure) *failure = std::string(MailComposeProgram) + ": " + error;
    return false;
  }
  if (code != 0) {
    ReportWarning(eeEmailMAPIError, "The mail program could not send the message. (" + std::string(MailComposeProgram) +
                                        " exit code " + std::to_string(code) + ")");
    if (failure) *failure = std::string(MailComposeProgram) + " exit code " + std::to_string(code);
    return false;
  }
  return true;
}

std::string UserDocumentsFolder() {
  const char* home = std::getenv("HOME");
  const std::string homeFolder = home && *home ? home : "";
  // user-dirs.dirs holds lines like XDG_DOCUMENTS_DIR="$HOME/Documents".
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs =
      (config && *config ? std::string(config) : homeFolder + "/.config") + "/user-dirs.dirs";
  std::ifstream in(dirs);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    // True only for lines that begin with the key, so comments and the other folders' entries are
    // skipped.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With HOME as /home/ann, "$HOME/Papers" loses its first five characters and becomes
    // /home/ann/Papers.
    if (value.rfind("$HOME", 0) == 0) value = homeFolder + value.substr(5);
    if (!value.empty() && value[0] == '/' && FolderExists(value)) return value;
  }
  if (!homeFolder.empty() && FolderExists(homeFolder + "/Documents")) return homeFolder + "/Documents";
  // Empty when HOME is unset or empty, so a caller can get no folder at all.
  return homeFolder;
}

bool SendMapiMailFiles(const std::string& recipients, const std::string& subject, const std::string& body,
                       const std::string& fileNamesText) {
  return SendMapiMail(recipients, subject, body, SplitNameList(fileNamesText), {});
}

std::string MailtoEncode(const std::string& text) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  // Three characters per byte is the longest possible result, so the string never grows again.
  out.reserve(text.size() * 3);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes above 127 are encoded too (RFC 6068): raw, they make the link
    // invalid and mail programs guess their meaning.
    if (std::isalnum(byte) || c == '-') {
      out += c;
    } else {
      out += '%';
      // The high half of the byte comes first: a line feed, 0x0A, gives "%0A".
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    }
  }
  return out;
}

std::vector<std::string> MailtoAddresses(const std::string& recipients) {
  std::vector<std::string> addresses;
  for (const std::string& recipient : SplitNameList(recipients)) {
    const std::string address = AddressPart(recipient);
    // The whole entry is compared with its folded form, not just the address, so a control
    // character in a display name also rules the recipient out.
    if (IsMailAddress(address) && FoldControlCharacters(recipient) == recipient)
      addresses.push_back(address);
    else
      ReportWarning(eeEmailMAPIError, "Not a valid e-mail address: " + FoldControlCharacters(recipient));
  }
  return addresses;
}

std::string MailtoLink(const std::string& recipients, const std::string& subject, const std::string& body,
                       const std::string& reportText) {
  // Each field encoded: an address's "?" or "&" would start fields of its
  // own, and a subject keeps no line break (a header of one line).
  std::string to;
  for (const std::string& address : MailtoAddresses(recipients)) {
    // The comma between addresses is added raw because it separates them; a comma inside an
    // address would be encoded.
    to += to.empty() ? "" : ",";
    for (char c : address) {
      if (c == '@' || c == '.' || c == '_') to += c;
      else to += MailtoEncode(std::string(1, c));
    }
  }
  // Folding has to come before encoding, because afterwards a line break is only "%0D%0A" and no
  // longer a control character.
  const std::string head = "mailto:" + to + "?Subject=" + MailtoEncode(FoldControlCharacters(subject)) + "&Body=";
  std::string encoded = MailtoEncode(body + "\r\n\r\n\r\n" + reportText);
  if (head.size() + encoded.size() > MaxMailtoLink) {
    // Cut before an escape, never inside one.
    size_t keep = MaxMailtoLink > head.size() ? MaxMailtoLink - head.size() : 0;
    // Steps back two places at most. With "%0D%0A" and keep at 5 the cut would leave "%0D%0"; keep
    // drops to 4, then 3, and "%0D" remains.
    while (keep > 0 && keep < encoded.size() && (encoded[keep - 1] == '%' || (keep >= 2 && encoded[keep - 2] == '%')))
      --keep;
    encoded.resize(std::min(keep, encoded.size()));
  }
  return head + encoded;
}

bool SendMailto(const std::string& recipients, const std::string& subject, const std::string& body,
                const std::string& reportText) {
  // The report text is passed unexpanded, so anything in it that looks like a variable stays as it
  // was logged.
  const std::string link = MailtoLink(recipients, ExpandVariables(subject),
                                      ExpandVariables(body), reportText);
  std::string error;
  const int code = RunAndWait({UrlOpenProgram, link}, error);
  if (code != 0) {
    ReportWarning(eeEmailShellError, code < 0 ? error : std::string(UrlOpenProgram) + " exit code " + std::to_string(code));
    return false;
  }
  return true;
}

}  // namespace crashreport
