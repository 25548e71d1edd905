#include "PngPicture.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "ZStreams.h"

#include <zlib.h>

namespace {
constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
// The largest chunk the format allows.
constexpr uint32_t MaxChunkLength = 0x7FFFFFFFu;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void PutBe32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::array<uint8_t, 256> Identity() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}

// The colour types and the depths each allows.
bool LegalDepth(int colorType, int depth) {
  switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}
int Channels(int colorType) {
  static constexpr int channels[] = {1, 0, 3, 1, 2, 0, 4};
  return channels[colorType];
}

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The same choice without branches (|p - a| is |b - c|, and so on), which
// the compiler turns into conditional moves.
inline uint8_t PaethFast(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int bc = pb <= pc ? b : c;
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : bc);
}

// Bpp is the bytes per pixel as a constant. The bytes of the pixel before
// are carried in registers: read back from the row just written, each
// byte would wait for the store a pixel before it.
template <size_t Bpp>
void UnfilterRow(int type, uint8_t* cur, const uint8_t* prev, size_t n) {
  const size_t head = std::min(n, Bpp);
  uint8_t a[Bpp] = {}, c[Bpp] = {};
  switch (type) {
    case 0: break;
    case 1:
      for (size_t k = 0; k < head; ++k) a[k] = cur[k];
      for (size_t i = Bpp; i + Bpp <= n; i += Bpp)
#pragma GCC unroll 8
        for (size_t k = 0; k < Bpp; ++k) cur[i + k] = a[k] = static_cast<uint8_t>(cur[i + k] + a[k]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + prev[i]);
      break;
    case 3:
      for (size_t k = 0; k < head; ++k) a[k] = cur[k] = static_cast<uint8_t>(cur[k] + (prev[k] >> 1));
      for (size_t i = Bpp; i + Bpp <= n; i += Bpp)
#pragma GCC unroll 8
        for (size_t k = 0; k < Bpp; ++k)
          cur[i + k] = a[k] = static_cast<uint8_t>(cur[i + k] + ((a[k] + prev[i + k]) >> 1));
      break;
    case 4:
      for (size_t k = 0; k < head; ++k) {
        a[k] = cur[k] = static_cast<uint8_t>(cur[k] + prev[k]);  // Paeth(0, b, 0) is b
        c[k] = prev[k];
      }
      for (size_t i = Bpp; i + Bpp <= n; i += Bpp)
#pragma GCC unroll 8
        for (size_t k = 0; k < Bpp; ++k) {
          const uint8_t b = prev[i + k];
          cur[i + k] = a[k] = static_cast<uint8_t>(cur[i + k] + PaethFast(a[k], b, c[k]));
          c[k] = b;
        }
      break;
    default: RaisePngError(peUnknownFilter);
  }
}

void Unfilter(int type, uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp) {
  switch (bpp) {
    case 1: UnfilterRow<1>(type, cur, prev, n); break;
    case 2: UnfilterRow<2>(type, cur, prev, n); break;
    case 3: UnfilterRow<3>(type, cur, prev, n); break;
    case 4: UnfilterRow<4>(type, cur, prev, n); break;
    case 6: UnfilterRow<6>(type, cur, prev, n); break;
    default: UnfilterRow<8>(type, cur, prev, n); break;  // 16-bit RGBA; no other size exists
  }
}

// What turns an unfiltered row into pixels: the colour of every index
// (palette and greyscale), gamma, and the transparency settings.
struct TRowColours {
  const uint32_t* Lut;
  const uint8_t* Gamma;
  bool KeepAlpha, GreyKey, RgbKey, IdentityGamma;
  uint32_t KeyGrey;
  uint32_t KeyRgb[3];
};

// Rows of 1, 2 and 4 bits: palette or grey indexes, high bits first.
template <int Depth>
void PackedRow(const uint8_t* row, size_t n, uint32_t* out, size_t step, const TRowColours& c) {
  constexpr uint32_t mask = (1u << Depth) - 1;
  constexpr int perByte = 8 / Depth;
  for (size_t x = 0; x < n; ++x) {
    const uint32_t s = (row[x / perByte] >> (8 - Depth - Depth * int(x % perByte))) & mask;
    uint32_t argb = c.Lut[s];
    if (c.GreyKey && s == c.KeyGrey) argb &= 0xFFFFFFu;
    out[x * step] = argb;
  }
}

// Greyscale of 8 or 16 bits, with alpha (type 4) or without (type 0).
template <bool Deep, bool Alpha>
void GreyRow(const uint8_t* row, size_t n, uint32_t* out, size_t step, const TRowColours& c) {
  constexpr size_t sampleBytes = Deep ? 2 : 1, pixelBytes = sampleBytes * (Alpha ? 2 : 1);
  for (size_t x = 0; x < n; ++x) {
    const uint8_t* p = row + x * pixelBytes;
    uint32_t argb = c.Lut[p[0]];
    if constexpr (Alpha) {
      if (c.KeepAlpha) argb = (argb & 0xFFFFFFu) | (uint32_t(p[sampleBytes]) << 24);
    } else {
      const uint32_t s = Deep ? (uint32_t(p[0]) << 8 | p[1]) : p[0];
      if (c.GreyKey && s == c.KeyGrey) argb &= 0xFFFFFFu;
    }
    out[x * step] = argb;
  }
}

