#pragma once
// The viewer's arithmetic of scroll bars, without a window: at which width
// the document is laid out, where the paint panel and the two bars go, and
// how a vertical position is clamped. The Qt control applies the results.
#include <functional>

#include "Canvas.h"

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Sources this long are laid out once, at once for the narrower width.
inline constexpr int LongSourceLength = 10000;
// Widest horizontal extent the viewer scrolls through.
inline constexpr int MaxContentWidth = 6000;

struct TViewGeometry {
  int Width = 150, Height = 150;  // the control
  int ScrollBarWidth = 16;
  bool BorderNone = false;        // BorderStyle htNone
  TScrollStyle ScrollBars = TScrollStyle::ssBoth;
  bool ShowVScroll = false;       // htShowVScroll
};

struct TLayoutResult {
  int DocumentHeight = 0;
  int WidestContent = 0;
};

// Lays the document out through layoutAt (which answers the height and the
// widest content at a width): once, or up to three times to settle the
// vertical bar. Answers the last layout's result.
TLayoutResult ChooseLayoutWidth(const TViewGeometry& view, int sourceLength,
                                const std::function<TLayoutResult(int width)>& layoutAt);

struct TScrollPlacement {
  int Border = 0;          // paint panel at (Border, Border)
  bool VBar = false, VNeeded = false, HBar = false;
  int PanelWidth = 0, PanelHeight = 0;
  TRect HBounds, VBounds;  // left, top, right, bottom
  bool HVisible = false, VVisible = false, VEnabled = true;
  int HLargeChange = 1, HMax = 0, HPage = 0;
  int VLargeChange = 0, VSmallChange = 16, VPage = 0, VMax = 0;
  int WidestContent = 0;   // capped
};

TScrollPlacement PlaceScrollBars(const TViewGeometry& view, int documentHeight, int widestContent);

// SetVerticalPosition's clamp: negative is 0, then at most the maximum
// (documentHeight - panelHeight, which may be negative).
int ClampVerticalPosition(int y, int documentHeight, int panelHeight);
// ScrollToPosition's clamp: within 0 .. documentHeight - panelHeight.
int ClampScrollPosition(int y, int documentHeight, int panelHeight);

// Positions relative to a section: (section index + 1) * 65536 + the offset
// below its anchor, or the plain Y when no section lies above it.
inline constexpr int SectionPositionUnit = 65536;
