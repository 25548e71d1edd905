// Sending a 5 MB archive: by SMTP to a server on loopback that reads the
// mail and answers, and by HTTP upload to a server that reads the body;
// beside them the composition alone (MIME with Base64, multipart body), so
// the share of the encoding shows.
#include <filesystem>
#include <fstream>

#include "BenchSupport.h"
#include "LoopbackServer.h"
#include "delivery/SmtpMail.h"
#include "delivery/WebTools.h"

using namespace crashreport;
using deliverytest::TConnection;
using deliverytest::TLoopbackServer;

namespace {

constexpr size_t ArchiveBytes = 5 * 1024 * 1024;
constexpr int Rounds = 1000;  // connections a server accepts at most

// The file is written on the first call, and later calls return the same path. The stream is
// closed when the lambda returns, so readers find the whole file on disk.
const std::string& Archive() {
  static const std::string name = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "quill-bench-BugReport.zip").string();
    std::ofstream out(file, std::ios::binary);
    // A fixed start value gives the same bytes in every run. Only the top byte of each state is
    // written, because the low bits of such a generator repeat after short periods (the lowest one
    // just alternates). The first state is 3,554,416,254, which gives the byte 211.
    uint32_t state = 12345;
    for (size_t i = 0; i < ArchiveBytes; ++i) {
      state = state * 1103515245u + 12345u;
      out.put(static_cast<char>(state >> 24));
    }
    return file;
  }();
  return name;
}

// The server speaks first in SMTP, hence the greeting before any read. Every command up to DATA
// gets a plain 250 that lists no extensions. After DATA the lines are dropped until a lone dot,
// which ends the mail, and the function returns after that one mail.
void SmtpSink(TConnection& c) {
  c.Write("220 bench\r\n");
  std::string line;
  while (c.ReadLine(line)) {
    if (line.rfind("DATA", 0) == 0) {
      c.Write("354 go\r\n");
      while (c.ReadLine(line) && line != ".") {
      }
      c.Write("250 queued\r\n");
      return;
    }
    c.Write("250 OK\r\n");
  }
}

void HttpSink(TConnection& c) {
  std::string line;
  size_t length = 0;
  // The blank line ends the headers. "Content-Length:" has 15 characters, and stoul skips the
  // space after it. Without that header the length stays 0.
  while (c.ReadLine(line) && !line.empty())
    if (line.rfind("Content-Length:", 0) == 0) length = std::stoul(line.substr(15));
  // The body is read in full before the answer goes out, so the client's time covers the whole
  // transfer.
  c.ReadBytes(length);
  c.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
}

void BM_ComposeMail(benchmark::State& state) {
  TMailMessage message;
  message.Sender = "\"Bench\" <a@b.org>";
  message.Recipient = "c@d.org";
  message.Files = {{Archive(), "BugReport.zip"}};
  for (auto _ : state) benchmark::DoNotOptimize(ComposeMailMessage(message));
  // The rate counts archive bytes, not the Base64 text, which is a third longer (4 characters for
  // 3 bytes).
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ArchiveBytes));
}
BENCHMARK(BM_ComposeMail)->Unit(benchmark::kMillisecond);

void BM_SmtpSend(benchmark::State& state) {
  // One server serves all rounds of the loop; the fixed 10 iterations stay far below the
  // connections it accepts.
  TLoopbackServer server(SmtpSink, Rounds);
  TSmtpRequest request;
  request.From = "a@b.org";
  request.Server = "127.0.0.1";
  request.Port = server.Port;
  request.Recipients = "c@d.org";
  request.Attachments = {Archive()};
  for (auto _ : state)
    if (!SendSmtpMail(request, nullptr)) state.SkipWithError("not sent");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ArchiveBytes));
}
BENCHMARK(BM_SmtpSend)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MultipartBody(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MultipartBody(MakeBoundary(), {"a=b"}, {"BugReport.zip"}, {Archive()}));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ArchiveBytes));
}
BENCHMARK(BM_MultipartBody)->Unit(benchmark::kMillisecond);

void BM_HttpUpload(benchmark::State& state) {
  TLoopbackServer server(HttpSink, Rounds);
  std::string error;
  // HttpUpload returns 0 on success, unlike SendSmtpMail, which returns true.
  for (auto _ : state)
    if (HttpUpload("127.0.0.1", server.Port, "upload.php", "", "", false, {"a=b"}, {"BugReport.zip"}, {Archive()},
                   nullptr, error) != 0)
      state.SkipWithError("not sent");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ArchiveBytes));
}
BENCHMARK(BM_HttpUpload)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
