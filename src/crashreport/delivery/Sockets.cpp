/*
 * Carries the reporter's network traffic over IPv4: a TCP or UDP client with time limits and
 * cancelling, an SMTP layer that pairs a command with its reply, and an MX lookup that sends its
 * own DNS queries over UDP. Reads and unfinished connects wait in PollCancellable, which keeps the
 * time limit and notices a cancel. Received bytes go to the caller and also into Log and ErrorLog,
 * from which SocketError builds its message, so the logs have to follow the dialogue. Open or
 * AttachConnected comes first; before that SendText and ReadAvailable yield nothing.
 */
#include "delivery/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "report/GeneralRoutines.h"

namespace crashreport {

// A public recursive resolver, asked when the machine's own fail.
const char FallbackDnsServer[] = "9.9.9.9";

namespace {

using Clock = std::chrono::steady_clock;

// After data, how long a read waits for more before it counts as done.
constexpr int MoreDataWaitMs = 1000;
// Small pieces give OnSent and the cancel check a turn between writes: 2500 bytes go out as 1024,
// 1024 and 452.
constexpr size_t SendChunk = 1024;
constexpr size_t MaxErrorText = 1024;
// What a message box shows of a server's answer.
constexpr size_t MaxReasonText = 300;

std::string SystemErrorText(int code) {
  return std::strerror(code);
}

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Guards both TestDnsServers and DnsPort. It is not recursive, so it must not be held while
// calling DnsServers.
std::mutex DnsLock;
std::vector<std::string> TestDnsServers;
uint16_t DnsPort = 53;

}  // namespace

TDeroroClientSocket::TDeroroClientSocket(std::string host, int timeout, bool stream, uint16_t port)
    : Host(std::move(host)), Port(port), SocketKind(stream ? 1 : 2), Timeout(timeout) {}

TDeroroClientSocket::~TDeroroClientSocket() {
  if (Socket >= 0) ::close(Socket);
}

// A Timeout of 0 or less waits for the connection without a limit; a cancel still ends that wait.
void TDeroroClientSocket::Open() {
  if (Connected) return;
  // SOCK_CLOEXEC keeps the descriptor from leaking into programs the process starts.
  Socket = ::socket(AF_INET, (SocketKind == 1 ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (Socket < 0) SocketError("Invalid socket: \"" + SystemErrorText(errno) + "\".");
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid. Just the first
  // address found is tried.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SocketKind == 1 ? SOCK_STREAM : SOCK_DGRAM;
  addrinfo* found = nullptr;
  in_addr address{};
  if (::getaddrinfo(Host.c_str(), nullptr, &hints, &found) == 0 && found) {
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  }
  if (address.s_addr == 0) SocketError("Unable to resolve host \"" + Host + "\".");
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(Port);
  target.sin_addr = address;
  // Connect without blocking so an unreachable host costs Timeout, not the
  // system's minutes; the socket is blocking again afterwards.
  const int flags = ::fcntl(Socket, F_GETFL);
  ::fcntl(Socket, F_SETFL, flags | O_NONBLOCK);
  // For a datagram socket this sends nothing: it fixes the peer, so that later recv calls take
  // datagrams from that address alone.
  int result = ::connect(Socket, reinterpret_cast<sockaddr*>(&target), sizeof target);
  if (result < 0 && errno == EINPROGRESS) {
    const int ready = PollCancellable(POLLOUT, Timeout > 0 ? Timeout : -1);
    // Stays in place when the poll runs out of time, so a timeout is reported as one. Otherwise
    // SO_ERROR replaces it with the outcome of the connect, 0 for success.
    int error = ETIMEDOUT;
    socklen_t length = sizeof error;
    if (ready > 0) ::getsockopt(Socket, SOL_SOCKET, SO_ERROR, &error, &length);
    errno = error;
    result = error == 0 ? 0 : -1;
  }
  ::fcntl(Socket, F_SETFL, flags);
  if (result < 0) SocketError("Connection error: \"" + SystemErrorText(errno) + "\"");
  Connected = true;
  PeerClosed = false;
  // s_addr is in network byte order, so its first byte in memory is the first number of the dotted
  // form on any machine.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address.s_addr);
  // Starts a new conversation. From here on Log is not empty, which decides the layout SocketError
  // chooses.
  Log = "Connected to " + std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) +
        "." + std::to_string(bytes[3]) + " port " + std::to_string(Port) + "\r\n";
  ErrorLog.clear();
}

void TDeroroClientSocket::Close() {
  if (Socket >= 0 && ::close(Socket) != 0) {
    Socket = -1;
    SocketError("Cannot close the socket: \"" + SystemErrorText(errno) + "\"");
  }
  Socket = -1;
  Connected = false;
  Log.clear();
  ErrorLog.clear();
}

// Gives the full length or throws, except on an unconnected socket, where the loop does not run
// and the result is 0. Command and Quit compare the result with the length for that reason.
size_t TDeroroClientSocket::SendText(std::string_view text) {
  size_t total = 0;
  for (size_t start = 0; start < text.size() && Connected;) {
    const size_t chunk = std::min(SendChunk, text.size() - start);
    // A server that reads nothing fills the buffers: the wait for room is
    // one the user can cancel.
    if (Cancelled) PollCancellable(POLLOUT, -1);
    ssize_t written;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // could end the whole process.
    do written = ::send(Socket, text.data() + start, chunk, MSG_NOSIGNAL);
    while (written < 0 && errno == EINTR);
    if (written < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(Socket);
      Socket = -1;
      Connected = false;
      SocketError("Error into \"send\": \"" + SystemErrorText(error) + "\"");
    }
    ErrorLog.clear();
    // send may take less than the chunk, so the position moves by what was really written.
    start += static_cast<size_t>(written);
    total += static_cast<size_t>(written);
    // Of 2500 bytes, the first call reports 1025 and the last one 2501, one past the end.
    if (OnSent) OnSent(start + 1, text.size());
  }
  return total;
}

// True also when the poll reports an error or a hang-up; the recv that follows then finds out
// which. Once the peer has closed it gives false at once, which ends the read loops.
bool TDeroroClientSocket::WaitReadable(int waitMs) {
  if (!Connected || PeerClosed) return false;
  return PollCancellable(POLLIN, waitMs) > 0;
}

// Above 0 means ready, 0 that the time is up, below 0 that poll failed. A negative waitMs waits
// without end. Cancelled is asked before the first poll, so even a wait of 0 notices a cancel.
int TDeroroClientSocket::PollCancellable(short events, int waitMs) {
  const auto start = Clock::now();
  for (;;) {
    if (Cancelled && Cancelled()) {
      // Not a word more: a server that never answers would hold a QUIT.
      if (Socket >= 0) ::close(Socket);
      Socket = -1;
      Connected = false;
      EDeroroSendCancelled error(SendCancelledText);
      error.Reason = SendCancelledText;
      throw error;
    }
    // With Cancelled set, a wait of 250 ms is cut into slices of about 100, 100 and 50.
    int slice = waitMs < 0 ? CancelCheckMs : std::max(0, waitMs - ElapsedMs(start));
    if (Cancelled) slice = std::min(slice, CancelCheckMs);
    pollfd entry{Socket, events, 0};
    int ready;
    do ready = ::poll(&entry, 1, slice);
    while (ready < 0 && errno == EINTR);
    // A slice that ran out is not yet the end of the wait: 0 is returned when the whole of waitMs
    // has passed.
    if (ready != 0 || (waitMs >= 0 && ElapsedMs(start) >= waitMs)) return ready;
  }
}

// Returns at once when nothing is waiting. Otherwise it gathers until ReadComplete is satisfied,
// the peer closes, the size limit is reached or MoreDataWaitMs pass in silence.
std::string TDeroroClientSocket::ReadAvailable() {
  std::string result;
  if (!WaitReadable(0)) return result;
  char buffer[4096];
  do {
    const ssize_t got = ::recv(Socket, buffer, sizeof buffer, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      SocketError("Error into \"recv\": \"" + SystemErrorText(error) + "\"");
    }
    // The other side has finished sending. What was gathered before is still returned; later waits
    // fail through PeerClosed.
    if (got == 0) {
      PeerClosed = true;
      break;
    }
    result.append(buffer, static_cast<size_t>(got));
    Log.append(buffer, static_cast<size_t>(got));
    ErrorLog.append(buffer, static_cast<size_t>(got));
    // Tested after the append, so the result can exceed MaxReadBytes by up to 4095 bytes.
    if (result.size() >= MaxReadBytes || SocketKind != 1) break;  // one datagram is one reply
  } while (!ReadComplete(result) && WaitReadable(MoreDataWaitMs));
  return result;
}

// An empty result means that the time ran out or the peer closed; PeerClosed tells which. The text
// need not be a whole reply, which is why ReadReply calls this repeatedly.
std::string TDeroroClientSocket::ReadWithin() {
  const auto start = Clock::now();
  for (;;) {
    const int left = Timeout - ElapsedMs(start);
    if (left <= 0 || !WaitReadable(left)) return ReadAvailable();
    std::string got = ReadAvailable();
    if (!got.empty() || PeerClosed) return got;
  }
}

std::string TDeroroClientSocket::ReadOrFail() {
  std::string got = ReadWithin();
  if (got.empty()) SocketError(PeerClosed ? "Connection closed by the server." : "Socket timeout.");
  return got;
}

// Callers pass either a description or Log itself. Text that begins with Log counts as the
// conversation and is not printed a second time.
void TDeroroClientSocket::SocketError(const std::string& text) {
  std::string message;
  if (!Log.empty() && text.find(Log) == std::string::npos)
    message = text + "\r\n\r\nError log:\r\n" + ErrorLog + "\r\n\r\nSocket log:\r\n" + Log;
  else if (!Log.empty() && text.compare(0, Log.size(), Log) == 0)
    message = "Error log:\r\n" + ErrorLog + "\r\n\r\nSocket log:\r\n" + text;
  else
    message = text + "\r\n\r\nError log:\r\n" + ErrorLog;
  message += "\r\n\r\nDestination: " + Host + ":" + std::to_string(Port);
  // The cut comes after the destination was added, so a long conversation can push that line out.
  // Reason names host and port separately.
  if (message.size() > MaxErrorText) message = message.substr(0, MaxErrorText) + "...";
  EDeroroSocketError error(message);
  const bool conversation = !Log.empty() && text.compare(0, Log.size(), Log) == 0;
  // For a conversation the reason is what came in since the last command. If the server answered
  // "550 rejected", the user reads host, port and "550 rejected".
  std::string why = conversation ? ErrorLog : text.substr(0, text.find_first_of("\r\n"));
  // A reply of several lines is one line for the user.
  for (char& c : why)
    if (c == '\r' || c == '\n') c = ' ';
  why = TrimSpaces(why);
  // Reached when a conversation failed without a single byte received since the last command.
  if (why.empty()) why = "No answer.";
  if (why.size() > MaxReasonText) why = why.substr(0, MaxReasonText) + "...";
  error.Reason = Host + ":" + std::to_string(Port) + ": " + why;
  throw error;
}

// Stops after nine digits, so the sum fits an int. "250-SIZE" runs through 2, 25 and 250 and stops
// at the hyphen.
int ReplyCode(std::string_view reply) {
  int code = 0;
  size_t i = 0;
  for (; i < reply.size() && i < 9 && reply[i] >= '0' && reply[i] <= '9'; ++i) code = code * 10 + (reply[i] - '0');
  return i == 0 ? -1 : code;
}

// For "250-a" and "250 b", each with its line end, the first line continues and the second
// completes the reply. While the line end of "250 b" is missing, the reply is still incomplete.
bool ReplyComplete(std::string_view reply) {
  // Only whole lines count; the last one decides.
  size_t end = reply.rfind('\n');
  if (end == std::string_view::npos) return false;
  size_t lineStart = 0;
  for (;;) {
    const size_t next = reply.find('\n', lineStart);
    if (next == std::string_view::npos || next > end) break;
    std::string_view line = reply.substr(lineStart, next - lineStart);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool digits = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                        std::isdigit(static_cast<unsigned char>(line[1])) &&
                        std::isdigit(static_cast<unsigned char>(line[2]));
    if (digits && (line.size() == 3 || line[3] == ' ')) return true;
    // A line that is no reply line at all ends the reply as well: the
    // server does not speak SMTP, and waiting would only cost the timeout.
    if (!digits) return true;
    lineStart = next + 1;
  }
  return false;
}

// Handing Log to SocketError makes the refused greeting the reason shown to the user.
void TDeroroClientSMTP::Open() {
  TDeroroClientSocket::Open();
  if (!ReadReply({220})) SocketError(Log);
}

bool TDeroroClientSMTP::ReadReply(std::initializer_list<int> codes) {
  // A multi-line reply may arrive in several parts, seconds apart: read on
  // until its final line is there.
  LastReply = ReadOrFail();
  while (!ReplyComplete(LastReply) && !PeerClosed && LastReply.size() < MaxReadBytes) {
    const std::string more = ReadWithin();
    if (more.empty()) break;
    LastReply += more;
  }
  // The code is taken from the first line of the reply; those of later lines are not compared.
  const int code = ReplyCode(LastReply);
  if (code < 0) return false;
  for (int wanted : codes)
    if (code == wanted) return true;
  return false;
}

// Gives true or throws; false is left for empty text. The sent text joins Log before the reply is
// read, so that the log keeps the order of the dialogue.
bool TDeroroClientSMTP::Command(std::string text, std::initializer_list<int> codes) {
  if (text.empty()) return false;
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
  bool result = false;
  if (SendText(text) == text.size()) {
    Log += text;
    ErrorLog.clear();
    result = ReadReply(codes);
  }
  if (!result) SocketError(Log);
  return result;
}

void TDeroroClientSMTP::Quit() {
  if (!Connected || PeerClosed || (Cancelled && Cancelled())) return;
  const int timeout = Timeout;
  // Shortened for the farewell and put back at the end. The catch swallows cancels and socket
  // errors alike, so the restoring line is reached after those too.
  Timeout = std::min(Timeout, QuitReplyTimeout);
  try {
    if (SendText("QUIT\r\n") == 6) {
      Log += "QUIT\r\n";
      ReadReply({221});
    }
  } catch (const std::exception&) {
  }
  Timeout = timeout;
}

std::vector<std::string> DnsServers(const std::string& resolvConf) {
  {
    std::lock_guard<std::mutex> guard(DnsLock);
    // The test list is returned as it is, without the fallback server.
    if (!TestDnsServers.empty()) return TestDnsServers;
  }
  std::vector<std::string> servers;
  std::ifstream file(resolvConf);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string keyword, address;
    if (!(words >> keyword >> address) || keyword != "nameserver") continue;
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 || parsed.s_addr == 0) continue;
    servers.push_back(address);
  }
  if (FallbackDnsServer[0]) servers.push_back(FallbackDnsServer);
  return servers;
}

