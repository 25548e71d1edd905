/*
 * Turns the bytes of a GIF into composed bitmaps and plays them as a timed animation. The ReadGif
 * functions end in ReadGifData, which lets TGif parse the blocks and unpack the LZW pixel indexes,
 * then has BuildFrames paint them through their colour tables into one full-screen bitmap per
 * frame. The results go into a TGIFImage, which keeps the bitmaps and drops the decoder. From then
 * on Step picks the frame by the shared GifClock and Draw paints it, leaving in DrawRect the
 * rectangle that Step later invalidates. Errors travel as EGifError; Load swallows some of them,
 * and the ReadGif functions turn the rest into null.
 */
#include "GifImage.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "PictureDrawing.h"
#include "Streams.h"

namespace {
// The strip limits: all frames side by side as 24-bit rows.
constexpr uint64_t MaxStripBytes = 200000000;
// Replaces MaxStripBytes as soon as any record is transparent, when every frame gets a mask bitmap
// besides its picture.
constexpr uint64_t MaxMaskedStripBytes = 100000000;
constexpr int MaxLzwBits = 12;
constexpr int MaxMinCodeSize = 11;  // the clear code must leave room in 12 bits
// Floor for a frame's time after conversion from hundredths: a delay of 2 gives 20 ms and is
// raised to 30.
constexpr int MinDelayMs = 30;

// A special text replaces only the message; the code stays, and Load tests it to tell the size
// limit from other errors. Being noreturn, it may also end a function that has to return a value.
[[noreturn]] void Fail(int code, const std::string& special = "") {
  throw EGifError(code, "TGif: " + (special.empty() ? std::string(GifErrorText(code)) : special));
}

// A reader over the file's bytes; reading past the end is code 24.
struct TReader {
  const uint8_t* Data;
  size_t Size, Pos = 0;
  bool AtEnd() const { return Pos >= Size; }
  uint8_t Byte() {
    if (Pos >= Size) Fail(24);
    return Data[Pos++];
  }
  int Word() {
    // The low byte is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated.
    const int lo = Byte();
    return lo | (Byte() << 8);
  }
  void Bytes(uint8_t* out, size_t n) {
    // Written as a subtraction so that a large n cannot overflow; Pos never passes Size, so the
    // difference does not wrap.
    if (Size - Pos < n) Fail(24);
    // An empty read may come with no buffer at all (an empty vector's data).
    if (n == 0) return;
    std::memcpy(out, Data + Pos, n);
    Pos += n;
  }
  // Length-prefixed sub-blocks up to the zero length.
  std::vector<uint8_t> SubBlocks() {
    // The blocks are joined and their boundaries lost, which suits LZW codes, since these may
    // straddle two blocks. Data that end before the zero length raise code 24, and nothing
    // collected is returned.
    std::vector<uint8_t> out;
    for (uint8_t n; (n = Byte()) != 0;) {
      const size_t at = out.size();
      out.resize(at + n);
      Bytes(out.data() + at, n);
    }
    return out;
  }
};

// Callers pass 2 << (three bits), so entries runs from 2 to 256 and stays inside the table. The
// fixed 256 entries let any byte serve as an index without a check.
std::vector<uint32_t> ReadTable(TReader& r, int entries) {
  std::vector<uint32_t> table(256, 0);  // entries past the table's own are black
  for (int i = 0; i < entries; ++i) {
    const uint32_t red = r.Byte(), green = r.Byte(), blue = r.Byte();
    table[i] = (red << 16) | (green << 8) | blue;
  }
  return table;
}

// LZW codes, least significant bit first; missing bytes read as zeros.
struct TBitReader {
  const std::vector<uint8_t>& Data;
  size_t Bit = 0;
  // True as soon as the last bit has been taken, so a code that ends exactly there is still a
  // whole code. DecodeLzw therefore handles the code in hand before it stops.
  bool Exhausted() const { return Bit >= Data.size() * 8; }
  // The first bit read becomes the lowest bit of the value. With 3-bit codes the byte 0x8C (binary
  // 10001100) gives 4 from bits 0 to 2, then 1 from bits 3 to 5.
  int Read(int bits) {
    int value = 0;
    for (int i = 0; i < bits; ++i, ++Bit) {
      const size_t byte = Bit >> 3;
      if (byte < Data.size() && (Data[byte] >> (Bit & 7)) & 1) value |= 1 << i;
    }
    return value;
  }
};

// Fills image.Pixels, which the caller has already sized to StoredWidth x StoredHeight and zeroed.
// If the data end early or fail, the pixels not reached keep index 0.
void DecodeLzw(const std::vector<uint8_t>& data, TGifImageRecord& image) {
  const int minSize = image.MinCodeSize;
  if (minSize > MaxMinCodeSize) Fail(12);  // before any shift by it
  // Codes below clear stand for single pixels, and table entries begin at clear + 2. A minimum
  // size of 8 gives clear 256, end 257, first entry 258 and 9-bit codes.
  const int clear = 1 << std::max(minSize, 1), end = clear + 1;
  // An entry stands for the string of its prefix code followed by one suffix pixel. 4096 entries
  // cover every 12-bit code.
  std::vector<uint16_t> prefix(4096, 0);
  std::vector<uint8_t> suffix(4096, 0), stack;
  stack.reserve(4096);
  for (int i = 0; i < clear && i < 256; ++i) suffix[i] = static_cast<uint8_t>(i);
  // Rows in the order the data give them.
  std::vector<int> rows;
  const int w = image.Width, h = image.Height;
  if (image.Interlaced) {
    // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9. Each row
    // occurs once, so rows has exactly h entries.
    static constexpr int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = starts[pass]; y < h; y += steps[pass]) rows.push_back(y);
  } else {
    for (int y = 0; y < h; ++y) rows.push_back(y);
  }
  // Counts pixels of the full claimed frame, not of the stored part. Clipped pixels must advance
  // it too, or the ones after them would land in the wrong column.
  size_t written = 0;
  const size_t total = size_t(w) * h;
  const int sw = image.StoredWidth, sh = image.StoredHeight;
  auto emit = [&](uint8_t pixel) {
    if (written >= total) return;  // pixels past the picture are dropped
    const int row = rows[written / w], col = int(written % w);
    if (row < sh && col < sw) image.Pixels[size_t(row) * sw + col] = pixel;  // and those off the screen
    ++written;
  };
  // An entry's prefix is always a lower code than the entry itself, so the walk down the chain
  // ends at a single-pixel code.
  auto firstOf = [&](int code) {
    while (code >= clear + 2) code = prefix[code];
    return suffix[code];
  };
  // The chain yields a string from its last pixel to its first, so it is stacked and then emitted
  // in reverse.
  auto output = [&](int code) {
    stack.clear();
    while (code >= clear + 2 && stack.size() < 4096) {
      stack.push_back(suffix[code]);
      code = prefix[code];
    }
    stack.push_back(suffix[code]);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) emit(*it);
  };
  TBitReader bits{data};
  int codeSize = minSize + 1, next = clear + 2, old = -1;
  while (written < total) {
    int code = bits.Read(codeSize);
    // Taken right after the read: it says that this code used up the data, whatever is read
    // further down.
    const bool last = bits.Exhausted();
    // The first code, and the first after a clear, has no predecessor: it is emitted without
    // adding an entry. A stream that does not open with a clear code is accepted as well.
    if (code == clear || old < 0) {
      codeSize = minSize + 1;
      next = clear + 2;
      while (code == clear && !bits.Exhausted()) code = bits.Read(codeSize);
      if (code == clear) break;
      if (code == end) Fail(13);
      // The fresh table has no entries yet, so a code pointing into it is taken as colour index 0
      // instead of failing.
      if (code >= next) code = 0;
      output(code);
      old = code;
      if (last || bits.Exhausted()) break;
      continue;
    }
    if (code == end) break;
    // Only the entry about to be made may be used ahead of its definition; a code beyond it has no
    // meaning.
    if (code > next) Fail(13);
    uint8_t first;
    // The code names the entry this very step creates: the previous string plus that string's own
    // first pixel. With minimum size 2, the codes 4, 1, 6 clear the table, emit 1, then emit 1 1
    // and define entry 6 as 1 1.
    if (code == next) {
      first = firstOf(old);
      output(old);
      emit(first);
    } else {
      first = firstOf(code);
      output(code);
    }
    // A full table is kept as it is, and codes stay at 12 bits until a clear code arrives.
    if (next < 4096) {
      prefix[next] = static_cast<uint16_t>(old);
      suffix[next] = first;
      ++next;
      // The width grows once the next entry no longer fits: with 3-bit codes, adding entry 7 makes
      // next 8, and the following code is read with 4 bits.
      if (next == (1 << codeSize) && codeSize < MaxLzwBits) ++codeSize;
    }
    old = code;
    if (last) break;  // the data ran out: stop after the code in hand
  }
}
}  // namespace

