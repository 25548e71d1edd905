#include "ClipboardStream.h"

#include <vector>

#include "Streams.h"

namespace {
constexpr int64_t CopyPiece = 32768;
}

void StreamToClipboard(TMemoryStream& stream, TClipboardFormat format) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(stream.Size()));
  std::vector<char> piece(CopyPiece);
  stream.SetPosition(0);
  for (int64_t left = stream.Size(); left > 0;) {
    const int64_t got = stream.Read(piece.data(), std::min(left, CopyPiece));
    if (got <= 0) break;
    bytes.append(piece.data(), static_cast<size_t>(got));
    left -= got;
  }
  Clipboard().SetContent({{format, bytes}});
}
