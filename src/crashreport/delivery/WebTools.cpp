/*
 * Sends reports over HTTP and FTP with curl, and fills in web forms from the HTML pages a server
 * returns. Each request is described in a TTransfer, which Perform runs on a curl handle of its
 * own, turning a failure into a number of ErrorTable. HttpUpload and FtpUpload share one
 * mutex-guarded proxy setting, while THTTPConnectionBase carries its own. A form is driven by
 * Prepare, the Add and Copy methods, then Send. The Copy methods read the page the previous Send
 * left in Response, so a page must be fetched before values are copied from it.
 */
#include "delivery/WebTools.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sys/stat.h>

#include "delivery/Base64.h"
#include "report/GeneralRoutines.h"
#include "Streams.h"

namespace crashreport {

namespace {

// WinINetTableText searches the rows one by one, so the codes may have gaps. A code without a row
// gives an empty text.
struct TErrorRow {
  int Code;
  const char* Text;
};

// The browser library's error texts, by code.
const TErrorRow ErrorTable[] = {
    {12001, "No more handles could be generated at this time."},
    {12002, "The request has timed out."},
    {12003, "An extended error was returned from the server."},
    {12004, "An internal error has occurred."},
    {12005, "The URL is invalid."},
    {12006, "The URL scheme could not be recognized, or is not supported."},
    {12007, "The server name could not be resolved."},
    {12008, "The requested protocol could not be located."},
    {12009, "A request specified an invalid option value."},
    {12010, "The length of an option supplied is incorrect for the type of option specified."},
    {12011, "The request option cannot be set, only queried."},
    {12012, "The Internet function support is being shut down or unloaded."},
    {12013, "The request to log on to an FTP server could not be completed because the user name is incorrect."},
    {12014, "The request to log on to an FTP server could not be completed because the password is incorrect."},
    {12015, "The request to connect to and log on to an FTP server failed."},
    {12016, "The requested operation is invalid."},
    {12017, "The operation was canceled, usually because the handle on which the request was operating was closed."},
    {12018, "The type of handle supplied is incorrect for this operation."},
    {12019, "The requested operation cannot be carried out because the handle supplied is not in the correct state."},
    {12020, "The request cannot be made via a proxy."},
    {12021, "A required registry value could not be located."},
    {12022, "A required registry value was located but is an incorrect type or has an invalid value."},
    {12023, "Direct network access cannot be made at this time."},
    {12024, "An asynchronous request could not be made because a zero context value was supplied."},
    {12025, "An asynchronous request could not be made because a callback function has not been set."},
    {12026, "The required operation could not be completed because one or more requests are pending."},
    {12027, "The format of the request is invalid."},
    {12028, "The requested item could not be located."},
    {12029, "The attempt to connect to the server failed."},
    {12030, "The connection with the server has been terminated."},
    {12031, "The connection with the server has been reset."},
    {12032, "The calling application should retry the function."},
    {12033, "The request to the proxy was invalid."},
    {12036, "The request failed because the handle already exists."},
    {12037, "SSL certificate date that was received from the server is bad. The certificate is expired."},
    {12038, "SSL certificate common name (host name field) is incorrect."},
    {12039, "The application is moving from a non-SSL to an SSL connection because of a redirect."},
    {12040, "The application is moving from an SSL to an non-SSL connection because of a redirect."},
    {12041, "The content is not entirely secure. Some of the content may have come from unsecured servers."},
    {12042, "The application is posting and attempting to change multiple lines of text on a server that is not secure."},
    {12043, "The application is posting data to a server that is not secure."},
    {12044, "The server is requesting client authentication."},
    {12045, "The function is unfamiliar with the Certificate Authority that generated the server's certificate."},
    {12052, "The data being submitted to an SSL connection is being redirected to a non-SSL connection."},
    {12055, "The SSL certificate contains errors."},
    {12110, "The requested operation cannot be made on the FTP session handle because an operation is already in progress."},
    {12111, "The FTP operation was not completed because the session was aborted."},
    {12112, "Passive mode is not available on the server."},
    {12130, "An error was detected while parsing data returned from the Gopher server."},
    {12131, "The request must be made for a file locator."},
    {12132, "An error was detected while receiving data from the Gopher server."},
    {12133, "The end of the data has been reached."},
    {12134, "The supplied locator is not valid."},
    {12135, "The type of the locator is not correct for this operation."},
    {12136, "The requested operation can be made only against a Gopher+ server."},
    {12137, "The requested attribute could not be located."},
    {12138, "The locator type is unknown."},
    {12150, "The requested header could not be located."},
    {12151, "The server did not return any headers."},
    {12152, "The server response could not be parsed."},
    {12153, "The supplied header is invalid."},
    {12154, "The request made to query the headers is invalid."},
    {12155, "The header could not be added because it already exists."},
    {12156, "The redirection failed because either the scheme changed or all attempts made to redirect failed."},
    {12160, "The HTTP request was not redirected."},
    {12161, "The HTTP cookie requires confirmation."},
    {12162, "The HTTP cookie was declined by the server."},
    {12163, "The Internet connection has been lost."},
    {12164, "The Web site or server indicated is unreachable."},
    {12165, "The designated proxy server cannot be reached."},
    {12166, "There was an error in the automatic proxy configuration script."},
    {12167, "The automatic proxy configuration script could not be downloaded."},
    {12168, "The redirection requires user confirmation."},
    {12169, "SSL certificate is invalid."},
    {12170, "SSL certificate was revoked."},
    {12171, "The function failed due to a security check."},
};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Empty text passes too, so SplitURL can succeed with an empty host. Open is where that is
// rejected.
bool HostCharacters(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; });
}

// Leaves port untouched on failure. A port of "0" is accepted, and the callers then treat it as
// none given.
bool ParsePort(const std::string& digits, uint32_t& port) {
  // The limit of five digits also keeps std::stoul from throwing on a number too large for it.
  if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return false;
  const unsigned long value = std::stoul(digits);
  if (value > 65535) return false;
  port = static_cast<uint32_t>(value);
  return true;
}

