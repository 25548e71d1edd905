#pragma once
// Base64 (RFC 4648, with padding, no line breaks) for mail attachments,
// HTTP authorisation and enciphered names in logged call stacks.
#include <cstddef>
#include <string>
#include <string_view>

namespace crashreport {

// 4 x ceil(size / 3).
size_t EncodedLength(size_t size);
std::string Base64Encode(std::string_view text);
std::string Base64EncodeBuffer(const void* buffer, size_t size);
// Empty when the length is 0 or not a multiple of 4. Characters outside the
// alphabet are not rejected: they decode as the value 255 and give
// meaningless bytes, as stored names expect.
std::string Base64Decode(std::string_view text);

}  // namespace crashreport
