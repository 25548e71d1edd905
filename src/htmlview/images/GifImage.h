#pragma once
// GIF pictures (GIF87a and GIF89a). TGif decodes a file's frames; the
// frames are composed one over the other into one bitmap per frame (with
// a mask per frame when any frame has a transparent colour), and
// TGIFImage shows them in turn on a clock.
//
// Composition: the first frame starts from black (transparent where the
// mask is white); each later frame starts from the frame before it and
// paints its own pixels over it, leaving its transparent pixels as they
// were; a frame of disposal 2 or 3 makes its rectangle transparent (in the
// mask only) for the frame after it. Without a transparent colour disposal
// has no effect.
//
// Every decoder error throws EGifError "TGif: <text>" (GifErrorText).
// Reading stops quietly at an error once a frame has been read, except
// that frames needing more than the size limit fail the whole load
// (code 25). ReadGifStream and ReadGifFile never throw: null on failure.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "Pictures.h"

class TStream;

class EGifError : public EQuillError {
public:
  EGifError(int code, const std::string& message) : EQuillError(message), Code(code) {}
  int Code;
};
const char* GifErrorText(int code);

// Milliseconds of a monotonic clock for the frame timing (tests install
// their own).
std::function<long long()>& GifClock();

struct TGifImageRecord {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  int Table = -1;  // the colour table in use
  int MinCodeSize = 0;
  // Graphic control: disposal 0..7, delay in hundredths, transparent index.
  bool HasControl = false, Transparent = false;
  int DisposalMethod = 0, Delay = 0, TransparentIndex = 0;
  // The colour indexes of the part inside the logical screen, StoredWidth
  // x StoredHeight of them; Decoded when the record got its pixels.
  std::vector<uint8_t> Pixels;
  int StoredWidth = 0, StoredHeight = 0;
  bool Decoded = false;
};

class TGif {
public:
  // Throws EGifError.
  void Load(const uint8_t* data, size_t size);
  int ScreenWidth = 0, ScreenHeight = 0;
  int LoopCount = -1;  // from a NETSCAPE block
  std::vector<TGifImageRecord> Images;
  // 0xRRGGBB entries, 256 each; entries a table does not have are black.
  std::vector<std::vector<uint32_t>> ColorTables;

  // Frames are the records that have pixels.
  int Count() const;
  const TGifImageRecord& Frame(int index) const;  // code 15 outside
  int Delay(int index) const;                     // the control's delay when above 0, else 1
  int Disposal(int index) const;                  // 0..3
  int TransparentIndex(int index) const;          // -1 without
  bool AnyTransparent() const;
  // The bytes the frames would take as one strip of 24-bit pixels, as the
  // size limit counts them.
  static uint64_t StripBytes(int screenWidth, int screenHeight, int frames);
  // The composed frames, and their masks when any frame is transparent.
  // Throws code 25 when the strip would pass the limit.
  void BuildFrames(std::vector<std::shared_ptr<TBitmap>>& bitmaps, std::vector<std::shared_ptr<TBitmap>>& masks) const;

private:
  void CheckStripSize() const;
};

struct TgfFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int DelayMs = 0;
  uint8_t Disposal = 0;
  bool IsCopy = false;
  std::shared_ptr<TBitmap> Bitmap, Mask;  // the composed frame
};

class TGIFImage : public TPicture {
public:
  TGIFImage() = default;
  // A per-object copy: shares the frames, starts at frame 1.
  explicit TGIFImage(const TGIFImage& source);
  int Width() const override { return PictureWidth; }
  int Height() const override { return PictureHeight; }

  bool IsAnimated = false;
  int ShownFrame = 1;
  int PictureWidth = 0, PictureHeight = 0;
  int FrameTotal = 0;
  int PlayCount = 0;  // 0 plays for ever
  bool HasTransparency = false;
  bool Shown = true;
  TRect DrawRect{};
  std::vector<TgfFrame> Frames;  // ShownFrame indexes from 1
  int PlaysDone = 1;
  long long LastStepTick = 0;
  int StepInterval = 0;
  bool DrawnFlag = false;
  bool SharesStrip = false;

  bool Running() const { return IsRunning; }
  void SetRunning(bool value);
  void ShowFrame(int n);
  // Advances a frame when its time has come; invalidate gets the drawn
  // rectangle when the frame changed.
  void Step(const std::function<void(const TRect&)>& invalidate);
  // The frame on show and its mask (null without transparency).
  const TBitmap* CurrentBitmap() const;
  const TBitmap* CurrentMask() const;
  const TBitmap* FirstFrameBitmap() const { return Frames.empty() ? nullptr : Frames.front().Bitmap.get(); }
  const TBitmap* FirstFrameMask() const { return Frames.empty() ? nullptr : Frames.front().Mask.get(); }
  // Draws the frame on show stretched to the rectangle (kept in DrawRect).
  void Draw(TCanvas& canvas, int x, int y, int width, int height);

private:
  bool IsRunning = false;
};

// fewerThanTwoFrames: the picture has at most one frame (true on failure).
std::shared_ptr<TGIFImage> ReadGifStream(TStream& stream, bool& fewerThanTwoFrames);
std::shared_ptr<TGIFImage> ReadGifData(const uint8_t* data, size_t size, bool& fewerThanTwoFrames);
std::shared_ptr<TGIFImage> ReadGifFile(const std::string& fileName, bool& fewerThanTwoFrames);