// curl's error as the browser library's code.
int MapCurlError(CURLcode code, const std::string& detail) {
  // The numbers returned are rows of ErrorTable, so that WinINetErrorText finds a text for them. A
  // new case needs a code that has a row there.
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_OPERATION_TIMEDOUT: return 12002;
    case CURLE_COULDNT_RESOLVE_HOST: return 12007;
    case CURLE_COULDNT_RESOLVE_PROXY: return 12165;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_URL_MALFORMAT: return 12005;
    case CURLE_UNSUPPORTED_PROTOCOL: return 12006;
    case CURLE_OUT_OF_MEMORY: return 12001;
    case CURLE_LOGIN_DENIED: return 12014;
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST: return 12112;
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_ACCESS_DENIED: return 12003;
    case CURLE_SEND_ERROR: return 12030;
    case CURLE_RECV_ERROR: return 12031;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return 12152;
    // curl has one code for every kind of certificate failure, so the reason is read from its
    // error message. The wording comes from the TLS library; a message that fits neither test
    // counts as an unknown authority.
    case CURLE_PEER_FAILED_VERIFICATION: {
      const std::string lower = LowerCase(detail);
      if (lower.find("expired") != std::string::npos) return 12037;
      if (lower.find("name") != std::string::npos && lower.find("match") != std::string::npos) return 12038;
      return 12045;
    }
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM: return 12055;
    default: return 12004;
  }
}

// curl's global set-up must happen once, before any handle is made, and transfers may start in
// several threads. call_once makes later callers wait until the first has finished it.
std::once_flag CurlStarted;
void StartCurl() {
  std::call_once(CurlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Guards the four proxy values below. UseUploadProxy copies them into a transfer under the lock,
// so a change made meanwhile affects later transfers, not the running one.
std::mutex UploadProxyLock;
std::string UploadProxyHost, UploadProxyUser, UploadProxyPassword;
uint16_t UploadProxyPort = 0;

// Gives -1 for anything that is not an existing regular file. An empty file gives 0, so callers
// test for a negative size.
int64_t FileSize(const std::string& fileName) {
  struct stat facts {};
  return ::stat(fileName.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) ? facts.st_size : -1;
}

// One HTTP or FTP transfer.
struct TTransfer {
  std::string Url;
  // With neither Post nor Upload set, Perform makes a plain GET.
  bool Post = false;
  bool Upload = false;           // FTP store
  std::string Body;              // what is posted or stored
  size_t BlockSize = 4096;       // bytes handed over at a time
  std::vector<std::string> Headers;
  std::string User, Password;    // FTP login
  std::string ProxyHost;
  uint16_t ProxyPort = 0;
  std::string ProxyUser, ProxyPassword;
  std::function<void(size_t written, size_t total)> OnBlock;

  // From here on the values are results. WriteHeader and WriteContent fill the texts while the
  // transfer runs, and Perform sets Status, Error and ErrorText. Error stays 0 when the transfer
  // itself worked, whatever the HTTP status.
  long Status = 0;
  std::string StatusText, RawHeaders, Content;
  int Error = 0;
  std::string ErrorText, ServerText;

  // ReadBody's position in Body. Nothing sets it back, so a TTransfer serves for one Perform.
  size_t Written = 0;
};

// curl's read callback. BlockSize caps each piece so that OnBlock is called often enough to show
// progress: with a buffer that has room, a body of 2500 bytes and blocks of 1024 goes out as 1024,
// 1024 and 452 bytes. A return of 0 means the end of the body.
size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t room = std::min(size * count, transfer->BlockSize);
  const size_t length = std::min(room, transfer->Body.size() - transfer->Written);
  std::copy_n(transfer->Body.data() + transfer->Written, length, buffer);
  transfer->Written += length;
  // Reports bytes handed to curl, which the server need not have received yet.
  if (length && transfer->OnBlock) transfer->OnBlock(transfer->Written, transfer->Body.size());
  return length;
}

size_t WriteContent(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t length = size * count;
  // What exceeds MaxResponseBytes is dropped, but the full length is still returned below. A
  // smaller number would make curl abort the transfer with a write error.
  if (transfer->Content.size() < MaxResponseBytes)
    transfer->Content.append(data, std::min(length, MaxResponseBytes - transfer->Content.size()));
  return length;
}

// curl calls this once for each complete header line, and for FTP once for each reply line of the
// server.
size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const std::string line(data, size * count);
  if (StartsWith(line, "HTTP/")) {
    // A new block of headers (after "100 Continue" or a proxy's answer).
    transfer->RawHeaders.clear();
    // The reason phrase follows the second blank: "HTTP/1.1 404 Not Found" has blanks at 8 and 12
    // and gives "Not Found". A status line without a second blank gives an empty text.
    const size_t code = line.find(' ');
    const size_t text = code == std::string::npos ? code : line.find(' ', code + 1);
    transfer->StatusText = text == std::string::npos ? std::string() : TrimSpaces(line.substr(text + 1));
  } else if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0]))) {
    transfer->ServerText = TrimSpaces(line);  // an FTP server's reply
  }
  if (transfer->RawHeaders.size() < MaxResponseBytes) transfer->RawHeaders += line;
  return size * count;
}