void SetDnsServersForTesting(std::vector<std::string> servers, uint16_t port) {
  std::lock_guard<std::mutex> guard(DnsLock);
  TestDnsServers = std::move(servers);
  DnsPort = TestDnsServers.empty() ? 53 : port;
}

std::string BuildMxQuery(const std::string& domain, uint16_t id) {
  std::string query;
  query += static_cast<char>(id >> 8);
  query += static_cast<char>(id & 0xFF);
  // The length is given because the bytes include zeros, at which a plain C string would end.
  query += std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
  size_t start = 0;
  // "example.org" becomes 7, "example", 3, "org". Empty labels, as after a trailing dot, are
  // skipped, since a zero length would end the name too early. Labels are cut to 63, the longest a
  // length byte may state.
  while (start <= domain.size()) {
    size_t dot = domain.find('.', start);
    if (dot == std::string::npos) dot = domain.size();
    const std::string label = domain.substr(start, std::min<size_t>(dot - start, 63));
    if (!label.empty()) {
      query += static_cast<char>(label.size());
      query += label;
    }
    start = dot + 1;
  }
  query += std::string("\x00\x00\x0F\x00\x01", 5);
  return query;
}

namespace {

// Reads the name at pos (0-based); pos moves past it. Empty on any fault;
// pointers are followed at most a bounded number of times, so a loop of
// pointers ends.
std::string ReadName(std::string_view reply, size_t& pos, bool& ok) {
  std::string name;
  ok = false;
  // at follows the pointers, while pos marks where the caller goes on reading.
  size_t at = pos;
  bool jumped = false;
  for (int steps = 0; steps < 128; ++steps) {
    if (at >= reply.size()) return {};
    const auto length = static_cast<unsigned char>(reply[at]);
    if (length == 0) {
      if (!jumped) pos = at + 1;
      // Needed because the root name is empty as well: ok tells it apart from a fault.
      ok = true;
      return name;
    }
    // Two set top bits mark a pointer, whose other 14 bits are an offset from the start of the
    // reply. The bytes 192 and 12 lead to offset 12, just behind the header.
    if (length >= 192) {
      if (at + 1 >= reply.size()) return {};
      const size_t target = (static_cast<size_t>(length & 63) << 8) | static_cast<unsigned char>(reply[at + 1]);
      if (!jumped) pos = at + 2;
      jumped = true;
      at = target;
      continue;
    }
    if (length >= 64 || at + 1 + length > reply.size()) return {};
    if (!name.empty()) name += '.';
    name.append(reply.substr(at + 1, length));
    at += 1 + length;
  }
  return {};
}

// Reads two bytes, high one first: 1 and 2 give 258. It checks no bounds; callers must make sure
// that at + 1 lies inside data.
unsigned Word(std::string_view data, size_t at) {
  return (static_cast<unsigned>(static_cast<unsigned char>(data[at])) << 8) | static_cast<unsigned char>(data[at + 1]);
}

}  // namespace

