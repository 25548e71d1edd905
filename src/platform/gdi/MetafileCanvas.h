#pragma once
// A canvas that records what is drawn on it as an enhanced metafile.
// Drawing goes to the metafile given at construction; Close (or the
// destructor) completes it: the end record is written, the header gets its
// bounds, frame, sizes and counts, and the metafile takes the bytes. After
// Close the canvas records nothing more.
//
// Coordinates are pixels of the reference device (the screen at 96 pixels
// per inch unless another is given, such as a printer page). Text is
// measured with the metrics given, which must outlive the canvas; sizes
// given in points become character heights at the reference resolution.
// Runs of joined lines in one pen are written as one polyline.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Canvas.h"
#include "EmfFormat.h"

class TMetafile;

struct TReferenceDevice {
  int PixelsPerInchX = 96;
  int PixelsPerInchY = 96;
  // The device's surface; the default is 508 by 381 mm at 96 per inch, so
  // the millimetre sizes are whole numbers.
  int WidthPixels = 1920;
  int HeightPixels = 1440;
};

class TMetafileCanvas : public TCanvas {
public:
  // creator and description go to the header's description ("" for none).
  TMetafileCanvas(TMetafile& metafile, TFontMetrics& metrics, const std::string& creator = "",
                  const std::string& description = "", TReferenceDevice device = {});
  ~TMetafileCanvas() override;
  void Close();

  // The picture's frame in device pixels, when set before Close: it then
  // wins over the metafile's Width and Height (a printed page's frame is
  // its sheet, whose corner lies above and left of the canvas's origin).
  std::optional<TRect> FramePixels;

  int PixelsPerInch() const override { return Device.PixelsPerInchY; }
  void DrawLine(int x1, int y1, int x2, int y2) override;
  void Rectangle(int x1, int y1, int x2, int y2) override;
  using TCanvas::Rectangle;
  void FillRect(const TRect& r) override;
  void Ellipse(int x1, int y1, int x2, int y2) override;
  void Polygon(const std::vector<TPoint>& points) override;
  void Polyline(const std::vector<TPoint>& points) override;
  void SetPixel(int x, int y, TColor color) override;
  void TextOut(int x, int y, const std::string& text) override;
  void TextRect(const TRect& r, int x, int y, const std::string& text) override;
  TSize TextExtent(const std::string& text) override;
  int FontAscent() override;
  int FontDescent() override;
  void SetClipRect(const TRect& r) override;
  void ClearClipRect() override;
  void SetMapping(const TMapping& m) override;
  void StretchDrawPixels(const TRect& r, const std::vector<uint32_t>& argb, int width,
                         int height) override;

private:
  TMetafile& Target;
  TFontMetrics& Metrics;
  TReferenceDevice Device;
  std::string Creator, Description;
  bool Closed = false;
  emf::TWriter Out;  // the records after the header
  uint32_t RecordCount = 0;

  // Objects in the handle table and what the device has selected.
  std::vector<bool> HandleUsed{true};  // index 0 is reserved
  uint32_t PenHandle = 0, BrushHandle = 0, FontHandle = 0;  // 0: a stock object
  bool PenKnown = false, BrushKnown = false, FontKnown = false;
  bool NullPenSelected = false;
  TPen SelectedPen;
  TBrush SelectedBrush;
  TFont SelectedFont;
  uint32_t TextColorSet = 0, BkColorSet = 0xFFFFFF, BkModeSet = emf::OPAQUE;
  uint32_t TextAlignSet = 0, Rop2Set = emf::R2_COPYPEN;
  bool MapModeAnisotropic = false;

  // A run of joined lines not yet written.
  std::vector<TPoint> PendingLine;
  TPen PendingPen;

  bool HasBounds = false;
  TRect BoundsBox;  // inclusive, device pixels

  void FlushLines();
  size_t BeginRecord(uint32_t type);
  void EndRecord(size_t start);
  void Simple(uint32_t type, uint32_t value);
  uint32_t NewHandle();
  void DeleteHandle(uint32_t handle);
  void SelectPen(const TPen& pen);
  void SelectNullPen();
  void SelectBrush(const TBrush& brush);
  void SelectFont();
  void SetRop2(uint32_t rop);
  void SetTextColorAndBackground(bool opaque);
  void WriteText(int x, int y, const std::string& text, uint32_t options, const TRect& clip);
  void Shape(uint32_t type, int x1, int y1, int x2, int y2);  // rectangle or ellipse
  void WritePoly(uint32_t type16, uint32_t type32, const std::vector<TPoint>& points);
  void AddBounds(int x1, int y1, int x2, int y2, int grow);
  TFont Resolved() const;  // the font with its height in pixels
};