const char* GifErrorText(int code) {
  // The position in the list is the error code, so the order must not change, and the bound in the
  // return below must follow the list's length. Entry 6 is a placeholder: Fail gets its real text
  // from the caller.
  static const char* const texts[] = {"no error",
                                      "Invalid GIF Signature Code",
                                      "No Local or Global Color Table for Image",
                                      "Unknown Graphics Extension Type",
                                      "Unknown Graphics Operation Code",
                                      "Invalid Extension Block Size",
                                      "[special message]",
                                      "Invalid Extension Block Terminator",
                                      "Invalid Integer Size",
                                      "No GIF Terminator Found",
                                      "Extension Block Out-Of-Order With Image Data",
                                      "Invalid Image Descriptor Index",
                                      "Invalid LZW Code Size",
                                      "Invalid LZW Data Format",
                                      "LZW Code Overflow",
                                      "Value Out Of Range",
                                      "NIL Pointer assigned",
                                      "Invalid Color Table Size",
                                      "No Image Description",
                                      "Invalid Bitmap Image",
                                      "Invalid Color Table Index",
                                      "Invalid Interlace Pass",
                                      "Invalid Bitmap",
                                      "Too Many Colors In Bitmap",
                                      "Unexpected end of file",
                                      "Animated GIF too large",
                                      "Zero width or height",
                                      "next message"};
  return code >= 0 && code <= 27 ? texts[code] : "";
}

