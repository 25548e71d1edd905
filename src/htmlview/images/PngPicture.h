#pragma once
// PNG pictures: TPngPicture reads a PNG file into its bitmap and writes its
// bitmap as a PNG file, keeping the file's chunks in a chunk list.
//
// Decoding gives the bitmap's 32-bit pixels: greyscale and palette images
// of 1, 2 or 4 bits hold PixelBits 1 or 4 and an indexed palette, 8 and 16
// bits PixelBits 8; RGB images PixelBits 24 (16-bit samples keep their high
// byte). Red, green and blue pass through the gAMA chunk's table. The
// pixels are opaque unless KeepAlpha is set before loading: then alpha
// samples and every tRNS form (palette alphas, grey and RGB key colours)
// give the pixels' alpha. Without KeepAlpha, an RGB image's tRNS colour is
// the bitmap's TransparentColor.
//
// Every failure throws EPngPictureError with one of the fixed texts
// (PngErrorText); zlib failures throw the compression streams' errors.
// A picture larger than MaxPicturePixels, or a chunk longer than the file
// holds, fails before anything is allocated for it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "Pictures.h"
#include "Streams.h"

class EPngPictureError : public EQuillError {
public:
  using EQuillError::EQuillError;
};

enum TPngError : int {
  peInvalidHeader = 1,
  peUnknownCritical,
  peCorrupted,
  peNoIhdr,
  peNoData,
  peInvalidPalette,
  peNoPalette,
  peUnknownFilter,
  peUnknownColorType,
  peUnknownInterlace,
  peChunkIndex,
  peChunkNotInList,
  peClassIndex,
  peNotRgb,
};
// The text of an error, and the message thrown for it.
const char* PngErrorText(TPngError error);
std::string PngErrorMessage(TPngError error);
[[noreturn]] void RaisePngError(TPngError error);

class TPngPicture;
class TChunkList;

class TChunk {
public:
  // A chunk of a class takes its class's type; plain chunks get theirs
  // from the file.
  explicit TChunk(TChunkList& owner, const char* type = nullptr);
  virtual ~TChunk() = default;
  // Runs once the whole file is read.
  virtual void Decode() {}
  virtual void Assign(const TChunk& source);
  // Writes length, type, data and CRC.
  virtual void SaveToStream(TStream& stream);

  TChunkList& OwnerList;
  std::array<char, 4> ChunkType{};
  std::string ChunkData;
  std::string TypeName() const { return std::string(ChunkType.data(), 4); }

protected:
  TPngPicture& Image();
};

struct TPngHeader {
  uint32_t Width = 0, Height = 0;
  uint8_t BitDepth = 2, ColorType = 3, Compression = 0, Filter = 0, Interlace = 0;
};

class TChunkIHDR : public TChunk {
public:
  explicit TChunkIHDR(TChunkList& owner);
  // The header's fields; throws corrupted data when the chunk is not 13
  // bytes long.
  TPngHeader Header() const;
  void SetHeader(const TPngHeader& header);
  void SaveToStream(TStream& stream) override;
};

class TChunkGAMA : public TChunk {
public:
  explicit TChunkGAMA(TChunkList& owner);
  void Decode() override;
  uint32_t Gamma() const;
  // Identity until Decode builds them; a gamma of 0 keeps the identity.
  std::array<uint8_t, 256> GammaTable{}, InverseGammaTable{};
};

class TChunkPLTE : public TChunk {
public:
  explicit TChunkPLTE(TChunkList& owner) : TChunk(owner, "PLTE") {}
  // The entries with gamma applied (at most 256); throws the invalid
  // palette error when the data are not whole triples.
  std::vector<TPaletteEntry> Entries() const;
  void SaveToStream(TStream& stream) override;
};

class TChunkIDAT : public TChunk {
public:
  explicit TChunkIDAT(TChunkList& owner) : TChunk(owner, "IDAT") {}
  void Decode() override;
  void SaveToStream(TStream& stream) override;
};

