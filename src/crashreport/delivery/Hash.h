#pragma once
// Checksums of the crash reporter: the 16-bit CRC that makes an exception's
// identifier, and MD5 (RFC 1321). Both work on bytes, never throw and may
// run while a report is built (not inside a signal handler: MD5 allocates
// nothing, but callers build its input in strings).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace crashreport {

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final
// XOR. 0 for an empty text; "123456789" gives 0x31C3.
uint16_t Crc16(std::string_view text);

using TMd5Digest = std::array<uint8_t, 16>;
TMd5Digest MD5(const void* buffer, size_t length);
inline TMd5Digest MD5(std::string_view text) { return MD5(text.data(), text.size()); }

}  // namespace crashreport