// The system's authorities and the one of DEROROLOG_CA_FILE.
std::string TrustedAuthorities() {
  const char* extra = std::getenv("DEROROLOG_CA_FILE");
  if (!extra || !*extra) return {};
  std::string bundle;
  for (const char* system : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"})
    if (ReadWholeFile(system, bundle)) break;
  std::string own;
  ReadWholeFile(extra, own);
  // The line break keeps the first certificate of the second file on a line of its own when the
  // first file does not end with one.
  return bundle + "\n" + own;
}

std::string UrlHost(const std::string& url) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of(":/", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Runs one transfer and blocks the calling thread until it has ended. True means that the exchange
// was completed, so callers must still look at Status: a 404 gives true as well. On false, Error
// and ErrorText are filled.
bool Perform(TTransfer& transfer) {
  StartCurl();
  CURL* curl = curl_easy_init();
  if (!curl) {
    transfer.Error = 12001;
    transfer.ErrorText = WinINetTableText(12001);
    return false;
  }
  // curl writes into this buffer during the transfer, so it has to outlive the handle. It is read
  // again after the clean-up to choose the error code.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_URL, transfer.Url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, AgentName);
  // Without this curl may use signals for its time-outs, which does not go together with a program
  // of several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Redirects are left to the callers: Send follows them itself, and HttpUpload reports a 3xx
  // status as a failure.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A server that stops sending for a minute has gone away.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string authorities = TrustedAuthorities();
  // With CURL_BLOB_COPY curl keeps its own copy of the certificates. The const_cast is only there
  // because the structure's pointer is not const.
  curl_blob blob{const_cast<char*>(authorities.data()), authorities.size(), CURL_BLOB_COPY};
  if (!authorities.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteContent);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  // "<local>": names without a dot go direct.
  if (!transfer.ProxyHost.empty() && UrlHost(transfer.Url).find('.') != std::string::npos) {
    const std::string proxy = transfer.ProxyHost + ":" + std::to_string(transfer.ProxyPort);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    if (!transfer.ProxyUser.empty() || !transfer.ProxyPassword.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, transfer.ProxyUser.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, transfer.ProxyPassword.c_str());
    }
  }
  curl_slist* headers = nullptr;
  for (const std::string& header : transfer.Headers) headers = curl_slist_append(headers, header.c_str());
  // A header name without a value makes curl leave that header out. Otherwise it may send "Expect:
  // 100-continue" with a larger post and hold the body back until the server answers or a wait
  // runs out.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (transfer.Post || transfer.Upload) {
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
  }
  if (transfer.Post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The size must be given because the body comes from ReadBody, and curl cannot know its length
    // beforehand.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.Body.size()));
  }
  if (transfer.Upload) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.Body.size()));
    curl_easy_setopt(curl, CURLOPT_USERNAME, transfer.User.empty() ? "anonymous" : transfer.User.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, transfer.Password.c_str());
    // Binary mode: a text transfer may convert line ends and so spoil an archive.
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  }
  const CURLcode result = curl_easy_perform(curl);
  // The status has to be read before the handle is cleaned up, and the header list may be freed
  // only after the transfer, since curl keeps using the caller's list.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.Status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK) {
    transfer.Error = MapCurlError(result, errorBuffer);
    // For an FTP store the server's last reply replaces the table's text, as it usually says more
    // about the refusal.
    transfer.ErrorText = WinINetErrorText(transfer.Error, transfer.Upload ? transfer.ServerText : std::string());
    if (transfer.ErrorText.empty()) transfer.ErrorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
    return false;
  }
  return true;
}

std::string HeaderValue(const std::string& headers, const std::string& name) {
  const std::string lower = LowerCase(headers);
  // The line break before the name ties the match to the start of a line, so "Location" is not
  // found within "Content-Location". The same break is put before the headers so that the first
  // line can match too.
  const std::string key = "\n" + LowerCase(name) + ":";
  size_t at = ("\n" + lower).find(key);
  if (at == std::string::npos) return {};
  // The search text is one character longer than headers, hence the minus one. For "Location: /a"
  // the match is at 0 and the key has 10 characters, so the value is read from 9, just behind the
  // colon.
  at += key.size() - 1;
  const size_t end = headers.find_first_of("\r\n", at);
  return TrimSpaces(headers.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

std::string BasicAuthorization(const std::string& user, const std::string& password) {
  return "Authorization: Basic " + Base64Encode(user + ":" + password);
}

// Name and value of an entry "name=value".
std::pair<std::string, std::string> NameValue(const std::string& entry) {
  // The first "=" divides, so a value may hold further ones but a name may not: "q=a=b" gives "q"
  // and "a=b". Fields and Files of a connection are kept in this form.
  const size_t equal = entry.find('=');
  if (equal == std::string::npos) return {entry, {}};
  return {entry.substr(0, equal), entry.substr(equal + 1)};
}

// Finds text in html from position on, ignoring letter case.
size_t FindNoCase(const std::string& html, const std::string& text, size_t position) {
  // An empty text would match at once at every position, so it counts as not found.
  if (text.empty() || position >= html.size()) return std::string::npos;
  auto it = std::search(html.begin() + static_cast<std::ptrdiff_t>(position), html.end(), text.begin(), text.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
  return it == html.end() ? std::string::npos : static_cast<size_t>(it - html.begin());
}

// Makes name = "x" into name="x". AttributeValue looks for the name directly followed by "=", and
// ElementText expects a quote right behind it, so both depend on this step in FindElement.
std::string RemoveBlanksAroundEquals(const std::string& text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (!blank(text[i])) {
      out += text[i++];
      continue;
    }
    // A whole run of blanks at once: dropped next to "=", kept elsewhere.
    size_t j = i;
    while (j < text.size() && blank(text[j])) ++j;
    // A run is dropped when "=" comes next or was the last character written; looking at the
    // output covers the blanks behind the sign.
    if (!(j < text.size() && text[j] == '=') && !(!out.empty() && out.back() == '=')) out.append(text, i, j - i);
    i = j;
  }
  return out;
}

// The elements of html opened by opening.
std::vector<std::string> Elements(const std::string& html, const std::string& opening,
                                  const std::vector<std::string>& terminators) {
  std::vector<std::string> found;
  size_t position = 0;
  while (position < html.size()) {
    const size_t before = position;
    std::string element = FindElement(html, opening, terminators, position);
    // The position, not the text, tells whether something was found: an element can be empty, but
    // FindElement moves the position past each one it finds. An unmoved position ends the loop.
    if (position == before) break;
    found.push_back(std::move(element));
  }
  return found;
}

// The text after an element's tag (its first ">" outside quotes).
std::string ElementText(const std::string& element) {
  // A ">" within a quoted value does not end the tag: value="a>b">Core gives "Core". A quote opens
  // a value only right after "=". Without a closing ">" the result is empty.
  char quote = 0;
  for (size_t i = 0; i < element.size(); ++i) {
    const char c = element[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if ((c == '"' || c == '\'') && i > 0 && element[i - 1] == '=') {
      quote = c;
    } else if (c == '>') {
      return element.substr(i + 1);
    }
  }
  return {};
}

// The select element named selectName (its whole text), empty when none.
bool FindSelect(const std::string& html, const std::string& selectName, std::string& select) {
  // The result is a bool because an empty text alone could not tell a missing select from an empty
  // one. The first select of that name is taken.
  for (const std::string& element : Elements(html, "<select ", {"</select>"}))
    if (AttributeValue(element, "name") == selectName) {
      select = element;
      return true;
    }
  return false;
}

// The opening has no blank at its end, unlike the one for selects, because an option often has no
// attributes and reads "<option>".
std::vector<std::string> Options(const std::string& select) { return Elements(select, "<option", {"</option>"}); }

}  // namespace

void THTTPResponse::Assign(const THTTPResponse* source) {
  assert(source && "Cannot assign a THTTPResponse class to a NIL value.");
  // In a build with NDEBUG the assert is gone. A null source then leaves the object as it was.
  if (!source) return;
  *this = *source;
}

void THTTPResponse::Clear() { *this = THTTPResponse(); }

std::string WinINetTableText(int code) {
  // The text starts with its number, such as "12002 The request has timed out."
  for (const TErrorRow& row : ErrorTable)
    if (row.Code == code) return std::to_string(row.Code) + " " + row.Text;
  return {};
}

std::string WinINetErrorText(int code, const std::string& serverText) {
  if (!serverText.empty()) return serverText;
  return WinINetTableText(code);
}

std::vector<int> WinINetErrorCodes() {
  std::vector<int> codes;
  for (const TErrorRow& row : ErrorTable) codes.push_back(row.Code);
  return codes;
}

void ComposeURL(std::string& url, const std::string& user, const std::string& password, uint32_t port) {
  if (port != 0) url += ":" + std::to_string(port);
  if (user.empty() && password.empty()) return;
  const size_t scheme = url.find("://");
  const size_t at = scheme == std::string::npos ? 0 : scheme + 3;
  url.insert(at, user + ":" + password + "@");
}

// Takes an address apart, accepting a port either right behind the host or at the very end as
// ComposeURL puts it. On false the outputs may be partly filled, but host is still empty because
// it is set last. A port of 0 means that none was given.
bool SplitURL(const std::string& url, std::string& scheme, std::string& user, uint32_t& port, std::string& document,
              std::string& host, std::string& password) {
  scheme.clear();
  user.clear();
  document.clear();
  host.clear();
  password.clear();
  port = 0;
  std::string text = TrimSpaces(url);
  // From here on the text ends with "/", so the search for the end of the host always succeeds.
  // The last "/" is taken off the document again below.
  if (text.empty() || text.back() != '/') text += '/';
  // The port ComposeURL writes at the very end.
  {
    const size_t end = text.size() - 1;
    size_t digits = end;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    if (digits < end && digits > 0 && text[digits - 1] == ':' && (digits < 2 || text[digits - 2] == '/')) {
      if (!ParsePort(text.substr(digits, end - digits), port)) return false;
      text.erase(digits - 1, end - digits + 1);
    }
  }
  const size_t schemeEnd = text.find("://");
  // Text in front of "://" counts as a scheme only if it consists of host characters; the caller
  // decides what an empty scheme means.
  if (schemeEnd != std::string::npos && HostCharacters(text.substr(0, schemeEnd))) {
    scheme = text.substr(0, schemeEnd);
    text.erase(0, schemeEnd + 3);
  }
  // The authority: up to the first "/".
  const size_t slash = text.find('/');
  std::string authority = text.substr(0, slash);
  std::string rest = text.substr(slash + 1);
  // The last "@" ends the login and the first ":" in it ends the user, so a password may contain
  // both characters.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string login = authority.substr(0, at);
    const size_t colon = login.find(':');
    user = login.substr(0, colon);
    if (colon != std::string::npos) password = login.substr(colon + 1);
    authority.erase(0, at + 1);
  }
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    uint32_t standardPort = 0;
    if (!ParsePort(authority.substr(colon + 1), standardPort)) return false;
    // A port at the end of the address wins over one behind the host.
    if (port == 0) port = standardPort;
    authority.erase(colon);
  }
  if (!HostCharacters(authority)) return false;
  host = authority;
  document = rest.empty() ? std::string() : rest.substr(0, rest.size() - 1);
  return true;
}

