// Checksums, Base64 and the cipher against values written by
// tests/reference/crashreport/codecs.py (hashlib, base64 and an independent
// encryption side of the cipher).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "delivery/Base64.h"
#include "delivery/Encrypt.h"
#include "delivery/Hash.h"

using namespace crashreport;

namespace {

// Results are compared with vectors from a text file that holds binary values as hex digits, one
// vector to a line. Each test picks the lines of its own kind, turns the fields into bytes and
// runs the codec on them; a few fixed cases cover checksums, lengths and malformed Base64.
std::string FromHex(const std::string& hex) {
  // Fields are split at white space, so an empty value needs a visible mark or the fields after it
  // would move up.
  if (hex == "-") return {};
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string ToHex(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    // As a signed char, a byte such as 0xC3 would be negative and index outside the digits.
    const auto b = static_cast<const unsigned char*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The meaning of the fields depends on Kind: input and digest for md5, input and text for b64,
// pass phrase, plain text and cipher text for tea.
struct TVector {
  std::string Kind, A, B, C;
};

std::vector<TVector> Vectors(const std::string& kind) {
  std::ifstream in(QUILL_CRASH_DATA_DIR "/codecs.txt");
  std::vector<TVector> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TVector v;
    fields >> v.Kind >> v.A >> v.B >> v.C;
    if (v.Kind == kind) out.push_back(v);
  }
  // Without this check a missing file or a misspelt kind would let the callers' loops pass without
  // testing anything.
  EXPECT_FALSE(out.empty()) << kind;
  return out;
}

}  // namespace

TEST(Codecs, Crc16IsXmodem) {
  EXPECT_EQ(Crc16("123456789"), 0x31C3);
  EXPECT_EQ(Crc16(""), 0);
  // The explicit length keeps the zero byte, which a plain literal would lose as its terminator.
  EXPECT_EQ(Crc16(std::string("\0", 1)), 0);
  EXPECT_EQ(Crc16("\x01"), 0x1021);
}

TEST(Codecs, Md5MatchesHashlib) {
  for (const auto& v : Vectors("md5")) {
    const std::string input = FromHex(v.A);
    const TMd5Digest digest = MD5(input);
    EXPECT_EQ(ToHex(digest.data(), digest.size()), v.B) << "input of " << input.size() << " bytes";
  }
}

TEST(Codecs, Base64MatchesPythonAndRoundTrips) {
  for (const auto& v : Vectors("b64")) {
    const std::string input = FromHex(v.A), text = v.B == "-" ? "" : v.B;
    EXPECT_EQ(Base64Encode(input), text);
    EXPECT_EQ(EncodedLength(input.size()), text.size());
    EXPECT_EQ(Base64Decode(text), input) << text;
  }
  // Each started group of three bytes takes four characters, so 4 bytes need 8.
  for (const auto& [size, length] : std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 4}, {3, 4}, {4, 8}})
    EXPECT_EQ(EncodedLength(size), length) << size;
}

TEST(Codecs, Base64DecodeOfMalformedTexts) {
  EXPECT_EQ(Base64Decode("Zm9vY"), "");  // not a multiple of four
  EXPECT_EQ(Base64Decode(""), "");
  // Foreign characters are not rejected; the length still follows the padding.
  EXPECT_EQ(Base64Decode("Zm9!").size(), 3u);
  // Eight characters stand for 6 bytes, less 2 for the padding. In the next text no more than two
  // of the four signs count, which leaves 3 - 2 = 1 byte.
  EXPECT_EQ(Base64Decode("!!!!!!==").size(), 4u);
  EXPECT_EQ(Base64Decode("===="), std::string(1, '.'));
}

TEST(Codecs, DecryptBufferReadsTheReferenceCipher) {
  for (const auto& v : Vectors("tea")) {
    const std::string phrase = FromHex(v.A), plain = FromHex(v.B), cipher = FromHex(v.C);
    // DecryptBuffer takes no key argument and uses the one set last, so this call has to come
    // first.
    SetCipherKey(phrase);
    std::string out(cipher.size(), '\0');
    DecryptBuffer(cipher.data(), out.data(), cipher.size());
    EXPECT_EQ(out, plain) << "pass phrase " << phrase;
    // In place, and the key is a pure function of the pass phrase.
    SetCipherKey("something else");
    SetCipherKey(phrase);
    std::string inPlace = cipher;
    DecryptBuffer(inPlace.data(), inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, plain);
  }
}