// RGB of 8 or 16 bits, with alpha (type 6) or without (type 2).
template <bool Deep, bool Alpha, bool Gamma, bool Unit>
void RgbRowOf(const uint8_t* row, size_t n, uint32_t* out, size_t anyStep, const TRowColours& c) {
  const size_t step = Unit ? 1 : anyStep;
  constexpr size_t sampleBytes = Deep ? 2 : 1, pixelBytes = sampleBytes * (Alpha ? 4 : 3);
  const uint8_t* gamma = c.Gamma;
  auto level = [gamma](uint8_t v) { return Gamma ? uint32_t(gamma[v]) : uint32_t(v); };
  for (size_t x = 0; x < n; ++x) {
    const uint8_t* p = row + x * pixelBytes;
    uint32_t argb = 0xFF000000u | (level(p[0]) << 16) | (level(p[sampleBytes]) << 8) | level(p[2 * sampleBytes]);
    if constexpr (Alpha) {
      if (c.KeepAlpha) argb = (argb & 0xFFFFFFu) | (uint32_t(p[3 * sampleBytes]) << 24);
    }
    if (c.RgbKey) {
      auto sample = [p](size_t i) { return Deep ? (uint32_t(p[2 * i]) << 8 | p[2 * i + 1]) : uint32_t(p[i]); };
      if (sample(0) == c.KeyRgb[0] && sample(1) == c.KeyRgb[1] && sample(2) == c.KeyRgb[2]) argb &= 0xFFFFFFu;
    }
    out[x * step] = argb;
  }
}

// Without a gamma table (the identity), in the rows of a picture that is
// not interlaced, the plain loop vectorises.
template <bool Deep, bool Alpha>
void RgbRow(const uint8_t* row, size_t n, uint32_t* out, size_t step, const TRowColours& c) {
  if (c.IdentityGamma && step == 1)
    RgbRowOf<Deep, Alpha, false, true>(row, n, out, step, c);
  else if (c.IdentityGamma)
    RgbRowOf<Deep, Alpha, false, false>(row, n, out, step, c);
  else
    RgbRowOf<Deep, Alpha, true, false>(row, n, out, step, c);
}

using TRowConverter = void (*)(const uint8_t*, size_t, uint32_t*, size_t, const TRowColours&);

// The converter of a legal colour type and depth.
TRowConverter RowConverter(int type, int depth) {
  const bool deep = depth == 16;
  switch (type) {
    case 0:
    case 3:
      if (depth == 1) return PackedRow<1>;
      if (depth == 2) return PackedRow<2>;
      if (depth == 4) return PackedRow<4>;
      return deep ? GreyRow<true, false> : GreyRow<false, false>;  // an 8-bit index is a grey level's
    case 4: return deep ? GreyRow<true, true> : GreyRow<false, true>;
    case 2: return deep ? RgbRow<true, false> : RgbRow<false, false>;
    default: return deep ? RgbRow<true, true> : RgbRow<false, true>;
  }
}

// Filters raw into out with the given type (the inverse of Unfilter).
void FilterRow(int type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t n, size_t bpp) {
  for (size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? raw[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    int predicted = 0;
    switch (type) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) >> 1; break;
      case 4: predicted = Paeth(a, b, c); break;
      default: break;
    }
    out[i] = static_cast<uint8_t>(raw[i] - predicted);
  }
}

// Positions whose byte equals the four before it: the encoder's measure
// of how well a filter flattened a row.
size_t RunScore(const uint8_t* row, size_t n) {
  size_t score = 0;
  for (size_t i = 4; i < n; ++i)
    if (row[i] == row[i - 1] && row[i] == row[i - 2] && row[i] == row[i - 3] && row[i] == row[i - 4]) ++score;
  return score;
}

