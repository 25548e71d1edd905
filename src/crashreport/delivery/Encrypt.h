#pragma once
// The block cipher of enciphered debug data and call-stack names: a TEA
// variant (its half-rounds add their three terms where TEA XORs them),
// 64-bit blocks, big-endian words, keyed by the MD5 digest of a pass
// phrase, chained with an all-0xFF starting block.
//
// The key is process-wide and unguarded: setting it and decrypting must not
// interleave between threads (the reporter does both under its handling
// lock or at start-up).
#include <cstddef>
#include <string_view>

namespace crashreport {

void SetCipherKey(std::string_view passPhrase);
// Decrypts length bytes; source and target may be the same place. A tail
// of 1 to 7 bytes is XORed with the encryption of the last chaining block.
void DecryptBuffer(const void* source, void* target, size_t length);
// The inverse, for the tools that write enciphered data.
void EncryptBuffer(const void* source, void* target, size_t length);

}  // namespace crashreport
