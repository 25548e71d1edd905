#pragma once
// The reporter's own sockets: a blocking IPv4 client socket with a logged
// conversation, the SMTP client on top of it, the DNS servers of this
// machine and the MX query that finds a recipient's mail exchanger.
//
// Everything here runs in the delivering thread under the handling lock.
// Failures raise EDeroroSocketError whose text carries the conversation;
// nothing here writes outside its own socket.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace crashreport {

class EDeroroWinSockError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
class EDeroroSocketError : public EDeroroWinSockError {
public:
  using EDeroroWinSockError::EDeroroWinSockError;
  // Why, in one line for the user: the server's answer that was refused,
  // or what went wrong, and with whom ("127.0.0.1:25: 550 rejected").
  // Empty when the raiser gave none.
  std::string Reason;
};
class EDeroroFuncNotFoundError : public EDeroroSocketError {
public:
  using EDeroroSocketError::EDeroroSocketError;
};
// The user cancelled the send (TDeroroClientSocket::Cancelled); its Reason
// is SendCancelledText.
class EDeroroSendCancelled : public EDeroroSocketError {
public:
  using EDeroroSocketError::EDeroroSocketError;
};
inline constexpr char SendCancelledText[] = "sending was cancelled; the report was not sent.";

// Called after each chunk SendText writes: the 1-based position of the next
// unsent byte and the length of the whole text.
using TSentEvent = std::function<void(size_t sent, size_t total)>;

class TDeroroClientSocket {
public:
  // stream: TCP, else UDP. timeout: how long a read waits for the first
  // data, in milliseconds.
  TDeroroClientSocket(std::string host, int timeout, bool stream, uint16_t port);
  virtual ~TDeroroClientSocket();
  TDeroroClientSocket(const TDeroroClientSocket&) = delete;
  TDeroroClientSocket& operator=(const TDeroroClientSocket&) = delete;

  // Resolves Host (IPv4) and connects; nothing when connected already.
  virtual void Open();
  virtual void Close();
  // Takes over a socket connected elsewhere (a socket pair in tests).
  void AttachConnected(int socket) {
    Socket = socket;
    Connected = true;
    PeerClosed = false;
  }

  // Writes text in chunks of at most 1024 bytes; the bytes written.
  size_t SendText(std::string_view text);
  // Whatever arrives now and within 1000 ms of the last arrival.
  std::string ReadAvailable();
  // ReadAvailable until something came or Timeout ms have passed.
  std::string ReadWithin();
  // ReadWithin; "Socket timeout." when nothing came.
  std::string ReadOrFail();

  // Raises EDeroroSocketError with text followed by the logs and the
  // destination, cut to 1024 characters; its reason is the server's last
  // answer when text is the conversation, else text's first line.
  [[noreturn]] void SocketError(const std::string& text);

  std::string Host;
  uint16_t Port = 0;
  int SocketKind = 1;  // 1 stream, 2 datagram
  int Timeout = 0;
  bool Connected = false;
  int Socket = -1;
  std::string Log;       // the whole conversation
  std::string ErrorLog;  // received since the last command
  TSentEvent OnSent;
  // Asked while the socket waits (connecting, writing, reading; at least
  // every CancelCheckMs): true ends the wait with EDeroroSendCancelled and
  // closes the connection without another word.
  std::function<bool()> Cancelled;
  static constexpr int CancelCheckMs = 100;

  // The most a single read gathers; a server that talks on without end
  // gets no more memory than this.
  static constexpr size_t MaxReadBytes = 1 << 20;

protected:
  // Whether what a read gathered is whole, so it need not wait for more.
  virtual bool ReadComplete(const std::string&) const { return false; }
  // Bytes waiting (peer closed: 0 and Closed set); waitMs for the first.
  bool WaitReadable(int waitMs);
  // poll on the socket for events within waitMs, asking Cancelled between
  // slices; the poll's result.
  int PollCancellable(short events, int waitMs);
  bool PeerClosed = false;
};

// The code at the start of a reply ("250-..." gives 250), -1 without digits.
int ReplyCode(std::string_view reply);
// True when reply ends with its final line: three digits, then a blank or
// the line end (a continuation line has "-" there).
bool ReplyComplete(std::string_view reply);

class TDeroroClientSMTP : public TDeroroClientSocket {
public:
  using TDeroroClientSocket::TDeroroClientSocket;
  // Opens and reads the greeting, which must be 220.
  void Open() override;
  // Reads one whole reply (all its lines, however they are split over
  // packets); true when its code is one of codes.
  bool ReadReply(std::initializer_list<int> codes);
  // Sends text (CR-LF added unless present) and reads the reply; an
  // unexpected reply raises the socket error. Empty text: false.
  bool Command(std::string text, std::initializer_list<int> codes);
  // Ends the session as RFC 5321 asks, with QUIT, and reads its reply (at
  // most QuitReplyTimeout ms; whatever it says changes nothing). Never
  // throws; nothing when the connection is gone.
  void Quit();
  static constexpr int QuitReplyTimeout = 5000;
  // The last reply read.
  std::string LastReply;

protected:
  bool ReadComplete(const std::string& got) const override { return ReplyComplete(got); }
};

// The DNS servers to ask: the "nameserver" lines of resolvConf (IPv4
// only), then FallbackDnsServer when it is not empty.
std::vector<std::string> DnsServers(const std::string& resolvConf = "/etc/resolv.conf");
// Asked after the machine's own servers. Empty in tests through
// SetDnsServersForTesting.
extern const char FallbackDnsServer[];
// Replaces DnsServers' answer (an empty list restores the normal one).
void SetDnsServersForTesting(std::vector<std::string> servers, uint16_t port = 53);

// The query for the MX records of domain, with identifier id.
std::string BuildMxQuery(const std::string& domain, uint16_t id);
// The exchange of the preferred (lowest preference) MX answer of reply,
// empty when the reply is not the answer to query id, reports an error,
// or holds no readable MX record.
std::string ParseMxReply(std::string_view reply, uint16_t id);
// The mail exchanger of the domain of address (the text after its first
// "@"); raises EDeroroSocketError "Cannot resolve the "%s" MX record.".
std::string ResolveMX(const std::string& address, int timeout);

}  // namespace crashreport
