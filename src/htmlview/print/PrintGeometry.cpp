/*
 * Turns the printer's page measurements and the margins in centimetres into the rectangle a run
 * prints in, first in device pixels, then through MulDiv in logical units.
 */
#include "PrintGeometry.h"

#include <algorithm>
#include <cmath>

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

TMapping TPrintGeometry::Mapping(TPoint windowOrigin) const {
  TMapping m;
  m.WindowOrg = windowOrigin;
  m.WindowExt = {Scale, Scale};
  m.ViewportExt = {DpiX, DpiY};
  return m;
}

namespace {
// Truncates toward zero: 2 cm at 600 dpi is 472.44, so 472.
int CmToPixels(double cm, int dpi) { return static_cast<int>(std::trunc(cm / 2.54 * dpi)); }
}  // namespace

// Works from the run's starting geometry, so repeated calls with the total change do not add up.
// The bottom edge stays put, as Top and PrintH change by opposite amounts.
void TPrintGeometry::MoveTop(const TPrintGeometry& start, double deltaCm) {
  TopL = start.TopL + CmToPixels(deltaCm, Scale);
  Top = start.Top + CmToPixels(deltaCm, DpiY);
  PrintH = start.PrintH - CmToPixels(deltaCm, DpiY);
  HeightL = start.HeightL - CmToPixels(deltaCm, Scale);
}

TPrintGeometry ComputePrintGeometry(const TPageGeometry& page, const TPrintMargins& margins, double printScale,
                                    int screenPixelsPerInch) {
  TPrintGeometry g;
  g.DpiX = page.PixelsPerInchX;
  g.DpiY = page.PixelsPerInchY;
  // std::nearbyint rounds halves to even under the default rounding mode.
  g.Scale = RoundHalfEven(screenPixelsPerInch * printScale);
  g.PageWidth = page.PageWidth;
  g.PageHeight = page.PageHeight;
  g.OffX = page.OffsetX;
  g.OffY = page.OffsetY;
  g.RightGap = std::max(0, page.PhysicalWidth - page.PageWidth - page.OffsetX);
  g.BottomGap = std::max(0, page.PhysicalHeight - page.PageHeight - page.OffsetY);
  // A margin smaller than the unprintable edge comes out negative here: the rectangle then starts
  // outside the printable area.
  g.Left = CmToPixels(margins.Left, g.DpiX) - g.OffX;
  g.Right = CmToPixels(margins.Right, g.DpiX) - g.RightGap;
  g.Top = CmToPixels(margins.Top, g.DpiY) - g.OffY;
  g.Bottom = CmToPixels(margins.Bottom, g.DpiY) - g.BottomGap;
  g.PrintW = g.PageWidth - (g.Left + g.Right);
  g.PrintH = g.PageHeight - (g.Top + g.Bottom);
  g.LeftL = MulDiv(g.Left, g.Scale, g.DpiX);
  g.WidthL = MulDiv(g.PrintW, g.Scale, g.DpiX);
  g.TopL = MulDiv(g.Top, g.Scale, g.DpiY);
  g.HeightL = MulDiv(g.PrintH, g.Scale, g.DpiY);
  g.PageHL = MulDiv(g.PageHeight, g.Scale, g.DpiY);
  g.PageWL = MulDiv(g.PageWidth, g.Scale, g.DpiX);
  return g;
}

double ComputeWidthRatio(int widestContent, int widthL, int scale) {
  if (widthL <= 0) return 0.0;
  double ratio = static_cast<double>(widestContent) / widthL;
  // With 700 units of content on 643 at Scale 96, 1.0886 * 96 is 104.51; adding 0.5 and rounding
  // gives 105, so the ratio becomes 1.09375.
  if (ratio > 1.0 && scale > 0) ratio = RoundHalfEven(ratio * scale + 0.5) / static_cast<double>(scale);
  return ratio;
}
