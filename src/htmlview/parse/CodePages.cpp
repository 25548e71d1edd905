#include "CodePages.h"

#include <iconv.h>

#include <cerrno>
#include <map>

#include "TextEncoding.h"

namespace {

constexpr char16_t ReplacementChar = 0xFFFD;

// Windows code page numbers that iconv knows under another name. Any other
// number is tried as "CP<n>".
std::string KnownName(int codePage) {
  switch (codePage) {
    case 0: return "CP1252";  // the system's 8-bit code page
    case 1: return "CP437";  // the OEM code page
    case 2: return "MACINTOSH";
    case CP_UTF8: return "UTF-8";
    case 1361: return "JOHAB";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 50220: return "ISO-2022-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    default: break;
  }
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  if (codePage > 0) return "CP" + std::to_string(codePage);
  return {};
}

// Converters stay open for the life of the thread: opening one costs far
// more than converting a typical run of text.
struct TConverters {
  std::map<std::pair<int, bool>, iconv_t> Open;
  ~TConverters() {
    for (auto& [key, cd] : Open)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  iconv_t Get(int codePage, bool toWide) {
    auto key = std::make_pair(codePage, toWide);
    auto it = Open.find(key);
    if (it != Open.end()) return it->second;
    std::string name = KnownName(codePage);
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (!name.empty())
      cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
    Open.emplace(key, cd);
    return cd;
  }
};

iconv_t Converter(int codePage, bool toWide) {
  thread_local TConverters converters;
  return converters.Get(codePage, toWide);
}

bool Valid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

bool IsAsciiOnly(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

bool IsMultiByte(int codePage) {
  switch (codePage) {
    case CP_UTF8: case 932: case 936: case 949: case 950: case 1361: case 50220: case 51932: case 51949:
    case 54936:
      return true;
    default:
      return false;
  }
}

// Bytes of a lead byte's character in the double-byte pages.
bool IsLeadByte(int codePage, unsigned char b) {
  switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936: case 949: case 950: case 54936: return b >= 0x81 && b <= 0xFE;
    case 1361: return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    case 51932: case 51949: return b >= 0x8E && b != 0xA0 && b != 0xFF;
    default: return false;
  }
}

bool Convert(iconv_t cd, std::string_view text, int codePage, WideString& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.clear();
  out.reserve(text.size());
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char16_t buffer[512];
  while (inLeft > 0) {
    char* o = reinterpret_cast<char*>(buffer);
    size_t oLeft = sizeof(buffer);
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, (sizeof(buffer) - oLeft) / sizeof(char16_t));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EILSEQ || errno == EINVAL) {
      // An undecodable byte: single-byte pages keep its number (as the
      // system's own conversion does for the holes of Windows-1252),
      // multibyte pages show the replacement character. A sequence cut off
      // by the end of the text stops there.
      unsigned char b = static_cast<unsigned char>(*in);
      out.push_back(IsMultiByte(codePage) ? ReplacementChar : static_cast<char16_t>(b));
      if (errno == EINVAL) break;
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    return false;
  }
  // Shift states (ISO-2022-JP) end with the text.
  return true;
}

}  // namespace

std::string CodePageName(int codePage) { return KnownName(codePage); }

bool CodePageAvailable(int codePage) { return Valid(Converter(codePage, true)); }

WideString MultiToWide(int codePage, std::string_view text) {
  if (text.empty()) return {};
  // Every code page the viewer reads keeps ASCII as it is.
  if (codePage != 50220 && IsAsciiOnly(text)) return WideString(text.begin(), text.end());
  iconv_t cd = Converter(codePage, true);
  if (!Valid(cd)) {
    codePage = SystemCodePage;
    cd = Converter(codePage, true);
  }
  WideString out;
  if (Valid(cd) && Convert(cd, text, codePage, out)) return out;
  return {};
}

std::string WideToMulti(int codePage, std::u16string_view text) {
  if (text.empty()) return {};
  if (codePage == CP_UTF8) return WideToUtf8(text);
  iconv_t cd = Converter(codePage, false);
  if (!Valid(cd)) cd = Converter(SystemCodePage, false);
  if (!Valid(cd)) return {};
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  size_t inLeft = text.size() * sizeof(char16_t);
  char buffer[1024];
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof(buffer);
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, sizeof(buffer) - oLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A character the page lacks (or half a surrogate pair): the default
    // character, and on past it.
    out.push_back('?');
    char16_t c = *reinterpret_cast<char16_t*>(in);
    size_t skip = (c >= 0xD800 && c <= 0xDBFF && inLeft >= 4) ? 4 : 2;
    if (inLeft < skip) break;
    in += skip;
    inLeft -= skip;
  }
  // Close any shift state.
  char* o = buffer;
  size_t oLeft = sizeof(buffer);
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buffer, sizeof(buffer) - oLeft);
  return out;
}

int CharLengthAt(int codePage, std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  unsigned char b = static_cast<unsigned char>(text[pos]);
  if (codePage == CP_UTF8) {
    if (b == 0) return 0;
    if (b >= 0xC0 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF7) return 4;
    return 1;
  }
  if (IsLeadByte(codePage, b) && pos + 1 < text.size()) {
    // EUC-JP's three-byte characters start with 0x8F.
    if (codePage == 51932 && b == 0x8F && pos + 2 < text.size()) return 3;
    return 2;
  }
  return 1;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = ReplacementChar;
    }
    AppendUtf8(out, c);
  }
  return out;
}

WideString Utf8ToWide(std::string_view text) { return MultiToWide(CP_UTF8, text); }