void SplitPath(const std::string& path, std::string& folder, std::string& file, std::string& query) {
  const size_t question = path.find('?');
  query = question == std::string::npos ? std::string() : path.substr(question);
  const std::string base = path.substr(0, question);
  const size_t last = base.rfind('/');
  if (last == std::string::npos) {
    folder.clear();
    file = base;
    return;
  }
  folder = base.substr(0, last + 1);
  file = base.substr(last + 1);
  const size_t scheme = folder.find("://");
  if (scheme != std::string::npos) {
    const size_t first = folder.find('/', scheme + 3);
    folder = first == std::string::npos ? "/" : folder.substr(first);
  }
}

// Everything but letters and digits is written as a percent sign and two hex digits, so a blank
// becomes "%20" and not "+". The work is done by byte: a UTF-8 character of two bytes gives two
// such groups.
std::string URLEncode(const std::string& text) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // char may be signed; without the cast a byte from 0x80 on would be negative, which isalnum
    // and the index into Hex do not allow.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      out += c;
    } else {
      out += '%';
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    }
  }
  return out;
}

// Applies to the transfers HttpUpload and FtpUpload start afterwards. An empty host turns the
// proxy off.
void SetUploadProxy(const std::string& host, uint16_t port) {
  std::lock_guard<std::mutex> guard(UploadProxyLock);
  UploadProxyHost = host;
  UploadProxyPort = port;
}

void SetUploadProxyLogin(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> guard(UploadProxyLock);
  UploadProxyUser = user;
  UploadProxyPassword = password;
}