// Returns a reference to one shared function, so assigning to it changes the clock of all
// pictures. Ticks stored by running pictures are compared with later ones and only make sense on
// the same clock.
std::function<long long()>& GifClock() {
  static std::function<long long()> clock = [] {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
  };
  return clock;
}

// --- Decoding ------------------------------------------------------------------------------

void TGif::Load(const uint8_t* data, size_t size) {
  *this = TGif();
  TReader r{data, size};
  uint8_t signature[6];
  // Tested before reading, so that a file too short for a signature reports code 1 and not the
  // end-of-file code 24.
  if (size < 6) Fail(1);
  r.Bytes(signature, 6);
  std::string sig(reinterpret_cast<char*>(signature), 6);
  for (char& c : sig) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (sig != "GIF87A" && sig != "GIF89A") Fail(1);
  ScreenWidth = r.Word();
  ScreenHeight = r.Word();
  const uint8_t packed = r.Byte();
  r.Byte();  // background index
  r.Byte();  // aspect ratio
  int globalTable = -1;
  if (packed & 0x80) {
    ColorTables.push_back(ReadTable(r, 2 << (packed & 7)));
    globalTable = 0;
  }
  TGifImageRecord control;  // the graphic control read since the last image
  try {
    for (bool done = false; !done;) {
      // Data that end between two blocks count as a normal end, so a missing trailer byte is no
      // error.
      const uint8_t block = r.AtEnd() ? 0 : r.Byte();
      switch (block) {
        case 0x3B:
        case 0: done = true; break;
        case 0x2C: {
          // The control applies to one image only: it is moved into this record and reset, so the
          // next image does not inherit its delay or transparency.
          TGifImageRecord image = control;
          control = TGifImageRecord();
          image.Left = r.Word();
          image.Top = r.Word();
          image.Width = r.Word();
          image.Height = std::min(r.Word(), ScreenHeight);
          const uint8_t flags = r.Byte();
          image.Interlaced = flags & 0x40;
          Images.push_back(image);  // it counts from here, even when its reading fails
          TGifImageRecord& rec = Images.back();
          if (flags & 0x80) {
            ColorTables.push_back(ReadTable(r, 2 << (flags & 7)));
            rec.Table = int(ColorTables.size()) - 1;
          } else {
            rec.Table = globalTable;
          }
          // Neither a local nor a global table. This check lets BuildFrames index ColorTables with
          // the Table of any decoded frame.
          if (rec.Table < 0) Fail(2);
          rec.MinCodeSize = r.Byte();
          const std::vector<uint8_t> lzw = r.SubBlocks();
          // DecodeLzw divides by the width, so an empty frame must not get that far.
          if (rec.Width == 0 || rec.Height == 0) Fail(26);
          if (rec.MinCodeSize > MaxMinCodeSize) Fail(12);
          // The frames read so far must fit the strip: a small file cannot
          // ask for gigabytes.
          CheckStripSize();
          // Only the part inside the screen is kept: a frame may claim far
          // more than the screen it is shown on.
          rec.StoredWidth = std::clamp(ScreenWidth - rec.Left, 0, rec.Width);
          // For a screen 100 high, a frame at Top 90 with height 20 stores 10 rows. One at Top 120
          // gives -20, clamped to 0, and stores nothing.
          rec.StoredHeight = std::clamp(ScreenHeight - rec.Top, 0, rec.Height);
          rec.Pixels.assign(size_t(rec.StoredWidth) * rec.StoredHeight, 0);
          // Set before decoding, so a frame whose LZW data break off or turn invalid still counts,
          // with the pixels it got. It must come after CheckStripSize, which adds this frame to
          // Count itself.
          rec.Decoded = true;
          DecodeLzw(lzw, rec);
          break;
        }
        case 0x21: {
          const uint8_t label = r.Byte();
          if (label == 0xF9) {
            if (r.Byte() != 4) Fail(5);
            const uint8_t p = r.Byte();
            control.HasControl = true;
            // The disposal sits in bits 2 to 4 and the transparency flag in bit 0: a byte of 0x09
            // means disposal 2 with a transparent colour.
            control.DisposalMethod = (p >> 2) & 7;
            control.Transparent = p & 1;
            control.Delay = r.Word();
            control.TransparentIndex = r.Byte();
            if (r.Byte() != 0) Fail(7);
          } else if (label == 0xFE) {
            r.SubBlocks();
          } else if (label == 0x01) {
            // The fields and text are read past without being shown. A control read before them is
            // not used up and still applies to the next image.
            if (r.Byte() != 12) Fail(5);
            uint8_t fields[12];
            r.Bytes(fields, 12);
            r.SubBlocks();
          } else if (label == 0xFF) {
            const uint8_t n = r.Byte();
            if (n == 11) {
              uint8_t id[11];
              r.Bytes(id, 11);
              const std::vector<uint8_t> sub = r.SubBlocks();
              // The first sub-block of three bytes: 1, then the loop count.
              if (std::memcmp(id, "NETSCAPE", 8) == 0 && sub.size() >= 3) LoopCount = sub[1] | (sub[2] << 8);
            } else {
              std::vector<uint8_t> skip(n);
              r.Bytes(skip.data(), n);
              r.SubBlocks();
            }
          } else {
            char text[40];
            std::snprintf(text, sizeof text, "unknown extension: %04X", label);
            Fail(6, text);
          }
          break;
        }
        default: Fail(4);
      }
    }
  } catch (const EGifError& e) {
    // Frames read so far count; the size limit fails the whole picture.
    if (Images.empty() || e.Code == 25) throw;
  }
  // Reached with no frame when a record was added but failed before getting pixels. The first
  // error was swallowed above, so the caller sees code 18 instead.
  if (Count() == 0) Fail(18);
}

