#pragma once
// A TCP server on 127.0.0.1 (a free port, or the one asked for) for
// delivery tests: each accepted connection runs the test's handler in the
// server's thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace deliverytest {

class TConnection {
public:
  explicit TConnection(int socket) : Socket(socket) {}
  void Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::send(Socket, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // One line with its CR-LF removed; false when the peer closed or
  // nothing came within timeoutMs.
  bool ReadLine(std::string& line, int timeoutMs = 10000) {
    line.clear();
    for (;;) {
      const size_t end = Pending.find("\r\n");
      if (end != std::string::npos) {
        line = Pending.substr(0, end);
        Pending.erase(0, end + 2);
        return true;
      }
      if (!Fill(timeoutMs)) return false;
    }
  }
  // Exactly count bytes (fewer when the peer closes).
  std::string ReadBytes(size_t count, int timeoutMs = 10000) {
    while (Pending.size() < count && Fill(timeoutMs)) {
    }
    std::string out = Pending.substr(0, count);
    Pending.erase(0, out.size());
    return out;
  }
  bool Fill(int timeoutMs) {
    pollfd entry{Socket, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::recv(Socket, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    Pending.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int Socket;
  std::string Pending;
};

class TLoopbackServer {
public:
  using THandler = std::function<void(TConnection&)>;
  // acceptMs: how long the server waits for each connection; by default
  // until it is destroyed, which ends the wait: a client that is a child
  // process may take long to connect on a loaded machine.
  explicit TLoopbackServer(THandler handler, int connections = 1, uint16_t port = 0, int acceptMs = -1)
      : Handler(std::move(handler)) {
    Listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    Bound = ::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    socklen_t length = sizeof address;
    ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length);
    Port = ntohs(address.sin_port);
    ::listen(Listener, 8);
    Thread = std::thread([this, connections, acceptMs] {
      for (int i = 0; i < connections && !Stopping; ++i) {
        pollfd entry{Listener, POLLIN, 0};
        if (::poll(&entry, 1, acceptMs) <= 0) return;
        const int socket = ::accept(Listener, nullptr, nullptr);
        if (socket < 0) return;
        TConnection connection(socket);
        Handler(connection);
        ::close(socket);
        ++Served;
      }
    });
  }
  ~TLoopbackServer() {
    Stopping = true;
    ::shutdown(Listener, SHUT_RDWR);
    if (Thread.joinable()) Thread.join();
    ::close(Listener);
  }
  uint16_t Port = 0;
  bool Bound = false;
  std::atomic<int> Served{0};

private:
  THandler Handler;
  int Listener = -1;
  std::atomic<bool> Stopping{false};
  std::thread Thread;
};

}  // namespace deliverytest