class TChunkTRNS : public TChunk {
public:
  explicit TChunkTRNS(TChunkList& owner) : TChunk(owner, "tRNS") {}
  // The transparent colour of an RGB image (0x00BBGGRR); throws peNotRgb
  // for other colour types. Three bytes are one 8-bit sample each, six
  // bytes three 16-bit samples.
  TColor TransparentColor() const;
  void SaveToStream(TStream& stream) override;
};

class TChunkTEXT : public TChunk {
public:
  explicit TChunkTEXT(TChunkList& owner);
};

class TChunkIEND : public TChunk {
public:
  explicit TChunkIEND(TChunkList& owner) : TChunk(owner, "IEND") {}
};

// The registry of chunk classes by type, in registration order.
using TChunkFactory = std::function<std::unique_ptr<TChunk>(TChunkList&)>;
struct TChunkClass {
  std::string Type;
  TChunkFactory Make;
};
const std::vector<TChunkClass>& ChunkClassRegistry();
void RegisterChunkClass(const std::string& type, TChunkFactory make);
// The registered class at index; throws peClassIndex outside the list.
const TChunkClass& ChunkClassAt(int index);

class TChunkList {
public:
  explicit TChunkList(TPngPicture& owner) : Owner(owner) {}
  TPngPicture& Owner;
  int Count() const { return static_cast<int>(Items.size()); }
  TChunk& Item(int index) const;  // throws peChunkIndex
  TChunk& Add(std::unique_ptr<TChunk> chunk);
  template <class T>
  T& AddNew() {
    return static_cast<T&>(Insert(Count(), std::make_unique<T>(*this)));
  }
  TChunk& Insert(int index, std::unique_ptr<TChunk> chunk);
  template <class T>
  int IndexOf() const {
    for (int i = 0; i < Count(); ++i)
      if (dynamic_cast<T*>(Items[i].get())) return i;
    return -1;
  }
  template <class T>
  T* Find() const {
    const int i = IndexOf<T>();
    return i < 0 ? nullptr : static_cast<T*>(Items[i].get());
  }
  void Move(int from, int to);  // throws peChunkIndex
  void Remove(TChunk& chunk);   // throws peChunkNotInList
  void Clear() { Items.clear(); }

private:
  std::vector<std::unique_ptr<TChunk>> Items;
};

// The PNG filter types an encoder may choose from.
enum TPngFilter : uint8_t { pfNone = 1, pfSub = 2, pfUp = 4, pfAverage = 8, pfPaeth = 16 };

class TPngPicture : public TBitmap {
public:
  TPngPicture();
  TPngPicture(const TPngPicture&) = delete;
  TPngPicture& operator=(const TPngPicture&) = delete;

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  void Assign(const TPngPicture& source);

  // A set of TPngFilter bits; None is always added.
  uint8_t EncodeFilters() const { return Filters; }
  void SetEncodeFilters(uint8_t filters) { Filters = filters | pfNone; }
  bool Interlaced = false;
  // Before loading: keep alpha samples and tRNS as the pixels' alpha.
  bool KeepAlpha = false;
  TChunkList ChunkList{*this};
  // Told while the pixels are decoded (stage "running", redraw wanted):
  // after every row of a plain image with that row's rectangle and
  // row * 100 / height, after every pass of an interlaced one with the
  // whole image and pass * 100 / 6.
  std::function<void(TPngPicture&, const std::string& message, int percent, const TRect& changed)> OnProgress;

  // The gamma table in force (identity without gAMA) and its inverse.
  const std::array<uint8_t, 256>& Gamma() const;
  const std::array<uint8_t, 256>& InverseGamma() const;

private:
  friend class TChunkIDAT;
  void SetDefaultChunks();
  void ReadNextChunk(TStream& stream, bool& sawEnd);
  void DecodeImage(const std::string& data);
  void EncodeImage(TStream& dest);
  uint8_t Filters = pfNone | pfSub | pfAverage | pfPaeth;
};

// CRC-32 of PNG chunks (the reflected polynomial 0xEDB88320).
uint32_t PngCrc(const uint8_t* data, size_t size, uint32_t crc = 0);
