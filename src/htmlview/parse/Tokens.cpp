#include "Tokens.h"

namespace {
// A typical run of text fits without growing.
constexpr size_t InitialCapacity = 300;
}  // namespace

void TCharCollection::AppendBytes(const TCharCollection& other) {
  Bytes += other.Bytes;
  Positions.insert(Positions.end(), other.Positions.begin(), other.Positions.end());
}

TokenObj::TokenObj() {
  Chars.reserve(InitialCapacity);
  Positions.reserve(InitialCapacity);
}

void TokenObj::AddCollection(const TCharCollection& collection, int codePage) {
  const std::string& bytes = collection.BytesText();
  const int n = collection.ByteCount();
  if (n == 0) return;
  WideString wide = MultiToWide(codePage, bytes);
  const int w = static_cast<int>(wide.size());
  if (w == n) {
    for (int i = 0; i < n; ++i) AddWide(wide[i], collection.PositionAt(i));
    return;
  }
  // Walk the bytes: each character starts where the previous one ended. A
  // character outside the basic plane comes as a surrogate pair, whose
  // halves both take the position of its first byte.
  int b = 0;
  for (int i = 0; i < w; ++i) {
    int pos = collection.PositionAt(b < n ? b : n - 1);
    AddWide(wide[i], pos);
    bool firstHalf = wide[i] >= 0xD800 && wide[i] <= 0xDBFF;
    if (firstHalf) continue;
    int len = CharLengthAt(codePage, bytes, static_cast<size_t>(b));
    if (len <= 0) len = 1;
    b = std::min(n, b + len);
  }
}