int TGif::Count() const {
  return int(std::count_if(Images.begin(), Images.end(), [](const auto& i) { return i.Decoded; }));
}

const TGifImageRecord& TGif::Frame(int index) const {
  // The index counts decoded records only, as Count does, and a negative one never matches. Each
  // call walks the list from its start.
  for (const auto& image : Images)
    if (image.Decoded && index-- == 0) return image;
  Fail(15);
}

int TGif::Delay(int index) const { return Frame(index).Delay > 0 ? Frame(index).Delay : 1; }
// The mask folds the values 4 to 7 onto 0 to 3, so 6 acts as 2.
int TGif::Disposal(int index) const { return Frame(index).HasControl ? Frame(index).DisposalMethod & 3 : 0; }
int TGif::TransparentIndex(int index) const {
  const auto& f = Frame(index);
  return f.HasControl && f.Transparent ? f.TransparentIndex : -1;
}
// Looks at every record, even one that got no pixels, so a failed last image can still bring in
// masks and the lower size limit.
bool TGif::AnyTransparent() const {
  return std::any_of(Images.begin(), Images.end(), [](const auto& i) { return i.HasControl && i.Transparent; });
}

uint64_t TGif::StripBytes(int screenWidth, int screenHeight, int frames) {
  // Each row is rounded up to a multiple of 4 bytes: 3 frames of width 10 need 90 bytes and take
  // 92. The 64-bit arithmetic keeps large sizes from wrapping below the limit.
  const uint64_t row = (uint64_t(screenWidth) * 3 * uint64_t(frames) + 3) & ~uint64_t{3};
  return row * uint64_t(screenHeight) + 54;
}