// Adam7: start row, start column, row step, column step of each pass.
struct TPass {
  uint32_t Row, Col, RowStep, ColStep;
};
constexpr TPass Adam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                            {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
constexpr TPass Whole = {0, 0, 1, 1};

// The image data, read in place (a memory stream would copy them).
class TPngImageDataSource : public TStream {
public:
  explicit TPngImageDataSource(const std::string& bytes) : Bytes(bytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::clamp<int64_t>(Size() - Pos, 0, std::max<int64_t>(count, 0));
    if (n > 0) std::memcpy(buffer, Bytes.data() + Pos, size_t(n));
    Pos += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { throw EStreamError("The image data are read only"); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? Pos : Size();
    Pos = std::clamp<int64_t>(base + offset, 0, Size());
    return Pos;
  }
  int64_t Size() override { return static_cast<int64_t>(Bytes.size()); }
  void SetSize(int64_t) override { throw EStreamError("The image data are read only"); }

private:
  const std::string& Bytes;
  int64_t Pos = 0;
};

// The image data's stream when the rows are drawn on another thread: zlib
// leaves the Adler-32 check to the drawing side, which has the rows in hand.
class TImageDataStream : public TZDecompressionStream {
public:
  TImageDataStream(TStream& source, const std::string& data) : TZDecompressionStream(source), Data(data) {
    Check(inflateValidate(&Z, 0));
  }
  // The check value at the end of the compressed data (once they ended).
  uint32_t CheckValue() const { return Be32(U8(Data) + Z.total_in - 4); }

private:
  const std::string& Data;
};

// A block of inflated rows, and where the compressed data ended in it.
struct TRowBlock {
  std::unique_ptr<uint8_t[]> Bytes;
  size_t Rows = 0;
  // The row during whose reading the data ended, the bytes it got, and the
  // check value all bytes read must give; SIZE_MAX when they did not end.
  size_t End = SIZE_MAX, EndBytes = 0;
  uint32_t Check = 0;
};

// Blocks of rows handed from the thread that inflates them to the one that
// draws them. Both wait only when the other is behind: the inflating side
// for a free block (a new one while fewer than the most exist), the
// drawing side for a full one.
class TRowBlocks {
public:
  TRowBlocks(size_t most, size_t blockBytes) : Blocks(most), BlockBytes(blockBytes) {}
  TRowBlock& operator[](size_t block) { return Blocks[block]; }

  // An empty block to inflate into; none once the drawing side stopped.
  std::optional<size_t> Empty() {
    std::unique_lock lock(Lock);
    if (Free.empty() && Made < Blocks.size()) {
      Blocks[Made].Bytes = std::make_unique_for_overwrite<uint8_t[]>(BlockBytes);
      Free.push_back(Made++);
    }
    Changed.wait(lock, [this] { return !Free.empty() || Stopped; });
    if (Stopped) return std::nullopt;
    const size_t block = Free.front();
    Free.pop_front();
    Blocks[block].End = SIZE_MAX;
    return block;
  }
  void Hand(size_t block) { Move(Full, block); }
  // No more blocks will be handed.
  void Close() { Set(Closed); }

  // The next full block to draw; none once all are drawn and no more come.
  std::optional<size_t> Next() {
    std::unique_lock lock(Lock);
    Changed.wait(lock, [this] { return !Full.empty() || Closed; });
    if (Full.empty()) return std::nullopt;
    const size_t block = Full.front();
    Full.pop_front();
    return block;
  }
  void Drawn(size_t block) { Move(Free, block); }
  // The drawing side failed: the inflating side stops handing blocks.
  void Stop() { Set(Stopped); }

private:
  void Move(std::deque<size_t>& to, size_t block) {
    {
      std::lock_guard lock(Lock);
      to.push_back(block);
    }
    Changed.notify_all();
  }
  void Set(bool& flag) {
    {
      std::lock_guard lock(Lock);
      flag = true;
    }
    Changed.notify_all();
  }

  std::vector<TRowBlock> Blocks;
  const size_t BlockBytes;
  size_t Made = 0;
  std::deque<size_t> Free, Full;
  bool Closed = false, Stopped = false;
  std::mutex Lock;
  std::condition_variable Changed;
};

// Pictures of fewer inflated bytes are drawn on the thread that inflates
// them: a second thread would cost more than it saves.
constexpr size_t BesideMinBytes = size_t{1} << 20;
constexpr size_t BlockBytes = size_t{1} << 18;
// Enough to hold what is inflated while the drawing side makes the bitmap.
// Blocks of one long row are fewer, so that a wide picture holds no more
// rows in flight than this, or two.
constexpr size_t MostBytesInFlight = size_t{1} << 23;

bool SecondProcessor() {
  static const bool two = std::thread::hardware_concurrency() > 1;
  return two;
}

// Inflates the rows of a plain (not interlaced) picture on this thread
// while a second one unfilters and draws them. The pixels, and the error
// thrown, are those of drawing row after row on one thread: the drawing
// side stops at the first row it cannot draw, and only rows read whole
// reach it. False, with nothing read, when no second thread can start.
bool DrawRowsBeside(TBitmap& bitmap, size_t width, size_t height, const std::string& data, size_t rowBytes,
                    size_t bpp, TRowConverter convert, const TRowColours& colours) {
  const size_t stride = rowBytes + 1;
  const size_t blockRows = std::max<size_t>(1, BlockBytes / stride);
  TRowBlocks blocks(std::max<size_t>(2, MostBytesInFlight / (blockRows * stride)), blockRows * stride);
  std::exception_ptr drawError, readError;
  auto draw = [&] {
    try {
      bitmap.SetSize(static_cast<int>(width), static_cast<int>(height), 0xFF000000u);
      std::vector<uint8_t> above(stride, 0);  // the row before the first is zeros
      uint32_t* out = bitmap.Pixels.data();
      uLong adler = adler32_z(0, nullptr, 0);
      while (const auto next = blocks.Next()) {
        TRowBlock& block = blocks[*next];
        uint8_t* row = block.Bytes.get();
        for (size_t i = 0; i < block.Rows; ++i, row += stride, out += width) {
          // The check zlib was told to skip, failing the row whose read
          // it would have failed.
          if (i < block.End)
            adler = adler32_z(adler, row, stride);
          else if (i == block.End && adler32_z(adler, row, block.EndBytes) != block.Check)
            throw EZDecompressionError(zError(Z_DATA_ERROR));
          Unfilter(row[0], row + 1, (i ? row - stride : above.data()) + 1, rowBytes, bpp);
          convert(row + 1, width, out, 1, colours);
        }
        if (block.Rows) std::memcpy(above.data(), row - stride, stride);
        blocks.Drawn(*next);
      }
    } catch (...) {
      drawError = std::current_exception();
      blocks.Stop();
    }
  };
  std::thread drawer;
  try {
    drawer = std::thread(draw);
  } catch (const std::system_error&) {
    return false;
  }
  {
    // Whatever happens here, the drawing side is told the end and waited for.
    struct TJoin {
      TRowBlocks& Blocks;
      std::thread& Drawer;
      ~TJoin() {
        Blocks.Close();
        Drawer.join();
      }
    } join{blocks, drawer};
    TPngImageDataSource source(data);
    TImageDataStream z(source, data);
    bool ended = false;
    for (size_t y = 0; y < height && !readError;) {
      const auto next = blocks.Empty();
      if (!next) break;
      TRowBlock& block = blocks[*next];
      uint8_t* row = block.Bytes.get();
      const size_t rows = std::min(blockRows, height - y);
      size_t read = 0;
      try {
        for (; read < rows; ++read, row += stride) {
          const int64_t got = z.Read(row, static_cast<int64_t>(stride));
          if (!ended && z.AtEnd()) {
            ended = true;
            block.End = read, block.EndBytes = static_cast<size_t>(got), block.Check = z.CheckValue();
          }
          // Image data that end early read as zeros.
          std::fill(row + std::max<int64_t>(got, 0), row + stride, 0);
        }
      } catch (...) {
        readError = std::current_exception();
      }
      block.Rows = read;
      blocks.Hand(*next);
      y += read;
    }
  }
  // The drawing side only saw rows before the one that failed to read.
  if (drawError) std::rethrow_exception(drawError);
  if (readError) std::rethrow_exception(readError);
  return true;
}

uint32_t ArgbOfEntry(const TPaletteEntry& e) {
  return 0xFF000000u | (uint32_t(e.Red) << 16) | (uint32_t(e.Green) << 8) | e.Blue;
}
}  // namespace

// --- Errors ------------------------------------------------------------------------------

const char* PngErrorText(TPngError error) {
  static const char* const texts[] = {
      "",
      "Invalid Portable Graphics Network image, it has an invalid file header.",
      "The currently being loaded image contains critical(s) chunk(s) not reconized by the decoder.",
      "Can't read the PNG image, it has corrupted data. ",
      "This PNG image is invalid, the IHDR chunk is either not present or it isn't the first chunk.",
      "The current image being loaded has no data and could not be loaded.",
      "The current image being loaded has an invalid palette!",
      "The current image requeries a palette but it is not avaliable.",
      "The image could not be loaded because it uses an unknown set of filter types.",
      "Could not read the image because it has an unknown color type.",
      "The image has an unknown interlace method.",
      "The chunk index especified is out of the range.",
      "The especified chunk is not inside the chunk list containing the method being used. The funcion could not be "
      "completed.",
      "The chunk class index especified is  out of range.",
      "Can not get transparency information because the current image color type is not RGB (value 3)",
  };
  return error >= peInvalidHeader && error <= peNotRgb ? texts[error] : "";
}

std::string PngErrorMessage(TPngError error) {
  return std::string("Portable Network Graphics format handler error\r\n\r\n") + PngErrorText(error);
}

void RaisePngError(TPngError error) { throw EPngPictureError(PngErrorMessage(error)); }

uint32_t PngCrc(const uint8_t* data, size_t size, uint32_t crc) {
  // zlib's CRC-32 is this one (same polynomial, same pre- and post-
  // inversion), several times faster than a byte-wise table. An empty
  // chunk may come as a null pointer, for which zlib answers 0, not crc.
  if (size == 0) return crc;
  return static_cast<uint32_t>(crc32_z(crc, data, size));
}

// --- Chunk classes --------------------------------------------------------------------------

namespace {
std::vector<TChunkClass>& Registry() {
  static std::vector<TChunkClass> registry = [] {
    std::vector<TChunkClass> r;
    auto add = [&r](const char* type, auto make) { r.push_back({type, make}); };
    add("IEND", [](TChunkList& l) -> std::unique_ptr<TChunk> { return std::make_unique<TChunkIEND>(l); });
    add("IHDR", [](TChunkList& l) -> std::unique_ptr<TChunk> { return std::make_unique<TChunkIHDR>(l); });
    add("gAMA", [](TChunkList& l) -> std::unique_ptr<TChunk> { return std::make_unique<TChunkGAMA>(l); });
    add("IDAT", [](TChunkList& l) -> std::unique_ptr<TChunk> { return std::make_unique<TChunkIDAT>(l); });
    add("PLTE", [](TChunkList& l) -> std::unique_ptr<TChunk> { return std::make_unique<TChunkPLTE>(l); });
    add("tEXt", [](TChunkList& l) -> std::unique_ptr<TChunk> { return std::make_unique<TChunkTEXT>(l); });
    add("tRNS", [](TChunkList& l) -> std::unique_ptr<TChunk> { return std::make_unique<TChunkTRNS>(l); });
    return r;
  }();
  return registry;
}

const TChunkClass* FindChunkClass(const std::string& type) {
  for (const TChunkClass& c : Registry())
    if (c.Type == type) return &c;
  return nullptr;
}
}  // namespace

const std::vector<TChunkClass>& ChunkClassRegistry() { return Registry(); }
void RegisterChunkClass(const std::string& type, TChunkFactory make) { Registry().push_back({type, std::move(make)}); }
const TChunkClass& ChunkClassAt(int index) {
  if (index < 0 || index >= static_cast<int>(Registry().size())) RaisePngError(peClassIndex);
  return Registry()[index];
}

TChunk::TChunk(TChunkList& owner, const char* type) : OwnerList(owner) {
  if (type) std::memcpy(ChunkType.data(), type, 4);
}
TPngPicture& TChunk::Image() { return OwnerList.Owner; }

void TChunk::Assign(const TChunk& source) {
  ChunkType = source.ChunkType;
  ChunkData = source.ChunkData;
}

void TChunk::SaveToStream(TStream& stream) {
  // Safe-to-copy chunks describe a picture this bitmap may no longer be.
  if (ChunkType[3] >= 'a' && ChunkType[3] <= 'z') return;
  std::string out;
  PutBe32(out, static_cast<uint32_t>(ChunkData.size()));
  out.append(ChunkType.data(), 4);
  out += ChunkData;
  PutBe32(out, PngCrc(U8(out) + 4, out.size() - 4));
  stream.WriteString(out);
}

TChunkIHDR::TChunkIHDR(TChunkList& owner) : TChunk(owner, "IHDR") {
  SetHeader(TPngHeader{});
}

TPngHeader TChunkIHDR::Header() const {
  if (ChunkData.size() != 13) RaisePngError(peCorrupted);
  const uint8_t* p = U8(ChunkData);
  TPngHeader h;
  h.Width = Be32(p);
  h.Height = Be32(p + 4);
  h.BitDepth = p[8];
  h.ColorType = p[9];
  h.Compression = p[10];
  h.Filter = p[11];
  h.Interlace = p[12];
  return h;
}

void TChunkIHDR::SetHeader(const TPngHeader& h) {
  ChunkData.clear();
  PutBe32(ChunkData, h.Width);
  PutBe32(ChunkData, h.Height);
  for (uint8_t b : {h.BitDepth, h.ColorType, h.Compression, h.Filter, h.Interlace})
    ChunkData.push_back(static_cast<char>(b));
}

namespace {
// Pictures of 1, 4 or 8 bits with a palette are written as palette images.
bool WritesIndexed(const TBitmap& b) {
  return (b.PixelBits == 1 || b.PixelBits == 4 || b.PixelBits == 8) && b.Palette && !b.Palette->Entries.empty();
}
}  // namespace

void TChunkIHDR::SaveToStream(TStream& stream) {
  TPngHeader h;
  h.Width = static_cast<uint32_t>(Image().Width());
  h.Height = static_cast<uint32_t>(Image().Height());
  if (WritesIndexed(Image())) {
    h.ColorType = 3;
    h.BitDepth = static_cast<uint8_t>(Image().PixelBits);
  } else {
    h.ColorType = 2;
    h.BitDepth = 8;
  }
  // The image data are always written without interlacing; a header
  // saying otherwise would make readers take them apart wrongly.
  h.Interlace = 0;
  SetHeader(h);
  TChunk::SaveToStream(stream);
}

TChunkGAMA::TChunkGAMA(TChunkList& owner) : TChunk(owner, "gAMA") {
  PutBe32(ChunkData, 1);
  GammaTable = InverseGammaTable = Identity();
}

uint32_t TChunkGAMA::Gamma() const { return ChunkData.size() >= 4 ? Be32(U8(ChunkData)) : 0; }

void TChunkGAMA::Decode() {
  GammaTable = InverseGammaTable = Identity();
  const uint32_t g = Gamma();
  if (g == 0) return;  // no exponent: the samples stay as they are
  const double exponent = 100000.0 / (g * 2.2);
  for (int i = 0; i < 256; ++i) {
    const double v = std::round(255.0 * std::pow(i / 255.0, exponent));
    GammaTable[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    InverseGammaTable[GammaTable[i]] = static_cast<uint8_t>(i);
  }
}

std::vector<TPaletteEntry> TChunkPLTE::Entries() const {
  if (ChunkData.size() % 3 != 0) RaisePngError(peInvalidPalette);
  const auto& gamma = OwnerList.Owner.Gamma();
  const size_t n = std::min<size_t>(ChunkData.size() / 3, 256);
  std::vector<TPaletteEntry> entries(n);
  const uint8_t* p = U8(ChunkData);
  for (size_t i = 0; i < n; ++i)
    entries[i] = {gamma[p[3 * i]], gamma[p[3 * i + 1]], gamma[p[3 * i + 2]], 0};
  return entries;
}

void TChunkPLTE::SaveToStream(TStream& stream) {
  const auto& palette = Image().Palette;
  if (!palette || palette->Entries.empty()) return;
  const auto& inverse = Image().InverseGamma();
  ChunkData.clear();
  for (const TPaletteEntry& e : palette->Entries) {
    ChunkData.push_back(static_cast<char>(inverse[e.Red]));
    ChunkData.push_back(static_cast<char>(inverse[e.Green]));
    ChunkData.push_back(static_cast<char>(inverse[e.Blue]));
  }
  TChunk::SaveToStream(stream);
}

void TChunkIDAT::Decode() { Image().DecodeImage(ChunkData); }

void TChunkIDAT::SaveToStream(TStream& stream) {
  TMemoryStream data;
  Image().EncodeImage(data);
  ChunkData = data.DataString();
  TChunk::SaveToStream(stream);
}

TColor TChunkTRNS::TransparentColor() const {
  const auto* ihdr = OwnerList.Find<TChunkIHDR>();
  if (!ihdr || ihdr->Header().ColorType != 2) RaisePngError(peNotRgb);
  const uint8_t* p = U8(ChunkData);
  // Three 16-bit samples as the format defines them; the three single
  // bytes that older writers put there are read too.
  if (ChunkData.size() >= 6) {
    const bool deep = ihdr->Header().BitDepth == 16;
    auto sample = [&](int i) { return deep ? p[2 * i] : p[2 * i + 1]; };
    return RGBColor(sample(0), sample(1), sample(2));
  }
  if (ChunkData.size() >= 3) return RGBColor(p[0], p[1], p[2]);
  RaisePngError(peCorrupted);
}

void TChunkTRNS::SaveToStream(TStream& stream) {
  ChunkData.clear();
  if (!WritesIndexed(Image())) {
    const TColor c = ColorToRGB(Image().TransparentColor);
    for (uint8_t v : {GetRValue(c), GetGValue(c), GetBValue(c)}) {
      ChunkData.push_back(0);
      ChunkData.push_back(static_cast<char>(v));
    }
  }
  TChunk::SaveToStream(stream);
}

TChunkTEXT::TChunkTEXT(TChunkList& owner) : TChunk(owner, "tEXt") {
  ChunkData.assign(2, '\0');
}

// --- The chunk list ---------------------------------------------------------------------

TChunk& TChunkList::Item(int index) const {
  if (index < 0 || index >= Count()) RaisePngError(peChunkIndex);
  return *Items[index];
}

TChunk& TChunkList::Add(std::unique_ptr<TChunk> chunk) { return Insert(Count(), std::move(chunk)); }

TChunk& TChunkList::Insert(int index, std::unique_ptr<TChunk> chunk) {
  index = std::clamp(index, 0, Count());
  Items.insert(Items.begin() + index, std::move(chunk));
  return *Items[index];
}

void TChunkList::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count()) RaisePngError(peChunkIndex);
  auto chunk = std::move(Items[from]);
  Items.erase(Items.begin() + from);
  Items.insert(Items.begin() + to, std::move(chunk));
}

