#pragma once
// The plain PNG pixel decoder the codec's row routines are checked against
// (by HtmlPngTest and the scanline fuzz target): every sample read one at a
// time, the filters byte by byte as the format defines them. It takes a
// picture the codec has loaded, so both start from the same chunks.
#include <cstdint>
#include <string>
#include <vector>

#include "PngPicture.h"

// The pixels the loaded picture's chunks give; throws the codec's filter
// error for an unknown filter type, as the codec does.
std::vector<uint32_t> PlainPngPixels(const TPngPicture& loaded);

// A PNG file of the given header and inflated image data (filter bytes and
// rows, all passes), with the optional chunks in front of the image data.
std::string PngFileOf(const TPngHeader& header, const std::string& inflated, const std::string& palette = "",
                      const std::string& transparency = "", const std::string& gamma = "");