void TGif::CheckStripSize() const {
  const uint64_t limit = AnyTransparent() ? MaxMaskedStripBytes : MaxStripBytes;
  // The image being read is not marked Decoded yet, hence the extra one.
  if (StripBytes(ScreenWidth, ScreenHeight, std::max(Count(), 0) + 1) > limit) Fail(25);
}

void TGif::BuildFrames(std::vector<std::shared_ptr<TBitmap>>& bitmaps,
                       std::vector<std::shared_ptr<TBitmap>>& masks) const {
  const int frames = Count();
  const bool masked = AnyTransparent();
  // Checked again because a transparent record that failed before its own check in Load may since
  // have lowered the limit.
  if (StripBytes(ScreenWidth, ScreenHeight, frames) > (masked ? MaxMaskedStripBytes : MaxStripBytes)) Fail(25);
  bitmaps.clear();
  masks.clear();
  // The picture and mask live across the loop: each frame paints over what the earlier ones left.
  TBitmap picture(ScreenWidth, ScreenHeight, 0xFF000000u);
  TBitmap mask(masked ? ScreenWidth : 0, masked ? ScreenHeight : 0, MaskTransparent);
  mask.Monochrome = true;
  mask.PixelBits = 1;
  for (int i = 0; i < frames; ++i) {
    const TGifImageRecord& f = Frame(i);
    const std::vector<uint32_t>& table = ColorTables[f.Table];
    // Without a transparent colour the key is -1, which no byte index equals, so every pixel is
    // painted.
    const int key = TransparentIndex(i);
    // Only the pixels inside the logical screen are kept.
    const int x0 = std::max(0, f.Left), y0 = std::max(0, f.Top);
    const int x1 = std::min(ScreenWidth, f.Left + f.Width), y1 = std::min(ScreenHeight, f.Top + f.Height);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // Rows are StoredWidth apart, not Width. The bounds above keep x and y inside the stored
        // part, so the index stays within Pixels.
        const uint8_t index = f.Pixels[size_t(y - f.Top) * f.StoredWidth + (x - f.Left)];
        if (index == key) {
          if (i == 0) picture.SetPixel(x, y, 0xFF000000u);  // frame 0's transparent pixels stay clear
          continue;
        }
        picture.SetPixel(x, y, 0xFF000000u | table[index]);
        if (masked) mask.SetPixel(x, y, MaskOpaque);
      }
    // Stored before the disposal below is applied, since that concerns only the frames that
    // follow.
    bitmaps.push_back(std::make_shared<TBitmap>(picture));
    if (masked) masks.push_back(std::make_shared<TBitmap>(mask));
    const int disposal = Disposal(i);
    if (masked && (disposal == 2 || disposal == 3))
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) mask.SetPixel(x, y, MaskTransparent);
  }
}

// --- The animated picture ----------------------------------------------------------------

TGIFImage::TGIFImage(const TGIFImage& source)
    : TPicture(),
      IsAnimated(source.IsAnimated),
      PictureWidth(source.PictureWidth),
      PictureHeight(source.PictureHeight),
      FrameTotal(source.FrameTotal),
      PlayCount(source.PlayCount),
      HasTransparency(source.HasTransparency),
      Shown(source.Shown),
      Frames(source.Frames),
      SharesStrip(true) {
  // The members not listed above, among them the running state, PlaysDone and DrawRect, take their
  // defaults, so a copy of a running picture starts stopped. Its frames point to the same bitmaps
  // as the source's, so changing one's pixels would show in both.
  for (auto& f : Frames) f.IsCopy = true;
}

void TGIFImage::SetRunning(bool value) {
  // Repeating the current state must not restart the timing of the frame on show.
  if (value == IsRunning) return;
  IsRunning = value;
  if (value && FrameTotal > 1) {
    StepInterval = Frames[ShownFrame - 1].DelayMs;
    LastStepTick = GifClock()();
  }
}

void TGIFImage::ShowFrame(int n) {
  if (n == ShownFrame) return;
  // Out-of-range numbers wrap: with 5 frames, 6 shows frame 1 and 0 shows frame 5. The step timing
  // is left alone and nothing is invalidated.
  ShownFrame = n > FrameTotal ? 1 : n <= 0 ? FrameTotal : n;
}