void TChunkList::Remove(TChunk& chunk) {
  for (auto it = Items.begin(); it != Items.end(); ++it)
    if (it->get() == &chunk) {
      Items.erase(it);
      return;
    }
  RaisePngError(peChunkNotInList);
}

// --- The picture ------------------------------------------------------------------------

TPngPicture::TPngPicture() { SetDefaultChunks(); }

void TPngPicture::SetDefaultChunks() {
  ChunkList.Clear();
  ChunkList.AddNew<TChunkIHDR>();
  ChunkList.AddNew<TChunkIDAT>();
  ChunkList.AddNew<TChunkIEND>();
}

const std::array<uint8_t, 256>& TPngPicture::Gamma() const {
  static const std::array<uint8_t, 256> identity = Identity();
  const auto* gama = ChunkList.Find<TChunkGAMA>();
  return gama ? gama->GammaTable : identity;
}

const std::array<uint8_t, 256>& TPngPicture::InverseGamma() const {
  static const std::array<uint8_t, 256> identity = Identity();
  const auto* gama = ChunkList.Find<TChunkGAMA>();
  return gama ? gama->InverseGammaTable : identity;
}

void TPngPicture::ReadNextChunk(TStream& stream, bool& sawEnd) {
  uint8_t head[8];
  if (stream.Read(head, 8) != 8) RaisePngError(peCorrupted);
  const uint32_t length = Be32(head);
  // Checked before anything is allocated for the data: a damaged length
  // cannot ask for gigabytes.
  const int64_t left = stream.Size() - stream.Position();
  if (length > MaxChunkLength || int64_t(length) + 4 > left) RaisePngError(peCorrupted);
  const std::string type(reinterpret_cast<char*>(head + 4), 4);
  const TChunkClass* cls = FindChunkClass(type);
  if (!cls && (head[4] & 0x20) == 0) RaisePngError(peUnknownCritical);
  // Image data go straight to the end of the first image-data chunk, where
  // all of them end up: read once, into a buffer that grows once, to the
  // most the rest of the stream can hold.
  const bool imageData = type == "IDAT";
  TChunk* first = imageData ? ChunkList.Find<TChunkIDAT>() : nullptr;
  std::string fresh;
  std::string& data = first ? first->ChunkData : fresh;
  const size_t at = data.size();
  if (imageData && data.capacity() < at + length) {
    data.reserve(at + size_t(left));
    AdviseLargeBuffer(data.data() + at, data.capacity() - at);
  }
  data.resize(at + length);
  uint8_t crcBytes[4];
  try {
    stream.ReadBuffer(data.data() + at, length);
    stream.ReadBuffer(crcBytes, 4);
    if (PngCrc(U8(data) + at, length, PngCrc(head + 4, 4)) != Be32(crcBytes)) RaisePngError(peCorrupted);
  } catch (...) {
    data.resize(at);
    throw;
  }
  if (first) return;
  std::unique_ptr<TChunk> chunk = cls ? cls->Make(ChunkList) : std::make_unique<TChunk>(ChunkList);
  std::memcpy(chunk->ChunkType.data(), type.data(), 4);
  chunk->ChunkData = std::move(data);
  ChunkList.Add(std::move(chunk));
  if (type == "IEND") sawEnd = true;
}

