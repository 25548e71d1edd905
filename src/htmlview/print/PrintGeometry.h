#pragma once
// The page geometry of one print run: where the margins put the printable
// rectangle on the device, and the logical units the document is laid out
// and painted in. One logical inch is the screen's pixels per inch times
// the print scale, so at scale 1 a printed page shows the document at the
// size the screen shows it.
//
// Device values are printer pixels measured from the printable area's
// top-left corner (the printer canvas's origin); logical values are what
// the document's sections see.
#include "Canvas.h"
#include "PictureDrawing.h"  // MulDiv
#include "Printer.h"

// The nearest integer, halves to the even one.
int RoundHalfEven(double v);

// Centimetres from each edge of the sheet.
struct TPrintMargins {
  double Left = 2.0, Right = 2.0, Top = 2.0, Bottom = 2.0;
};

struct TPrintGeometry {
  int DpiX = 0, DpiY = 0;
  int Scale = 0;  // logical units per inch
  int PageWidth = 0, PageHeight = 0;  // the printable area, device pixels
  int OffX = 0, OffY = 0, RightGap = 0, BottomGap = 0;  // unprintable edges, device pixels
  // Margins less the unprintable edges, and the printed rectangle's size:
  // device pixels.
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
  int PrintW = 0, PrintH = 0;
  // The same in logical units, and the printable area's size.
  int LeftL = 0, WidthL = 0, TopL = 0, HeightL = 0;
  int PageWL = 0, PageHL = 0;

  // Where a page's content goes, in logical units.
  TRect DrawRect() const { return {LeftL, TopL, LeftL + WidthL, TopL + HeightL}; }
  // The mapping that gives Scale logical units per inch on the device.
  TMapping Mapping(TPoint windowOrigin = {}) const;
  // Logical Y to device Y and back.
  int ToDeviceY(int y) const { return MulDiv(y, DpiY, Scale); }
  int ToDeviceX(int x) const { return MulDiv(x, DpiX, Scale); }
  // Applies a change of the top margin (centimetres) since the run began:
  // the page starts lower and is shorter by it.
  void MoveTop(const TPrintGeometry& start, double deltaCm);
};

TPrintGeometry ComputePrintGeometry(const TPageGeometry& page, const TPrintMargins& margins, double printScale,
                                    int screenPixelsPerInch);

// How much wider than the printed width the widest content is; above 1 it
// is raised to a whole number of logical units per inch over Scale, so
// multiplying the print scale by it makes the content fit.
double ComputeWidthRatio(int widestContent, int widthL, int scale);