void TGIFImage::Step(const std::function<void(const TRect&)>& invalidate) {
  if (!IsRunning || FrameTotal < 1) return;
  const long long now = GifClock()();
  if (now - LastStepTick < StepInterval) return;
  // Counted from now and not from when the step was due, so a late call moves on one frame: 350 ms
  // into a 100 ms frame, three steps are not made up for.
  LastStepTick = now;
  if (ShownFrame == FrameTotal) {
    // PlaysDone starts at 1 for the play in progress. With PlayCount 2, the first arrival at the
    // last frame raises it to 2 and wraps, and the second stops there, leaving the last frame on
    // show.
    if (PlayCount > 0 && PlaysDone >= PlayCount) {
      IsRunning = false;
      return;
    }
    ++PlaysDone;
  }
  // Wraps in numbers that start at 1: of 3 frames, 2 goes to 3 and 3 goes to 1.
  ShownFrame = ShownFrame % FrameTotal + 1;
  if (invalidate) invalidate(DrawRect);
  StepInterval = std::max(1, Frames[ShownFrame - 1].DelayMs);
}

const TBitmap* TGIFImage::CurrentBitmap() const {
  return ShownFrame >= 1 && ShownFrame <= int(Frames.size()) ? Frames[ShownFrame - 1].Bitmap.get() : nullptr;
}

const TBitmap* TGIFImage::CurrentMask() const {
  return ShownFrame >= 1 && ShownFrame <= int(Frames.size()) ? Frames[ShownFrame - 1].Mask.get() : nullptr;
}

void TGIFImage::Draw(TCanvas& canvas, int x, int y, int width, int height) {
  // Kept even when nothing is drawn, so that Step has the current place to invalidate.
  DrawRect = Rect(x, y, x + width, y + height);
  if (!Shown || Frames.empty()) return;
  const TBitmap* bitmap = CurrentBitmap();
  if (!bitmap) return;
  if (const TBitmap* mask = CurrentMask())
    StretchDrawMasked(canvas, *bitmap, *mask, x, y, width, height);
  else
    StretchDrawBitmap(canvas, *bitmap, x, y, width, height);
}

std::shared_ptr<TGIFImage> ReadGifData(const uint8_t* data, size_t size, bool& fewerThanTwoFrames) {
  fewerThanTwoFrames = true;
  try {
    TGif gif;
    gif.Load(data, size);
    auto image = std::make_shared<TGIFImage>();
    const int count = gif.Count();
    image->FrameTotal = count;
    image->IsAnimated = count > 1;
    fewerThanTwoFrames = count < 2;
    image->PictureWidth = gif.ScreenWidth;
    image->PictureHeight = gif.ScreenHeight;
    // The file's count is of repeats after the first play: 3 gives 4 plays, 0 stays 0 for endless,
    // and no loop block (-1) gives a single play.
    image->PlayCount = gif.LoopCount == -1 ? 1 : gif.LoopCount == 0 ? 0 : gif.LoopCount + 1;
    image->HasTransparency = gif.AnyTransparent();
    std::vector<std::shared_ptr<TBitmap>> bitmaps, masks;
    gif.BuildFrames(bitmaps, masks);
    for (int i = 0; i < count; ++i) {
      const TGifImageRecord& r = gif.Frame(i);
      TgfFrame f;
      f.Left = r.Left;
      f.Top = r.Top;
      f.Width = r.Width;
      f.Height = r.Height;
      f.DelayMs = std::max(MinDelayMs, gif.Delay(i) * 10);
      f.Disposal = static_cast<uint8_t>(gif.Disposal(i));
      // BuildFrames numbers its results through Frame as this loop does, so index i means the same
      // frame in both.
      f.Bitmap = bitmaps[i];
      if (!masks.empty()) f.Mask = masks[i];
      image->Frames.push_back(std::move(f));
    }
    return image;
  } catch (...) {
    // The flag may already be false if BuildFrames was what failed, so it is set again.
    fewerThanTwoFrames = true;
    return nullptr;
  }
}

std::shared_ptr<TGIFImage> ReadGifStream(TStream& stream, bool& fewerThanTwoFrames) {
  try {
    // Reads the whole stream from its start, wherever the caller had left the position.
    stream.SetPosition(0);
    const std::string bytes = stream.ReadRest();
    return ReadGifData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), fewerThanTwoFrames);
  } catch (...) {
    fewerThanTwoFrames = true;
    return nullptr;
  }
}

std::shared_ptr<TGIFImage> ReadGifFile(const std::string& fileName, bool& fewerThanTwoFrames) {
  fewerThanTwoFrames = true;
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes)) return nullptr;
  return ReadGifData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), fewerThanTwoFrames);
}