void TPngPicture::LoadFromStream(TStream& stream) {
  SetDefaultChunks();
  ChunkList.Clear();
  uint8_t head[8];
  if (stream.Read(head, 8) != 8 || std::memcmp(head, Signature, 8) != 0) RaisePngError(peInvalidHeader);
  bool sawEnd = false;
  while (!sawEnd && stream.Position() < stream.Size()) ReadNextChunk(stream, sawEnd);
  if (ChunkList.Count() == 0 || !dynamic_cast<TChunkIHDR*>(&ChunkList.Item(0))) RaisePngError(peNoIhdr);
  if (ChunkList.IndexOf<TChunkIDAT>() < 0) RaisePngError(peNoData);
  for (int i = 0; i < ChunkList.Count(); ++i) ChunkList.Item(i).Decode();
  const auto* trns = ChunkList.Find<TChunkTRNS>();
  if (trns && !KeepAlpha && ChunkList.Find<TChunkIHDR>()->Header().ColorType == 2)
    TransparentColor = trns->TransparentColor();
}

void TPngPicture::DecodeImage(const std::string& data) {
  const TPngHeader h = ChunkList.Find<TChunkIHDR>()->Header();
  // Pairs the format forbids would read rows of the wrong length.
  if (!LegalDepth(h.ColorType, h.BitDepth)) RaisePngError(peUnknownColorType);
  if (h.Interlace > 1) RaisePngError(peUnknownInterlace);
  if (h.Width == 0 || h.Height == 0 || h.Width > MaxChunkLength || h.Height > MaxChunkLength ||
      uint64_t(h.Width) * h.Height > MaxPicturePixels)
    RaisePngError(peCorrupted);
  const int depth = h.BitDepth, type = h.ColorType, channels = Channels(type);
  const auto& gamma = Gamma();

  // The colour of every index of palette and greyscale images.
  std::vector<TPaletteEntry> entries;
  if (type == 3) {
    const auto* plte = ChunkList.Find<TChunkPLTE>();
    if (!plte) RaisePngError(peNoPalette);
    entries = plte->Entries();
  } else if (type == 0 || type == 4) {
    const int n = depth == 16 ? 256 : 1 << depth;
    entries.resize(n);
    for (int k = 0; k < n; ++k) {
      const auto v = gamma[(k * 255 + (n - 1) / 2) / (n - 1)];
      entries[k] = {v, v, v, 0};
    }
  }
  std::array<uint32_t, 256> lut;
  lut.fill(0xFF000000u);  // indexes past the palette are black
  for (size_t i = 0; i < entries.size() && i < 256; ++i) lut[i] = ArgbOfEntry(entries[i]);

  const auto* trns = ChunkList.Find<TChunkTRNS>();
  const std::string keyData = trns ? trns->ChunkData : std::string();
  const uint8_t* key = U8(keyData);
  if (KeepAlpha && type == 3)
    for (size_t i = 0; i < keyData.size() && i < 256; ++i) lut[i] = (lut[i] & 0xFFFFFFu) | (uint32_t(key[i]) << 24);
  const bool greyKey = KeepAlpha && type == 0 && keyData.size() >= 2;
  const bool rgbKey = KeepAlpha && type == 2 && keyData.size() >= 6;
  const uint32_t keyGrey = greyKey ? (uint32_t(key[0]) << 8 | key[1]) : 0;
  uint32_t keyRgb[3] = {0, 0, 0};
  if (rgbKey)
    for (int c = 0; c < 3; ++c) keyRgb[c] = uint32_t(key[2 * c]) << 8 | key[2 * c + 1];

  if (type == 3 || type == 0 || type == 4) {
    PixelBits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    auto palette = std::make_shared<htmlview::TPalette>();
    palette->Entries = entries;
    // 2-bit pictures are held as 4 bits: their four colours repeat.
    if (depth == 2 && palette->Entries.size() < 16) {
      palette->Entries.resize(16);
      for (int i = 4; i < 16; ++i) palette->Entries[i] = i % 4 < int(entries.size()) ? entries[i % 4] : TPaletteEntry{};
    }
    Palette = palette;
    Greyscale = type != 3;
  } else {
    PixelBits = 24;
    Palette.reset();
    Greyscale = false;
  }

  const size_t bitsPerPixel = size_t(channels) * depth;
  const size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
  const TRowConverter convert = RowConverter(type, depth);
  const bool identity = gamma == Identity();
  TRowColours colours{lut.data(), gamma.data(), KeepAlpha, greyKey, rgbKey, identity, keyGrey,
                      {keyRgb[0], keyRgb[1], keyRgb[2]}};
  // Progress is told row by row as rows are drawn, so a picture someone
  // watches is drawn on this thread.
  const size_t rowBytes = (size_t(h.Width) * bitsPerPixel + 7) / 8;
  if (!h.Interlace && !OnProgress && SecondProcessor() && (rowBytes + 1) * h.Height >= BesideMinBytes &&
      DrawRowsBeside(*this, h.Width, h.Height, data, rowBytes, bpp, convert, colours))
    return;
  SetSize(static_cast<int>(h.Width), static_cast<int>(h.Height), 0xFF000000u);
  TPngImageDataSource source(data);
  TZDecompressionStream z(source);
  std::vector<uint8_t> rows[2];
  for (int passIndex = 0; passIndex < (h.Interlace ? 7 : 1); ++passIndex) {
    const TPass pass = h.Interlace ? Adam7[passIndex] : Whole;
    if (h.Width <= pass.Col || h.Height <= pass.Row) {
      if (OnProgress) OnProgress(*this, "Drawing...", passIndex * 100 / 6, TRect{0, 0, int(h.Width), int(h.Height)});
      continue;
    }
    const size_t pw = (h.Width - pass.Col + pass.ColStep - 1) / pass.ColStep;
    const size_t ph = (h.Height - pass.Row + pass.RowStep - 1) / pass.RowStep;
    const size_t rowBytes = (pw * bitsPerPixel + 7) / 8;
    rows[0].assign(rowBytes + 1, 0);
    rows[1].assign(rowBytes + 1, 0);
    for (size_t r = 0; r < ph; ++r) {
      std::vector<uint8_t>& cur = rows[r & 1];
      const std::vector<uint8_t>& prev = rows[(r & 1) ^ 1];
      const int64_t got = z.Read(cur.data(), static_cast<int64_t>(rowBytes + 1));
      // Image data that end early read as zeros.
      std::fill(cur.begin() + std::max<int64_t>(got, 0), cur.end(), 0);
      // The row before a pass's first is zeros (both buffers start so).
      Unfilter(cur[0], cur.data() + 1, prev.data() + 1, rowBytes, bpp);
      uint32_t* out = Pixels.data() + (pass.Row + r * pass.RowStep) * size_t(h.Width) + pass.Col;
      convert(cur.data() + 1, pw, out, pass.ColStep, colours);
      if (OnProgress && !h.Interlace)
        OnProgress(*this, "Drawing...", int(r * 100 / h.Height), TRect{0, int(r), int(h.Width), int(r) + 1});
    }
    if (OnProgress && h.Interlace)
      OnProgress(*this, "Drawing...", passIndex * 100 / 6, TRect{0, 0, int(h.Width), int(h.Height)});
  }
}

