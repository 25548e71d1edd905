// libFuzzer targets of the delivery readers (one binary per target, chosen
// by DELIVERY_FUZZ_TARGET): DNS replies, SMTP replies as they come off a
// socket, the HTML form readers and address splitting.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "delivery/Sockets.h"
#include "delivery/WebTools.h"

using namespace crashreport;

namespace {

std::string Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// A name read from a reply never runs past it, and pointer loops end.
[[maybe_unused]] void FuzzDnsReply(const uint8_t* data, size_t size) {
  const std::string reply = Text(data, size);
  const uint16_t id = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
  const std::string host = ParseMxReply(reply, id);
  if (host.size() > size * 64) __builtin_trap();
}

// The reply reader on a real socket: whatever the server sends (split
// into two writes at the first byte's position), it ends with an answer or
// a socket error.
[[maybe_unused]] void FuzzSmtpReply(const uint8_t* data, size_t size) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
  const size_t cut = size ? data[0] % (size + 1) : 0;
  const std::string text = Text(data, size);
  (void)!::write(pair[1], text.data(), cut);
  (void)!::write(pair[1], text.data() + cut, size - cut);
  ::shutdown(pair[1], SHUT_WR);
  TDeroroClientSMTP client("fuzz", 50, true, 25);
  client.AttachConnected(pair[0]);
  try {
    client.ReadReply({250, 354});
  } catch (const EDeroroSocketError&) {
  }
  ReplyComplete(text);
  ReplyCode(text);
  ::close(pair[1]);
}

[[maybe_unused]] void FuzzHtmlForms(const uint8_t* data, size_t size) {
  const std::string html = Text(data, size);
  InputValue(html, "name");
  TextAreaValue(html, "description");
  SelectOptionValue(html, "project_id", "Quillorane");
  SelectedValue(html, "status");
  TextAfter(html, "bug_id=", 2);
  DecodeEntities(html);
  size_t position = 0;
  FindElement(html, "sActionToken=", {"\""}, position);
  if (position > html.size()) __builtin_trap();
}

[[maybe_unused]] void FuzzSplitUrl(const uint8_t* data, size_t size) {
  const std::string url = Text(data, size);
  std::string scheme, user, document, host, password, folder, file, query;
  uint32_t port = 0;
  if (SplitURL(url, scheme, user, port, document, host, password) && port > 65535) __builtin_trap();
  SplitPath(url, folder, file, query);
  std::string composed = url;
  ComposeURL(composed, user, password, port);
  URLEncode(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DELIVERY_FUZZ_TARGET(data, size);
  return 0;
}
