#pragma once
// Small helpers of the delivery tests: a temporary folder removed at the
// end, whole-file reads, the report archive made from files, free ports
// and the peer programs a test starts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "delivery/Zip.h"
#include "report/GeneralRoutines.h"

namespace deliverytest {

struct TTempFolder {
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-delivery-XXXXXX").string();
    Path = ::mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  std::string Path;
};

inline std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& name, const std::string& data) {
  std::ofstream(name, std::ios::binary) << data;
}

inline bool MakeArchive(const std::string& archive, std::initializer_list<std::string> files) {
  crashreport::TZipWriter writer(archive, "");
  for (const std::string& file : files)
    if (!writer.AddFile(file, crashreport::ExtractFileName(file))) return false;
  return true;
}

// True when a program of that name is on PATH.
inline bool HaveTool(const std::string& name) {
  return std::system(("command -v '" + name + "' > /dev/null 2>&1").c_str()) == 0;
}

// A free TCP (or UDP) port on loopback, for tools that cannot take port 0.
inline uint16_t FreePort(bool udp = false) {
  const int s = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

inline bool Accepting(uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return ok;
}

// A child process the test started; ended (by its own id) when the test ends.
class TChild {
public:
  explicit TChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TChild() {
    if (Pid <= 0) return;
    ::kill(Pid, SIGTERM);
    int status;
    ::waitpid(Pid, &status, 0);
  }
  // Whether the child still runs (an ended one is reaped here).
  bool Running() {
    if (Pid <= 0) return false;
    int status;
    if (::waitpid(Pid, &status, WNOHANG) == 0) return true;
    Pid = -1;
    return false;
  }
  // Waits until the port accepts, for as long as the child runs: a server
  // starts slowly on a loaded machine, and one that could not listen ends.
  // The limit only keeps a wedged child from holding the test for ever.
  bool WaitForPort(uint16_t port) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (Running() && std::chrono::steady_clock::now() < limit) {
      if (Accepting(port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  pid_t Pid = -1;
};

// Starts a server (arguments for a port) on a free port and waits until it
// listens. A port found free may be taken by another program before the
// server binds it; the server then ends, and another port is tried.
inline std::unique_ptr<TChild> StartOnFreePort(const std::function<std::vector<std::string>(uint16_t)>& arguments,
                                               uint16_t& port) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = FreePort();
    auto child = std::make_unique<TChild>(arguments(port));
    if (child->WaitForPort(port)) return child;
  }
  return nullptr;
}

// Puts programs named xdg-email and xdg-open into a folder first on PATH;
// each writes its arguments, one a line (NUL-free), to <name>.args and
// exits with the code in <name>.code (0 when missing).
class TFakeTools {
public:
  TFakeTools() : OldPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
    for (const char* name : {"xdg-email", "xdg-open"}) {
      const std::string script = Folder.Path + "/" + name;
      deliverytest::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" +
                                          Folder.Path + "/" + name + ".args'\ncode=0\n[ -f '" + Folder.Path + "/" +
                                          name + ".code' ] && code=$(cat '" + Folder.Path + "/" + name +
                                          ".code')\nexit $code\n");
      std::system(("chmod +x '" + script + "'").c_str());
    }
    ::setenv("PATH", (Folder.Path + ":" + OldPath).c_str(), 1);
  }
  ~TFakeTools() { ::setenv("PATH", OldPath.c_str(), 1); }
  std::vector<std::string> Arguments(const std::string& tool) const {
    std::vector<std::string> result;
    std::string text = deliverytest::ReadFile(Folder.Path + "/" + tool + ".args");
    size_t start = 0, end;
    while ((end = text.find("\n--\n", start)) != std::string::npos) {
      result.push_back(text.substr(start, end - start));
      start = end + 4;
    }
    return result;
  }
  void ExitCode(const std::string& tool, int code) const {
    deliverytest::WriteFile(Folder.Path + "/" + tool + ".code", std::to_string(code));
  }
  deliverytest::TTempFolder Folder;
  std::string OldPath;
};

}  // namespace deliverytest
