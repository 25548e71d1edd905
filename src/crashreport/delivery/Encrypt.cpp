/*
 * Enciphers and deciphers buffers in 8-byte blocks, each plain block being XORed with the cipher
 * block before it. Both directions read the one shared key, so SetCipherKey has to run before
 * either of them. The result is as long as the input: bytes beyond the last whole block are
 * covered with a key stream instead of being padded.
 */
#include "delivery/Encrypt.h"

#include <cstdint>
#include <cstring>

#include "delivery/Hash.h"

namespace crashreport {
namespace {

constexpr uint32_t Delta = 0x9E3779B9;
constexpr int Rounds = 32;
// The product wraps modulo 2^32 and equals the sum that encryption has reached after its last
// round, which is where decryption must begin.
constexpr uint32_t DecryptStart = Delta * Rounds;  // 0xC6EF3720
static_assert(DecryptStart == 0xC6EF3720);

// All zero until SetCipherKey fills it.
uint32_t Key[4];

uint32_t ReadBigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
void WriteBigEndian(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void EncryptBlock(uint8_t block[8]) {
  uint32_t v0 = ReadBigEndian(block), v1 = ReadBigEndian(block + 4), s = 0;
  for (int i = 0; i < Rounds; ++i) {
    s += Delta;
    v0 += (v1 << 4) + (v1 ^ Key[0]) + ((v1 >> 5) ^ s) + Key[1];
    v1 += (v0 << 4) + (v0 ^ Key[2]) + ((v0 >> 5) ^ s) + Key[3];
  }
  WriteBigEndian(block, v0);
  WriteBigEndian(block + 4, v1);
}

// Runs the rounds of EncryptBlock backwards: v1 is restored before v0, and s is lowered only after
// both have used it.
void DecryptBlock(uint8_t block[8]) {
  uint32_t v0 = ReadBigEndian(block), v1 = ReadBigEndian(block + 4), s = DecryptStart;
  for (int i = 0; i < Rounds; ++i) {
    v1 -= (v0 << 4) + (v0 ^ Key[2]) + ((v0 >> 5) ^ s) + Key[3];
    v0 -= (v1 << 4) + (v1 ^ Key[0]) + ((v1 >> 5) ^ s) + Key[1];
    s -= Delta;
  }
  WriteBigEndian(block, v0);
  WriteBigEndian(block + 4, v1);
}

}  // namespace

void SetCipherKey(std::string_view passPhrase) {
  const TMd5Digest digest = MD5(passPhrase);
  for (int i = 0; i < 4; ++i) Key[i] = ReadBigEndian(digest.data() + 4 * i);
}

void DecryptBuffer(const void* source, void* target, size_t length) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(target);
  uint8_t chain[8];
  std::memset(chain, 0xFF, sizeof chain);
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint8_t cipher[8], plain[8];
    std::memcpy(cipher, in + i, 8);  // kept: source and target may overlap
    std::memcpy(plain, cipher, 8);
    DecryptBlock(plain);
    for (int k = 0; k < 8; ++k) out[i + k] = plain[k] ^ chain[k];
    std::memcpy(chain, cipher, 8);
  }
  if (i < length) {
    // The tail needs EncryptBlock here too: XOR with the same stream undoes itself. With 12 bytes,
    // the cipher block of bytes 0 to 7 makes the stream for the last 4; below 8 bytes the starting
    // block does.
    EncryptBlock(chain);
    for (size_t k = 0; i + k < length; ++k) out[i + k] = in[i + k] ^ chain[k];
  }
}

void EncryptBuffer(const void* source, void* target, size_t length) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(target);
  uint8_t chain[8];
  std::memset(chain, 0xFF, sizeof chain);
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    // The input block is folded into chain before anything is written, so enciphering in place
    // works.
    for (int k = 0; k < 8; ++k) chain[k] ^= in[i + k];
    EncryptBlock(chain);
    std::memcpy(out + i, chain, 8);
  }
  if (i < length) {
    EncryptBlock(chain);
    for (size_t k = 0; i + k < length; ++k) out[i + k] = in[i + k] ^ chain[k];
  }
}

}  // namespace crashreport
