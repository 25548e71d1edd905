#pragma once
// A mail server for the crash dialogs' tests: takes every mail and keeps
// what came after DATA.
#include <atomic>
#include <functional>
#include <string>

#include "LoopbackServer.h"

namespace dialogstest {

// Takes every command and the message after DATA, then leaves the answer
// to the message's end to atEnd (a refusal, or none at all).
inline void TakeMailThen(deliverytest::TConnection& connection,
                         const std::function<void(deliverytest::TConnection&)>& atEnd) {
  connection.Write("220 test ESMTP\r\n");
  std::string line;
  while (connection.ReadLine(line, 60000)) {
    if (line != "DATA") {
      connection.Write("250 OK\r\n");
      continue;
    }
    connection.Write("354 go on\r\n");
    while (connection.ReadLine(line) && line != ".") {
    }
    atEnd(connection);
    return;
  }
}

// No answer to the message's end: the connection stays until the client
// goes (closed then set) or two minutes have passed; ended set before.
inline void NeverConfirm(deliverytest::TConnection& connection, std::atomic<bool>& ended, std::atomic<bool>& closed) {
  ended = true;
  while (connection.Fill(120000)) {
  }
  closed = true;
}

inline void AcceptMail(deliverytest::TConnection& connection, std::string* mail = nullptr) {
  connection.Write("220 test ESMTP\r\n");
  std::string line;
  while (connection.ReadLine(line)) {
    if (line == "DATA") {
      connection.Write("354 go on\r\n");
      while (connection.ReadLine(line) && line != ".")
        if (mail) *mail += line + "\r\n";
      connection.Write("250 queued\r\n");
    } else if (line == "QUIT") {
      connection.Write("221 bye\r\n");
      return;
    } else {
      connection.Write("250 OK\r\n");
    }
  }
}

}  // namespace dialogstest
