/*
 * The loopback server hands each connection to THttpStub, which reads one request, stores it and
 * only then writes the script's reply, so a client that has its answer can rely on the request
 * being in Requests. Scripts can build their reply with Answer. Afterwards a test takes the stored
 * requests apart with Parts, FormFields and TargetDocument. Lock guards Requests, since requests
 * are added while the server handles connections.
 */
#pragma once
// A small HTTP server for delivery tests: requests are parsed (request
// line, headers, body), recorded, and answered by the test's script.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackServer.h"

namespace {

using deliverytest::TConnection;
using deliverytest::TLoopbackServer;

struct THttpRequest {
  std::string Method, Target;
  std::map<std::string, std::string> Headers;  // names lower-cased
  std::string Body;
};

// Fails only when there is no request line at all; the headers end at an empty line or when no
// further line can be read.
bool ReadRequest(TConnection& connection, THttpRequest& request) {
  std::string line;
  if (!connection.ReadLine(line)) return false;
  const size_t space = line.find(' ');
  request.Method = line.substr(0, space);
  // The target lies between the first and the last blank: "POST /a HTTP/1.1" gives "/a".
  request.Target = line.substr(space + 1, line.rfind(' ') - space - 1);
  while (connection.ReadLine(line) && !line.empty()) {
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request.Headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  // Without a Content-Length the body stays empty, because nothing else tells where it would end.
  if (request.Headers.count("content-length"))
    request.Body = connection.ReadBytes(std::stoul(request.Headers["content-length"]));
  return true;
}

// Every header line in extra must bring its own "\r\n", as the blank line that ends the headers
// follows it directly.
std::string Answer(int status, const std::string& text, const std::string& body, const std::string& extra = {}) {
  return "HTTP/1.1 " + std::to_string(status) + " " + text + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// A server answering each request by the script; requests are recorded.
struct THttpStub {
  using TScript = std::function<std::string(const THttpRequest&)>;
  THttpStub(TScript script, int connections)
      : Server([this, script](TConnection& connection) {
          THttpRequest request;
          if (!ReadRequest(connection, request)) return;
          {
            // The lock is released before the script runs, so a script may take it to look at
            // earlier requests.
            std::lock_guard<std::mutex> guard(Lock);
            Requests.push_back(request);
          }
          connection.Write(script(request));
        }, connections) {}
  std::mutex Lock;
  std::vector<THttpRequest> Requests;
  // Declared last so that it is constructed after, and destroyed before, the mutex and the list
  // its handler uses.
  TLoopbackServer Server;
};

// The parts of a multipart body: name -> (filename, content).
std::map<std::string, std::pair<std::string, std::string>> Parts(const THttpRequest& request) {
  std::map<std::string, std::pair<std::string, std::string>> parts;
  const std::string type = request.Headers.at("content-type");
  // Everything behind "boundary=" is taken, so it must be the last parameter and unquoted.
  const std::string boundary = "--" + type.substr(type.find("boundary=") + 9);
  size_t at = request.Body.find(boundary);
  while (at != std::string::npos) {
    at += boundary.size();
    if (request.Body.compare(at, 2, "--") == 0) break;
    const size_t headerEnd = request.Body.find("\r\n\r\n", at);
    const std::string header = request.Body.substr(at, headerEnd - at);
    // The line break before the next delimiter belongs to the delimiter, not to the content.
    const size_t next = request.Body.find("\r\n" + boundary, headerEnd);
    const std::string content = request.Body.substr(headerEnd + 4, next - headerEnd - 4);
    // "filename=" contains "name=" as well, so this relies on the name coming first in the header.
    const size_t name = header.find("name=\"") + 6;
    std::string filename;
    const size_t file = header.find("filename=\"");
    if (file != std::string::npos) filename = header.substr(file + 10, header.find('"', file + 10) - file - 10);
    parts[header.substr(name, header.find('"', name) - name)] = {filename, content};
    at = next == std::string::npos ? next : next + 2;
  }
  return parts;
}


// The fields of a form-encoded or multipart body, or of the query.
[[maybe_unused]] std::map<std::string, std::string> FormFields(const THttpRequest& request) {
  std::map<std::string, std::string> fields;
  auto type = request.Headers.find("content-type");
  if (type != request.Headers.end() && type->second.find("multipart/") == 0) {
    for (const auto& [name, part] : Parts(request)) fields[name] = part.second;
    return fields;
  }
  std::string text = request.Method == "GET" ? request.Target.substr(request.Target.find('?') + 1) : request.Body;
  // Without a "?" the line above yields the whole target, which is no query.
  if (request.Method == "GET" && request.Target.find('?') == std::string::npos) text.clear();
  auto decode = [](const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '%' && i + 2 < value.size()) {
        out += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += value[i] == '+' ? ' ' : value[i];
      }
    }
    return out;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const size_t equal = pair.find('=');
    // Decoding after the split keeps an escaped "%26" or "%3D" inside its value. "a=1&b" gives "1"
    // for a and an empty b.
    fields[decode(pair.substr(0, equal))] = equal == std::string::npos ? "" : decode(pair.substr(equal + 1));
    start = end + 1;
  }
  return fields;
}

// The document of a request target ("/a/b.php?x" gives "b.php").
[[maybe_unused]] std::string TargetDocument(const std::string& target) {
  const std::string path = target.substr(0, target.find('?'));
  return path.substr(path.rfind('/') + 1);
}

}  // namespace
