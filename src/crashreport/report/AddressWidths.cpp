/*
 * Prints an address zero-padded to AddressDigits characters: 0x1A2B becomes "0000000000001A2B".
 */
#include "report/AddressWidths.h"

#include <cstdio>

namespace crashreport {

std::string HexAddress(uint64_t address) {
  char text[AddressDigits + 1];
  std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(AddressDigits), static_cast<unsigned long long>(address));
  return text;
}

}  // namespace crashreport