std::string DecodeEntities(std::string text) {
  static const std::pair<const char*, const char*> Named[] = {{"&amp;", "&"}, {"&quot;", "\""}, {"&lt;", "<"},
                                                              {"&gt;", ">"},  {"&nbsp;", " "},  {"&apos;", "'"}};
  for (const auto& [entity, character] : Named) {
    const std::string key = entity;
    std::string out;
    size_t start = 0, at;
    while ((at = text.find(key, start)) != std::string::npos) {
      out.append(text, start, at - start);
      out += character;
      start = at + key.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
  }
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '#') {
      // At most seven digits are read, which keeps std::stoul within range. A longer number, one
      // without ";" and the hexadecimal form stay in the text as they are.
      size_t j = i + 2;
      while (j < text.size() && j < i + 9 && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      if (j > i + 2 && j < text.size() && text[j] == ';') {
        const unsigned long code = std::stoul(text.substr(i + 2, j - i - 2));
        // Characters above one byte are written as UTF-8.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          // Two bytes, with the upper bits in the first: "&#233;" is 0xE9 and becomes 0xC3 0xA9.
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x110000) {
          out += static_cast<char>(0xF0 | (code >> 18));
          out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          // Beyond the last Unicode character there is nothing to encode, so the entity is kept as
          // written.
          out.append(text, i, j - i + 1);
        }
        // Leaves i on the ";", which the loop's own step then passes.
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Returns what stands between opening and the nearest terminator, without either, and moves
// position behind the terminator. When nothing is found, or no terminator follows, position stays
// as it was; Elements relies on that to stop.
std::string FindElement(const std::string& html, const std::string& opening, const std::vector<std::string>& terminators,
                        size_t& position) {
  const size_t start = FindNoCase(html, opening, position);
  if (start == std::string::npos) return {};
  const size_t from = start + opening.size();
  char quote = 0;
  bool inTag = true;
  for (size_t i = from; i < html.size(); ++i) {
    const char c = html[i];
    // Terminators are not looked for inside quotes, so an input with value="x>y" is not cut off at
    // the ">" in its value.
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    for (const std::string& terminator : terminators) {
      if (FindNoCase(html.substr(i, terminator.size()), terminator, 0) == 0) {
        position = i + terminator.size();
        return DecodeEntities(RemoveBlanksAroundEquals(TrimSpaces(html.substr(from, i - from))));
      }
    }
    // Quotes count only within the tag itself. After its ">" comes text, where an apostrophe is an
    // ordinary character and must not hide the closing tag.
    if (inTag && (c == '"' || c == '\'')) {
      quote = c;
      continue;
    }
    if (c == '>') inTag = false;
  }
  return {};
}

// Expects an element as FindElement returns it, with no blanks around "=". A missing attribute and
// an empty one both give an empty text. Looking for "name" in "classname=x name=y" skips the first
// match, as an "s" stands before it.
std::string AttributeValue(const std::string& element, const std::string& name) {
  const std::string key = name + "=";
  size_t at = 0;
  for (;;) {
    at = FindNoCase(element, key, at);
    if (at == std::string::npos) return {};
    // The whole attribute name, not the end of a longer one.
    if (at == 0 || std::isspace(static_cast<unsigned char>(element[at - 1])) || element[at - 1] == '"' ||
        element[at - 1] == '\'')
      break;
    at += key.size();
  }
  size_t i = at + key.size();
  std::string value;
  char quote = 0;
  for (; i < element.size(); ++i) {
    const char c = element[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
        continue;
      }
      value += c;
      continue;
    }
    if (value.empty() && (c == '"' || c == '\'')) {
      quote = c;
      continue;
    }
    if (c == ' ' || c == '>' || c == '\t' || c == '\r' || c == '\n') break;
    // Only "/>" ends an unquoted value; a single "/" belongs to it, as in value=/a/b.
    if (c == '/' && i + 1 < element.size() && element[i + 1] == '>') break;
    value += c;
  }
  return value;
}

std::string InputValue(const std::string& html, const std::string& name) {
  for (const std::string& element : Elements(html, "<input ", {"/>", ">"})) {
    if (AttributeValue(element, "name") != name) continue;
    std::string value = AttributeValue(element, "value");
    // Inputs of this name without a value are passed over, so the first one that has a value
    // counts.
    if (!value.empty()) return value;
  }
  return {};
}

std::string TextAreaValue(const std::string& html, const std::string& name) {
  // A textarea closed with "/>" has no ">" left in its element text, so ElementText gives an empty
  // text for it.
  for (const std::string& element : Elements(html, "<textarea ", {"</textarea>", "/>"}))
    if (AttributeValue(element, "name") == name) return TrimSpaces(ElementText(element));
  return {};
}

std::string SelectOptionValue(const std::string& html, const std::string& selectName, const std::string& optionText) {
  std::string select;
  if (!FindSelect(html, selectName, select)) return {};
  for (const std::string& option : Options(select)) {
    const std::string shown = ElementText(option);
    // Entities left (such as "&raquo;") are dropped with what follows them
    // up to a blank.
    std::string text;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] != '&') {
        text += shown[i];
        continue;
      }
      const size_t blank = shown.find(' ', i);
      if (blank == std::string::npos) break;
      // Steps to just before the blank, and the loop then goes on with the blank itself. "&raquo;
      // Core" leaves " Core", which matches "Core" once trimmed.
      i = blank - 1;
    }
    if (TrimSpaces(text) == optionText) return AttributeValue(option, "value");
  }
  return {};
}

std::string SelectedValue(const std::string& html, const std::string& selectName) {
  std::string select;
  if (!FindSelect(html, selectName, select)) return {};
  // The word "selected" is looked for in the whole option, its shown text included, and the first
  // hit wins.
  for (const std::string& option : Options(select))
    if (FindNoCase(option, "selected", 0) != std::string::npos) return AttributeValue(option, "value");
  return {};
}

bool HasSelect(const std::string& html, const std::string& selectName) {
  std::string select;
  return FindSelect(html, selectName, select);
}

// Reads the word after the count-th occurrence of key, up to a blank, quote or other delimiter.
// With "id=" and 2, the text a?id=5 b?id=17" gives "17". Fewer occurrences give an empty text.
std::string TextAfter(const std::string& html, const std::string& key, int count) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = FindNoCase(html, key, at);
    if (at == std::string::npos) return {};
    at += key.size();
  }
  const size_t end = html.find_first_of(" \"&'<>\\", at);
  return html.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string MakeBoundary() {
  static const char Hex[] = "0123456789ABCDEF";
  std::random_device device;
  // The result is 27 dashes and 12 hex digits. The random part makes it improbable that the
  // boundary also occurs in the data it has to separate.
  std::string boundary(27, '-');
  for (int part = 0; part < 3; ++part) {
    const unsigned value = device() % 65535;
    // Takes the four hex digits from the highest down: 0x1A2B gives "1A2B".
    for (int shift = 12; shift >= 0; shift -= 4) boundary += Hex[(value >> shift) & 15];
  }
  return boundary;
}