std::string ParseMxReply(std::string_view reply, uint16_t id) {
  if (reply.size() < 12 || Word(reply, 0) != id) return {};
  const unsigned flags = Word(reply, 2);
  if (!(flags & 0x8000) || (flags & 0x000F) != 0) return {};  // not an answer, or an error
  const unsigned questions = Word(reply, 4);
  const unsigned answers = Word(reply, 6);
  size_t pos = 12;
  bool ok;
  // The questions are read just to get past them: a name, then two bytes each of type and class.
  for (unsigned i = 0; i < questions; ++i) {
    ReadName(reply, pos, ok);
    if (!ok || pos + 4 > reply.size()) return {};
    pos += 4;
  }
  std::string best;
  // One above the largest 16-bit preference, so the first readable record is accepted whatever its
  // value.
  unsigned bestPreference = 0x10000;
  for (unsigned i = 0; i < answers; ++i) {
    ReadName(reply, pos, ok);
    // Behind the name come type (2), class (2), lifetime (4) and data length (2), ten bytes in
    // all. A damaged record ends the loop, but the best exchange found so far is kept.
    if (!ok || pos + 10 > reply.size()) break;
    const unsigned type = Word(reply, pos);
    const unsigned length = Word(reply, pos + 8);
    const size_t data = pos + 10;
    if (data + length > reply.size()) break;
    if (type == 15 && length >= 3) {
      const unsigned preference = Word(reply, data);
      size_t at = data + 2;
      // The exchange may point anywhere before it, but must not run past
      // its own record.
      std::string exchange = ReadName(reply.substr(0, data + length), at, ok);
      // Among equal preferences the first stays: with 10 a, 5 b and 5 c the result is b.
      if (ok && !exchange.empty() && preference < bestPreference) {
        best = exchange;
        bestPreference = preference;
      }
    }
    pos = data + length;
  }
  return best;
}

