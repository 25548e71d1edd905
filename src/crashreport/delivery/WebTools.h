#pragma once
// The reporter's web access: address splitting and composing,
// "%"-encoding, small readers of HTML forms, the HTTP connection the
// tracker senders drive, and the one-shot HTTP(S) and FTP uploads of the
// report files.
//
// Transfers go through libcurl with the behaviour the senders expect of a
// browser library: no automatic redirects (Send follows them itself, at
// most MaxRedirects), a proxy with "<local>" bypass (host names without a
// dot go direct), Basic authentication written by us, passive binary FTP.
// HTTPS verifies the server's certificate and name; the file named by
// DEROROLOG_CA_FILE is added as trusted authority (for a server with a
// certificate of its own).
//
// Errors carry the browser library's codes (12002 timeout, 12007 name not
// resolved, 12029 cannot connect, 12045 unknown authority, ...) and their
// texts. Nothing here throws except the connection constructor and Close.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace crashreport {

class THTTPResponse {
public:
  int32_t StatusCode = 0;
  std::string StatusText;
  std::string Headers;  // the raw response headers
  std::string Content;  // the body as text
  std::string Document; // the file part of the last request's path
  int32_t ErrorCode = 0;
  std::string ErrorText;
  // Copies every field; a missing source is a programming error.
  void Assign(const THTTPResponse* source);
  void Clear();
};

struct TProxyRecord {
  std::string Server;
  uint16_t Port = 0;
  std::string UserName, Password;
};

class EHTTPConnectionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Redirects (302, 301-303, "Refresh") one Send follows at most.
constexpr int MaxRedirects = 10;
// The largest answer kept; the rest of a longer one is dropped.
constexpr size_t MaxResponseBytes = 16 << 20;
// The agent name sent with every request.
inline constexpr char AgentName[] = "DeroroLog";

// The table text of a browser-library error code ("12002 The request has
// timed out."), empty when the code is not in the table.
std::string WinINetTableText(int code);
// The server's last response text when there is one, else the table text.
std::string WinINetErrorText(int code, const std::string& serverText = {});
// The table's codes in order (76 entries).
std::vector<int> WinINetErrorCodes();

// Appends ":" port (port not 0), then puts "user:password@" after "://"
// (or in front) when either is not empty.
void ComposeURL(std::string& url, const std::string& user, const std::string& password, uint32_t port);
// Splits an address; accepts scheme://user:password@host:port/path and the
// form ComposeURL writes (the port after the path). False when a port is
// not a number in 0..65535.
bool SplitURL(const std::string& url, std::string& scheme, std::string& user, uint32_t& port, std::string& document,
              std::string& host, std::string& password);
void SplitPath(const std::string& path, std::string& folder, std::string& file, std::string& query);
// Keeps "0"-"9", "A"-"Z", "a"-"z"; every other byte as "%XX".
std::string URLEncode(const std::string& text);

// The proxy of the one-shot uploads (empty host: none).
void SetUploadProxy(const std::string& host, uint16_t port);
void SetUploadProxyLogin(const std::string& user, const std::string& password);

// HTML form readers; tag and attribute names in any letter case.
std::string DecodeEntities(std::string text);
// From position: the text of the element opened by opening up to the first
// of terminators outside quotes, trimmed, blanks around "=" removed,
// entities decoded; empty when there is none. position moves past it.
std::string FindElement(const std::string& html, const std::string& opening, const std::vector<std::string>& terminators,
                        size_t& position);
// The value of attribute name (name=) within an element's text.
std::string AttributeValue(const std::string& element, const std::string& name);
std::string InputValue(const std::string& html, const std::string& name);
std::string TextAreaValue(const std::string& html, const std::string& name);
std::string SelectOptionValue(const std::string& html, const std::string& selectName, const std::string& optionText);
std::string SelectedValue(const std::string& html, const std::string& selectName);
// Whether a select of that name exists.
bool HasSelect(const std::string& html, const std::string& selectName);
std::string TextAfter(const std::string& html, const std::string& key, int count);