namespace {

// FieldName is the form's field, FileName the name the server is told, and Path the local file
// that is read.
struct TFilePart {
  std::string FieldName, FileName, Path;
};

std::string MultipartOf(const std::string& boundary, const std::vector<std::string>& fields,
                        const std::vector<TFilePart>& files) {
  std::string body;
  for (const std::string& field : fields) {
    const auto [name, value] = NameValue(field);
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\";\r\n\r\n" + value + "\r\n";
  }
  for (const TFilePart& file : files) {
    std::string data;
    // A file that is missing or cannot be read is left out, and the rest of the form is still
    // sent.
    if (!FileExists(file.Path) || !ReadWholeFile(file.Path, data)) continue;
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + file.FieldName + "\"; filename=\"" +
            file.FileName + "\";\r\nContent-Type: application/octet-stream\r\n\r\n";
    body += data;
    body += "\r\n";
  }
  // The two dashes after the boundary mark the end of the whole body, so this line must come last
  // and is needed without any part as well.
  body += "--" + boundary + "--\r\n";
  return body;
}

}  // namespace

std::string MultipartBody(const std::string& boundary, const std::vector<std::string>& fields,
                          const std::vector<std::string>& uploadNames, const std::vector<std::string>& files) {
  std::vector<TFilePart> parts;
  // The number in the field name is the position in files, so a file left out by MultipartOf
  // leaves a gap in the numbering. A file without an upload name goes under its own name.
  for (size_t i = 0; i < files.size(); ++i)
    parts.push_back({"dl_upload_file_" + std::to_string(i), i < uploadNames.size() ? uploadNames[i] : ExtractFileName(files[i]),
                     files[i]});
  return MultipartOf(boundary, fields, parts);
}

namespace {

void UseUploadProxy(TTransfer& transfer) {
  std::lock_guard<std::mutex> guard(UploadProxyLock);
  transfer.ProxyHost = UploadProxyHost;
  transfer.ProxyPort = UploadProxyPort;
  transfer.ProxyUser = UploadProxyUser;
  transfer.ProxyPassword = UploadProxyPassword;
}

std::string WithScheme(bool https, const std::string& host, uint16_t port) {
  return std::string(https ? "https://" : "http://") + host + ":" + std::to_string(port);
}

}  // namespace

// Posts the fields and files as one multipart form and returns 0 for any 2xx status. Otherwise it
// returns the HTTP status or, when no exchange took place, the code set by Perform. Redirects are
// not followed, so a 302 is returned as 302.
int HttpUpload(const std::string& host, uint16_t port, const std::string& document, const std::string& user,
               const std::string& password, bool useHttps, const std::vector<std::string>& fields,
               const std::vector<std::string>& uploadNames, const std::vector<std::string>& files,
               const TUploadCallback& progress, std::string& errorText) {
  errorText.clear();
  const std::string boundary = MakeBoundary();
  TTransfer transfer;
  transfer.Body = MultipartBody(boundary, fields, uploadNames, files);
  transfer.Post = true;
  transfer.BlockSize = 1024;
  std::string path = document;
  if (path.empty() || path[0] != '/') path = "/" + path;
  transfer.Url = WithScheme(useHttps, host, port ? port : (useHttps ? 443 : 80)) + path;
  transfer.Headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
  if (!user.empty() || !password.empty()) transfer.Headers.push_back(BasicAuthorization(user, password));
  UseUploadProxy(transfer);
  const auto total = static_cast<int64_t>(transfer.Body.size());
  if (progress) progress(0, total, 0);
  // The connection is made when the request is sent; "connected" is
  // reported when the first block is handed over.
  bool connected = false;
  // The lambda refers to local variables. That works because Perform calls it only while it runs,
  // before this function returns.
  transfer.OnBlock = [&](size_t written, size_t) {
    if (!progress) return;
    if (!connected) progress(1, total, 0);
    connected = true;
    progress(2, total, std::min<int64_t>(static_cast<int64_t>(written), total));
  };
  int result;
  if (!Perform(transfer)) {
    result = transfer.Error;
    errorText = transfer.ErrorText;
  } else if (transfer.Status >= 200 && transfer.Status <= 299) {
    result = 0;  // 201 Created and the like took the report as well
  } else {
    // Without a status the largest int stands in, since 0 would read as success.
    result = transfer.Status > 0 ? static_cast<int>(transfer.Status) : 0x7FFFFFFF;
    errorText = transfer.StatusText;
  }
  if (result != 0 && errorText.empty()) errorText = WinINetErrorText(result);
  return result;
}

// Stores the files one after the other and stops at the first failure, returning its code; files
// stored before that remain on the server. A missing or unreadable file is passed over without an
// error.
int FtpUpload(const std::string& host, uint16_t port, const std::string& folder, const std::string& user,
              const std::string& password, const std::vector<std::string>& uploadNames,
              const std::vector<std::string>& files, const TUploadCallback& progress, std::string& errorText) {
  errorText.clear();
  if (files.empty()) return 0;
  int64_t total = 0;
  for (const std::string& file : files) total += std::max<int64_t>(FileSize(file), 0);
  if (progress) progress(0, total, 0);
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // The URL below brings its own "/" behind the port, so a folder "/in/reports" becomes
  // "in/reports/" here.
  if (!prefix.empty() && prefix[0] == '/') prefix.erase(0, 1);
  // Kept outside the loop so that the connection is reported once, not again for each file.
  bool connected = false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (FileSize(files[i]) < 0) continue;
    // A fresh transfer for each file, because Written must start at 0.
    TTransfer transfer;
    if (!ReadWholeFile(files[i], transfer.Body)) continue;
    transfer.Upload = true;
    transfer.BlockSize = 1024;
    transfer.User = user;
    transfer.Password = password;
    UseUploadProxy(transfer);
    // A name that comes with a path is cut down to the file name, so the file lands in the given
    // folder.
    const std::string name = ExtractFileName(i < uploadNames.size() ? uploadNames[i] : files[i]);
    transfer.Url = "ftp://" + host + ":" + std::to_string(port ? port : 21) + "/" + prefix + name;
    transfer.OnBlock = [&](size_t written, size_t) {
      if (!progress) return;
      if (!connected) progress(1, total, 0);
      connected = true;
      progress(2, total, static_cast<int64_t>(written));
    };
    if (!Perform(transfer)) {
      errorText = transfer.ErrorText;
      if (errorText.empty()) errorText = WinINetErrorText(transfer.Error);
      return transfer.Error;
    }
  }
  return 0;
}

