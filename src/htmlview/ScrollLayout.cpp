/*
 * Works out by plain integer arithmetic how much room the scroll bars take from a view.
 * ChooseLayoutWidth tries layouts until the width and the vertical bar agree; its answer has the
 * two measures, height and widest content, that PlaceScrollBars turns into bars, panel size and
 * ranges. The clamps then need just the document and panel heights. Nothing is kept between calls.
 */
#include "ScrollLayout.h"

#include <algorithm>

namespace {
constexpr int FramedBorder = 2;  // a one-pixel frame on each side
constexpr int HorizontalPageMargin = 20;
}  // namespace

TLayoutResult ChooseLayoutWidth(const TViewGeometry& view, int sourceLength,
                                const std::function<TLayoutResult(int width)>& layoutAt) {
  const int border = view.BorderNone ? 0 : FramedBorder;
  const int w = view.Width - border;
  const int sbw = view.ScrollBarWidth;
  if (view.ScrollBars == TScrollStyle::ssNone || view.ScrollBars == TScrollStyle::ssHorizontal)
    return layoutAt(w);
  if (view.ShowVScroll || sourceLength >= LongSourceLength) return layoutAt(w - sbw);
  const bool horizontalToo = view.ScrollBars == TScrollStyle::ssBoth;
  // The second case is a horizontal bar that takes height away: in a 150 x 150 view with border 2
  // and bar 16, a height of 140 fits 148 but not 132, so it needs the bar once the content is
  // wider than 132.
  auto needsBar = [&](const TLayoutResult& r, int widthLimit) {
    return r.DocumentHeight > view.Height - border ||
           (horizontalToo && r.DocumentHeight >= view.Height - border - sbw && r.WidestContent > widthLimit);
  };
  TLayoutResult r = layoutAt(w);
  if (!needsBar(r, view.Width - sbw - border)) return r;
  r = layoutAt(w - sbw);
  // If the narrow layout no longer needs the bar, the full width is laid out again, so that the
  // last layout run is the one whose result is answered.
  if (needsBar(r, view.Width - border)) return r;
  return layoutAt(w);
}

TScrollPlacement PlaceScrollBars(const TViewGeometry& view, int documentHeight, int widestContent) {
  TScrollPlacement p;
  p.WidestContent = std::min(widestContent, MaxContentWidth);
  const int b = view.BorderNone ? 0 : 1;
  const int b2 = 2 * b;
  const int h = view.Height, w = view.Width, sbw = view.ScrollBarWidth, dh = documentHeight;
  const int sw = p.WidestContent;
  const bool vertical = view.ScrollBars == TScrollStyle::ssVertical || view.ScrollBars == TScrollStyle::ssBoth;
  p.Border = b;
  if (view.ScrollBars == TScrollStyle::ssNone || (!view.ShowVScroll && h - b2 >= dh && w - b2 >= sw)) {
    // Everything fits: no bar.
  } else if (view.ScrollBars == TScrollStyle::ssHorizontal) {
    p.HBar = w - b2 < sw;
  } else {
    const bool both = view.ScrollBars == TScrollStyle::ssBoth;
    // Each bar can force the other, so both tests also try the size less one bar: at 150 x 150
    // with a border, content 140 wide fits 148 but gets a horizontal bar once the vertical one
    // leaves 132.
    p.VNeeded = dh >= h - b2 || (both && dh >= h - b2 - sbw && sw > w - sbw - b2);
    p.HBar = both && (sw > w - b2 || ((p.VNeeded || view.ShowVScroll) && sw > w - sbw - b2));
    p.VBar = p.VNeeded || view.ShowVScroll;
  }
  const int pw = (p.VBar || (view.ShowVScroll && vertical)) ? w - sbw : w;
  p.PanelWidth = pw - b2;
  int vh;
  if (p.HBar) {
    p.PanelHeight = h - b2 - sbw;
    vh = h - sbw - b2;
  } else {
    p.PanelHeight = h - b2;
    vh = h - b2;
  }
  p.HVisible = p.HBar;
  p.HLargeChange = std::max(1, pw - HorizontalPageMargin);
  p.HBounds = Rect(b, h - sbw - b, b + pw - b, h - b);
  p.VBounds = Rect(w - sbw - b, b, w - b, b + vh);
  // A page step keeps one small step of overlap: a panel of 132 moves by 116.
  p.VLargeChange = p.PanelHeight - p.VSmallChange;
  if (view.ShowVScroll) {
    p.VVisible = vertical;
    p.VEnabled = p.VNeeded;
  } else {
    p.VVisible = p.VBar;
  }
  p.HMax = std::max({sw, pw - b2, 0});
  p.HPage = pw;
  p.VPage = p.PanelHeight + 1;
  p.VMax = dh;
  return p;
}

int ClampVerticalPosition(int y, int documentHeight, int panelHeight) {
  if (y < 0) y = 0;
  return std::min(y, documentHeight - panelHeight);
}

int ClampScrollPosition(int y, int documentHeight, int panelHeight) {
  // Taking the maximum last makes a document shorter than the panel answer 0, where
  // ClampVerticalPosition answers a negative value.
  return std::max(std::min(y, documentHeight - panelHeight), 0);
}