std::string ResolveMX(const std::string& address, int timeout) {
  const size_t at = address.find('@');
  const std::string domain = at == std::string::npos ? address : address.substr(at + 1);
  // A timeout of 30000 gives 10050, so the three tries at a server are allowed 10050, 10150 and
  // 10250 ms.
  const int base = (timeout + 150) / 3;
  uint16_t port;
  {
    // Copied in its own block because DnsServers takes the same lock in the loop below.
    std::lock_guard<std::mutex> guard(DnsLock);
    port = DnsPort;
  }
  std::random_device device;
  std::string host;
  for (const std::string& server : DnsServers()) {
    for (int attempt = 0; attempt < 3 && host.empty(); ++attempt) {
      // A fresh identifier for each try lets ParseMxReply reject a late answer to an earlier one.
      const auto id = static_cast<uint16_t>(device());
      TDeroroClientSocket socket(server, base + 100 * attempt, false, port);
      // A socket error costs this try alone; the loop goes on with the next try or server.
      try {
        socket.Open();
        const std::string query = BuildMxQuery(domain, id);
        if (socket.SendText(query) != query.size()) continue;
        // Replies to an earlier query or from elsewhere are passed over
        // until this try's time is up.
        const auto start = Clock::now();
        while (host.empty() && ElapsedMs(start) < socket.Timeout) {
          const std::string reply = socket.ReadWithin();
          if (reply.empty()) break;
          host = ParseMxReply(reply, id);
        }
      } catch (const EDeroroSocketError&) {
      }
    }
    if (!host.empty()) break;
  }
  // Thrown directly and not through SocketError, so Reason stays empty.
  if (host.empty()) throw EDeroroSocketError("Cannot resolve the \"" + domain + "\" MX record.");
  return host;
}

}  // namespace crashreport
