#pragma once
// Runs of text on their way from the HTML source into the document:
// TCharCollection holds source bytes (in the document's code page) and
// TokenObj wide characters, each character with its 0-based byte position
// in the source, which text sections keep for selection and search.
#include <string>
#include <vector>

#include "CodePages.h"

class TCharCollection {
public:
  void AddByte(char ch, int sourcePos) {
    Bytes.push_back(ch);
    Positions.push_back(sourcePos);
  }
  void AppendBytes(const TCharCollection& other);
  const std::string& BytesText() const { return Bytes; }
  int ByteCount() const { return static_cast<int>(Bytes.size()); }
  int PositionAt(int i) const { return Positions[i]; }
  void ClearBytes() {
    Bytes.clear();
    Positions.clear();
  }

private:
  std::string Bytes;
  std::vector<int> Positions;
};

class TokenObj {
public:
  TokenObj();
  void AddWide(char16_t ch, int sourcePos) {
    Chars.push_back(ch);
    Positions.push_back(sourcePos);
  }
  // Appends the collection's bytes converted from codePage; each wide
  // character takes the position of the first byte it came from.
  void AddCollection(const TCharCollection& collection, int codePage);
  void ClearToken() {
    Chars.clear();
    Positions.clear();
  }
  int Length() const { return static_cast<int>(Chars.size()); }
  char16_t CharAt(int i) const { return Chars[i]; }
  int PositionAt(int i) const { return Positions[i]; }
  const WideString& WideText() const { return Chars; }
  const std::vector<int>& SourcePositions() const { return Positions; }

private:
  WideString Chars;
  std::vector<int> Positions;
};