// --- THTTPConnectionBase ---

THTTPConnectionBase::THTTPConnectionBase(const std::string& address, const std::string& proxyAddress)
    : Response(std::make_unique<THTTPResponse>()) {
  std::string scheme, document;
  uint32_t port = 0;
  // The result is not checked: for an address that cannot be read SplitURL leaves Host empty, and
  // Open then throws.
  SplitURL(address, scheme, UserName, port, document, Host, Password);
  BasePath = "/" + document.substr(0, document.find('?'));
  if (BasePath.back() != '/') BasePath += '/';
  UseHTTPS = LowerCase(scheme) == "https";
  Port = static_cast<uint16_t>(port ? port : (UseHTTPS ? 443 : 80));
  // ComposeURL makes ":8080" of an empty proxy address with a port, so a leading ":" means that
  // there is no proxy.
  if (!proxyAddress.empty() && proxyAddress[0] != ':') {
    std::string proxyScheme, proxyDocument;
    uint32_t proxyPort = 0;
    SplitURL(proxyAddress, proxyScheme, Proxy.UserName, proxyPort, proxyDocument, Proxy.Server, Proxy.Password);
    Proxy.Port = static_cast<uint16_t>(proxyPort ? proxyPort : 8080);
    ProxyEnabled = true;
  }
}

THTTPConnectionBase::~THTTPConnectionBase() = default;

// Checks the host and sends the notifications but does no network traffic; the server is first
// contacted in Send.
void THTTPConnectionBase::Open() {
  Notify(0, 0);
  StartCurl();
  if (Host.empty()) throw EHTTPConnectionError("Cannot create an HTTP connection with the host: " + Host);
  Opened = true;
  Notify(1, 0);
}

// There is no connection to shut, as Perform cleans up its handle after each transfer. Only the
// flag changes and the listeners are told.
void THTTPConnectionBase::Close() {
  Notify(8, 0);
  Opened = false;
  Notify(9, 0);
}

// Starts a new form. Response is kept on purpose: the Copy methods called next take their values
// from the page it holds.
void THTTPConnectionBase::Prepare(const std::string& relativePath, uint8_t method) {
  Path = BasePath + relativePath;
  RequestMethod = method;
  Fields.clear();
  Files.clear();
}

void THTTPConnectionBase::AddField(const std::string& name, const std::string& value) { Fields.push_back(name + "=" + value); }

// The path is not looked at here. MultipartOf reads the file during Send, so it has to exist until
// then, and the methods rmGet and rmPostForm do not send files.
void THTTPConnectionBase::AddFile(const std::string& name, const std::string& fileName) { Files.push_back(name + "=" + fileName); }

void THTTPConnectionBase::AddFields(const std::vector<std::string>& list) {
  // The last four entries are not form fields (see TTrackerInputs), so a list needs at least five
  // to hold one. With six entries the first two are added.
  if (list.size() < 5) return;
  for (size_t i = 0; i + 4 < list.size(); ++i) {
    const std::string name = NameValue(list[i]).first;
    // Removes what was set under this name before, so a custom field replaces the sender's value
    // instead of being sent next to it. Within the list the later of two equal names wins.
    Fields.erase(std::remove_if(Fields.begin(), Fields.end(),
                                [&](const std::string& field) { return NameValue(field).first == name; }),
                 Fields.end());
    Fields.push_back(list[i]);
  }
}

// Takes a value over from the last page, typically a hidden field the server expects back. False
// means that nothing was added, because the input is missing or has no value.
bool THTTPConnectionBase::CopyInput(const std::string& name) {
  const std::string value = InputValue(Response->Content, name);
  if (value.empty()) return false;
  AddField(name, value);
  return true;
}

bool THTTPConnectionBase::CopyTextArea(const std::string& name) {
  const std::string value = TextAreaValue(Response->Content, name);
  if (value.empty()) return false;
  AddField(name, value);
  return true;
}

bool THTTPConnectionBase::CopySelected(const std::string& name) {
  const std::string value = SelectedValue(Response->Content, name);
  if (!value.empty()) {
    AddField(name, value);
    return true;
  }
  // Trackers may show the same value as a list or as a plain input, so an input of this name is
  // tried next.
  return CopyInput(name);
}

bool THTTPConnectionBase::CopySelectedNonEmpty(const std::string& name) {
  if (HasSelect(Response->Content, name)) {
    const std::string value = SelectedValue(Response->Content, name);
    // Unlike CopySelected, a select that exists but has no selected value ends the search; an
    // input of the same name is not tried.
    if (value.empty()) return false;
    AddField(name, value);
    return true;
  }
  return CopyInput(name);
}

// Chooses the option by the text shown for it. When no option with a value fits, the one the page
// has selected is kept, and false means that there was none either.
bool THTTPConnectionBase::CopyOption(const std::string& name, const std::string& optionText) {
  const std::string value = SelectOptionValue(Response->Content, name, optionText);
  if (!value.empty()) {
    AddField(name, value);
    return true;
  }
  const std::string selected = SelectedValue(Response->Content, name);
  if (selected.empty()) return false;
  AddField(name, selected);
  return true;
}

void THTTPConnectionBase::AddTitleField(const std::string& name, const std::string& version, const std::string& text,
                                        const std::string& id) {
  // The counter starts at 1. The " - " before it and the "]" behind it are what
  // IncrementTitleField looks for, so both have to change together.
  AddField(name, "[v" + version + " - 1]: " + text + " (" + id + ")");
}

void THTTPConnectionBase::AddPlainTitleField(const std::string& name, const std::string& text, const std::string& id) {
  AddField(name, text + " (" + id + ")");
}

// Raises the counter in the title of the last page: "[v1.2 - 7]: Text" becomes "[v1.2 - 8]: Text".
// False means that the counter has reached its limit of 9999, and no field is added then.
bool THTTPConnectionBase::IncrementTitleField(const std::string& name) {
  std::string title = InputValue(Response->Content, name);
  const size_t dash = title.find(" - ");
  if (dash != std::string::npos) {
    const size_t start = dash + 3;
    size_t end = title.find(']', start);
    if (end == std::string::npos) end = title.size();
    const std::string digits = title.substr(start, end - start);
    // Below ten digits the number fits any unsigned long. A title without a readable counter is
    // passed on unchanged.
    if (!digits.empty() && digits.size() < 10 && std::all_of(digits.begin(), digits.end(), ::isdigit)) {
      const unsigned long number = std::stoul(digits);
      if (number >= 9999) return false;
      title = title.substr(0, start) + std::to_string(number + 1) + title.substr(end);
    }
  }
  AddField(name, title);
  return true;
}