void TPngPicture::EncodeImage(TStream& dest) {
  const int w = Width(), h = Height();
  const bool indexed = WritesIndexed(*this);
  const int bits = indexed ? PixelBits : 24;
  const size_t rowBytes = (size_t(w) * bits + 7) / 8;
  const size_t bpp = indexed ? 1 : 3;
  std::map<uint32_t, int> indexOf;
  if (indexed) {
    const auto& entries = Palette->Entries;
    for (int i = int(entries.size()) - 1; i >= 0; --i) indexOf[ArgbOfEntry(entries[i])] = i;  // the first wins
  }
  auto nearest = [&](uint32_t argb) {
    const auto found = indexOf.find(argb | 0xFF000000u);
    if (found != indexOf.end()) return found->second;
    int best = 0, bestDistance = 1 << 30;
    const auto& entries = Palette->Entries;
    for (int i = 0; i < int(entries.size()); ++i) {
      const int d = std::abs(int((argb >> 16) & 0xFF) - entries[i].Red) +
                    std::abs(int((argb >> 8) & 0xFF) - entries[i].Green) + std::abs(int(argb & 0xFF) - entries[i].Blue);
      if (d < bestDistance) best = i, bestDistance = d;
    }
    indexOf[argb | 0xFF000000u] = best;
    return best;
  };
  const auto& inverse = InverseGamma();
  TZCompressionStream z(dest, TCompressionLevel::clDefault);
  std::vector<uint8_t> raw(rowBytes), prev(rowBytes, 0), best(rowBytes), trial(rowBytes);
  for (int y = 0; y < h; ++y) {
    std::fill(raw.begin(), raw.end(), 0);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = Pixel(x, y);
      if (indexed) {
        const int index = std::min(nearest(p), (1 << bits) - 1);
        const size_t bit = size_t(x) * bits;
        raw[bit >> 3] |= static_cast<uint8_t>(index << (8 - bits - (bit & 7)));
      } else {
        raw[3 * x] = inverse[(p >> 16) & 0xFF];
        raw[3 * x + 1] = inverse[(p >> 8) & 0xFF];
        raw[3 * x + 2] = inverse[p & 0xFF];
      }
    }
    uint8_t chosen = 0;
    best = raw;
    if (Filters != pfNone && rowBytes > 4) {
      size_t bestScore = RunScore(raw.data(), rowBytes);
      for (uint8_t type = 1; type <= 4; ++type) {
        if (!(Filters & (1 << type))) continue;
        FilterRow(type, raw.data(), prev.data(), trial.data(), rowBytes, bpp);
        const size_t score = RunScore(trial.data(), rowBytes);
        if (score > bestScore) {
          bestScore = score;
          chosen = type;
          best.swap(trial);
        }
      }
    }
    z.Write(&chosen, 1);
    z.Write(best.data(), static_cast<int64_t>(rowBytes));
    prev.swap(raw);
  }
}

