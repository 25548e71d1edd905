#pragma once
// JPEG decoding through libjpeg. A damaged or truncated JPEG is a failed
// decode, never the end of the program: the library's fatal errors come
// back here and the decoder answers false.
#include <cstddef>
#include <cstdint>

class TBitmap;

// Decodes data into bitmap (opaque 32-bit pixels; Greyscale set for
// one-component pictures, PixelBits 24 or 8 for them). False, leaving
// bitmap empty, on any error and for pictures of more than maxPixels
// (the loaders' MaxPicturePixels).
bool DecodeJpeg(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t maxPixels);