// An empty argument switches its test off, and letter case is ignored. Document is the page the
// last Send ended on after redirects, so a server that moved the client on to another page can be
// recognised by it.
bool THTTPConnectionBase::ResponseMatches(const std::string& documentName, const std::string& mustContain,
                                          const std::string& mustNotContain) const {
  const std::string content = LowerCase(Response->Content);
  if (!documentName.empty() && LowerCase(documentName) != LowerCase(Response->Document)) return false;
  if (!mustContain.empty() && content.find(LowerCase(mustContain)) == std::string::npos) return false;
  if (!mustNotContain.empty()) return content.find(LowerCase(mustNotContain)) == std::string::npos;
  return true;
}

std::string THTTPConnectionBase::FieldValue(const std::string& name) const {
  for (const std::string& field : Fields)
    if (NameValue(field).first == name) return NameValue(field).second;
  return {};
}

// Sends the prepared request, follows redirects and stores the answer both in response and in
// Response. True means that a final answer came, whatever its status. On failure Response is
// replaced too, so that no value is copied from the page of an earlier Send.
bool THTTPConnectionBase::Send(THTTPResponse& response, bool showProgress) {
  response.Clear();
  std::string folder, query;
  SplitPath(Path, folder, response.Document, query);
  for (int redirects = 0;; ++redirects) {
    TTransfer transfer;
    std::string target = folder + response.Document + query;
    if (RequestMethod == rmGet) {
      // Fields are appended to a query already in the path with "&", otherwise the first one opens
      // it with "?".
      bool first = query.empty();
      for (const std::string& field : Fields) {
        const auto [name, value] = NameValue(field);
        target += (first ? "?" : "&") + URLEncode(name) + "=" + URLEncode(value);
        first = false;
      }
    } else if (RequestMethod == rmPostForm) {
      transfer.Post = true;
      transfer.Headers.push_back("Content-Type: application/x-www-form-urlencoded");
      for (size_t i = 0; i < Fields.size(); ++i) {
        const auto [name, value] = NameValue(Fields[i]);
        transfer.Body += (i ? "&" : "") + name + "=" + URLEncode(value);
      }
    } else {
      transfer.Post = true;
      const std::string boundary = MakeBoundary();
      transfer.Headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
      std::vector<TFilePart> parts;
      for (const std::string& file : Files) {
        const auto [name, path] = NameValue(file);
        parts.push_back({name, ExtractFileName(path), path});
      }
      transfer.Body = MultipartOf(boundary, Fields, parts);
    }
    if (target.empty() || target[0] != '/') target = "/" + target;
    transfer.Url = WithScheme(UseHTTPS, Host, Port) + target;
    // The login goes along with each request from the start, without waiting for the server to ask
    // for it.
    if (!UserName.empty() || !Password.empty()) transfer.Headers.push_back(BasicAuthorization(UserName, Password));
    if (ProxyEnabled) {
      transfer.ProxyHost = Proxy.Server;
      transfer.ProxyPort = Proxy.Port;
      transfer.ProxyUser = Proxy.UserName;
      transfer.ProxyPassword = Proxy.Password;
    }
    if (showProgress)
      transfer.OnBlock = [this](size_t written, size_t total) {
        // Sending the body counts for the first half: 300 of 1200 bytes give 12. The step to 100
        // follows once the answer has arrived.
        Notify(6, static_cast<int>(total ? std::min<size_t>(written * 50 / total, 50) : 50));
      };
    if (!Perform(transfer)) {
      response.ErrorCode = transfer.Error;
      response.ErrorText = transfer.ErrorText;
      Response->Assign(&response);
      return false;
    }
    if (showProgress) Notify(6, 100);
    response.StatusCode = static_cast<int32_t>(transfer.Status);
    response.StatusText = transfer.StatusText;
    response.Headers = transfer.RawHeaders;
    response.Content = transfer.Content;
    int status = response.StatusCode;
    std::string location;
    // A page can also redirect with a Refresh header: "0; url=show.cgi?id=7" gives "show.cgi?id=7"
    // and is then handled like a 302. response.StatusCode keeps the 200.
    if (status == 200) {
      const std::string refresh = HeaderValue(response.Headers, "Refresh");
      const size_t url = LowerCase(refresh).find("url=");
      if (url != std::string::npos) {
        location = TrimSpaces(refresh.substr(url + 4));
        status = 302;
      }
    } else if (status >= 301 && status <= 303) {
      location = HeaderValue(response.Headers, "Location");
    }
    if (!location.empty()) {
      std::string newFolder;
      SplitPath(location, newFolder, response.Document, query);
      // A location without a folder stays in the current one: "show.cgi" after "/bugs/post.cgi"
      // leads to "/bugs/show.cgi".
      if (!newFolder.empty()) folder = newFolder;
      Path = folder + response.Document + query;
      // The new page is fetched by GET without fields or files, so the form is not submitted a
      // second time.
      RequestMethod = rmGet;
      Fields.clear();
      Files.clear();
    }
    if (status != 302) break;
    // A server that redirects without end must not hold the reporter (and
    // every later error waiting for it) for ever.
    if (redirects + 1 >= MaxRedirects) {
      response.ErrorCode = 12156;
      response.ErrorText = WinINetTableText(12156);
      Response->Assign(&response);
      return false;
    }
  }
  if (showProgress) Notify(7, 0);
  // Line breaks and tabs become blanks, so searches in the page do not depend on how it is broken
  // into lines. The cast leaves bytes from 0x80 on, such as those of UTF-8 characters, as they
  // are.
  for (char& c : response.Content)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  Response->Assign(&response);
  return true;
}

std::string JoinTexts(const std::string& a, const std::string& b) {
  // Without a second text there is no separator either, so a is returned unchanged.
  if (b.empty()) return a;
  return a + "\r\n\r\n---\r\n\r\n" + b;
}

}  // namespace crashreport
