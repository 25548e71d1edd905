/*
 * Turns each three bytes into four characters and back again, looking up characters in one
 * direction and a reverse table, built from the same alphabet at compile time, in the other. Both
 * directions treat the last group apart, since it may hold fewer than three bytes. The functions
 * share only constants, so calls do not affect each other.
 */
#include "delivery/Base64.h"

#include <array>
#include <cstdint>

namespace crashreport {
namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Outside the six-bit range 0 to 63, so it cannot be confused with a real value.
constexpr uint8_t NotInAlphabet = 255;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = NotInAlphabet;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(Alphabet[i])] = static_cast<uint8_t>(i);
  return table;
}
constexpr std::array<uint8_t, 256> DecodeTable = MakeDecodeTable();

}  // namespace

// Adding 2 before the division rounds up: 4 bytes give 4 * (6 / 3) = 8 characters.
size_t EncodedLength(size_t size) { return 4 * ((size + 2) / 3); }

std::string Base64EncodeBuffer(const void* buffer, size_t size) {
  const auto* b = static_cast<const uint8_t*>(buffer);
  std::string out;
  out.reserve(EncodedLength(size));
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    out += Alphabet[b[i] >> 2];
    out += Alphabet[((b[i] & 3) << 4) + (b[i + 1] >> 4)];
    out += Alphabet[((b[i + 1] & 15) << 2) + (b[i + 2] >> 6)];
    out += Alphabet[b[i + 2] & 63];
  }
  // One byte left over fills two characters: 0x4D gives 19 and 16, so "TQ==".
  if (size - i == 1) {
    out += Alphabet[b[i] >> 2];
    out += Alphabet[(b[i] & 3) << 4];
    out += "==";
  } else if (size - i == 2) {
    out += Alphabet[b[i] >> 2];
    out += Alphabet[((b[i] & 3) << 4) + (b[i + 1] >> 4)];
    out += Alphabet[(b[i + 1] & 15) << 2];
    out += '=';
  }
  return out;
}

std::string Base64Encode(std::string_view text) { return Base64EncodeBuffer(text.data(), text.size()); }

std::string Base64Decode(std::string_view text) {
  const size_t length = text.size();
  if (length == 0 || length % 4 != 0) return {};
  // "TQ==" starts at 3 and loses 2, which leaves one byte.
  size_t outLength = 3 * length / 4;
  if (text[length - 2] == '=')
    outLength -= 2;
  else if (text[length - 1] == '=')
    outLength -= 1;
  std::string out(outLength, '.');
  auto value = [&](size_t i) -> unsigned { return DecodeTable[static_cast<unsigned char>(text[i])]; };
  size_t o = 0;
  for (size_t i = 0; i < length; i += 4) {
    // The last group stops at its first "=".
    size_t chars = 4;
    if (i + 4 == length) {
      chars = 0;
      while (chars < 4 && text[i + chars] != '=') ++chars;
    }
    const unsigned v0 = value(i), v1 = chars > 1 ? value(i + 1) : 0, v2 = chars > 2 ? value(i + 2) : 0,
                   v3 = chars > 3 ? value(i + 3) : 0;
    const uint8_t bytes[3] = {uint8_t(v0 << 2 | v1 >> 4), uint8_t(v1 << 4 | v2 >> 2), uint8_t(v2 << 6 | v3)};
    // n characters complete n - 1 bytes; a lone one completes none.
    const size_t count = chars >= 2 ? chars - 1 : 0;
    for (size_t k = 0; k < count && o < outLength; ++k) out[o++] = static_cast<char>(bytes[k]);
  }
  return out;
}

}  // namespace crashreport