void TPngPicture::SaveToStream(TStream& stream) {
  stream.WriteBuffer(Signature, 8);
  if (ChunkList.Count() == 0) SetDefaultChunks();
  if (!dynamic_cast<TChunkIHDR*>(&ChunkList.Item(0))) ChunkList.Insert(0, std::make_unique<TChunkIHDR>(ChunkList));
  if (WritesIndexed(*this) && ChunkList.IndexOf<TChunkPLTE>() < 0)
    ChunkList.Insert(1, std::make_unique<TChunkPLTE>(ChunkList));
  while (auto* old = ChunkList.Find<TChunkTRNS>()) ChunkList.Remove(*old);
  if (TransparentColor != clNone) ChunkList.Insert(1, std::make_unique<TChunkTRNS>(ChunkList));
  if (ChunkList.IndexOf<TChunkIEND>() < 0) ChunkList.AddNew<TChunkIEND>();
  if (ChunkList.IndexOf<TChunkIDAT>() < 0) ChunkList.Insert(1, std::make_unique<TChunkIDAT>(ChunkList));
  for (int i = 0; i < ChunkList.Count(); ++i) ChunkList.Item(i).SaveToStream(stream);
}

void TPngPicture::Assign(const TPngPicture& source) {
  ChunkList.Clear();
  for (int i = 0; i < source.ChunkList.Count(); ++i) {
    const TChunk& from = source.ChunkList.Item(i);
    const TChunkClass* cls = FindChunkClass(from.TypeName());
    auto chunk = cls ? cls->Make(ChunkList) : std::make_unique<TChunk>(ChunkList);
    chunk->Assign(from);
    ChunkList.Add(std::move(chunk));
  }
  if (auto* gama = ChunkList.Find<TChunkGAMA>()) gama->Decode();
  Filters = source.Filters;
  Interlaced = source.Interlaced;
  KeepAlpha = source.KeepAlpha;
  static_cast<TBitmap&>(*this) = static_cast<const TBitmap&>(source);
}