// kind 0 before connecting, 1 connected, 2 after each written block.
using TUploadCallback = std::function<void(int kind, int64_t total, int64_t done)>;

// Posts fields ("name=value") and the existing files (as
// "dl_upload_file_<i>", named uploadNames[i]) as multipart form data.
// 0 when the server answers with a 2xx status (201 Created too); else the
// status code, or the library's error code; -1 when the transfer library
// is missing.
int HttpUpload(const std::string& host, uint16_t port, const std::string& document, const std::string& user,
               const std::string& password, bool useHttps, const std::vector<std::string>& fields,
               const std::vector<std::string>& uploadNames, const std::vector<std::string>& files,
               const TUploadCallback& progress, std::string& errorText);
// Stores the existing files into folder by passive binary FTP.
int FtpUpload(const std::string& host, uint16_t port, const std::string& folder, const std::string& user,
              const std::string& password, const std::vector<std::string>& uploadNames,
              const std::vector<std::string>& files, const TUploadCallback& progress, std::string& errorText);

// The multipart boundary: 27 "-" and twelve upper-case hexadecimal digits.
std::string MakeBoundary();
// The multipart body of HttpUpload.
std::string MultipartBody(const std::string& boundary, const std::vector<std::string>& fields,
                          const std::vector<std::string>& uploadNames, const std::vector<std::string>& files);

enum : uint8_t { rmGet = 0, rmPostForm = 1, rmPostMultipart = 2 };

class THTTPConnectionBase {
public:
  // Splits address and opens; throws EHTTPConnectionError when it cannot.
  THTTPConnectionBase(const std::string& address, const std::string& proxyAddress);
  virtual ~THTTPConnectionBase();
  THTTPConnectionBase(const THTTPConnectionBase&) = delete;
  THTTPConnectionBase& operator=(const THTTPConnectionBase&) = delete;

  virtual void Open();
  virtual void Close();
  // Progress of the connection (kinds 0 to 9, value 0 to 100 for kind 6).
  virtual void Notify(int kind, int value) = 0;

  // Sends the prepared request, following redirects; the answer goes to
  // response and to this connection's Response.
  bool Send(THTTPResponse& response, bool showProgress);
  void Prepare(const std::string& relativePath, uint8_t method);
  void AddField(const std::string& name, const std::string& value);
  // Every entry but the last four, each replacing a field of its name.
  void AddFields(const std::vector<std::string>& list);
  void AddFile(const std::string& name, const std::string& fileName);
  bool CopyInput(const std::string& name);
  bool CopyTextArea(const std::string& name);
  bool CopySelected(const std::string& name);
  bool CopySelectedNonEmpty(const std::string& name);
  bool CopyOption(const std::string& name, const std::string& optionText);
  void AddTitleField(const std::string& name, const std::string& version, const std::string& text,
                     const std::string& id);
  void AddPlainTitleField(const std::string& name, const std::string& text, const std::string& id);
  bool IncrementTitleField(const std::string& name);
  bool ResponseMatches(const std::string& documentName, const std::string& mustContain,
                       const std::string& mustNotContain) const;
  // The value of a field added so far (empty when none).
  std::string FieldValue(const std::string& name) const;

  std::string BasePath;
  std::unique_ptr<THTTPResponse> Response;
  std::string Host;
  uint16_t Port = 0;
  std::string Path;
  bool UseHTTPS = false;
  std::string UserName, Password;
  uint8_t RequestMethod = rmGet;
  std::vector<std::string> Files;   // name=path
  std::vector<std::string> Fields;  // name=value
  bool ProxyEnabled = false;
  TProxyRecord Proxy;

private:
  bool Opened = false;
};

std::string JoinTexts(const std::string& a, const std::string& b);

}  // namespace crashreport
