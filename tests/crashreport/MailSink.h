#pragma once
// A mail server for the crash dialogs' tests: takes every mail and keeps
// what came after DATA.
#include <string>

#include "LoopbackServer.h"

namespace dialogstest {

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
