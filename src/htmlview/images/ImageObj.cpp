/*
 * Turns an image tag into an object that loads, measures, draws and hit-tests its picture within a
 * line of text. The constructor and ApplyStyle() collect wishes for size, spaces and alignment;
 * CalcSize() then fetches the picture on first use and fixes the box, and Draw() places that box
 * and paints it. Hit tests rely on the position Draw() stored, so they mean something only after a
 * paint. Print copies share the picture of their original but neither animate nor release it.
 * Sizes of -1 mean "not given", and stock bitmaps stand in for pictures that are pending, failed
 * or switched off.
 */
#include "ImageObj.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "Attributes.h"
#include "FontRuns.h"
#include "GifImage.h"
#include "GpImaging.h"
#include "MetafilePlayer.h"
#include "ScreenInfo.h"
#include "ImageCache.h"
#include "PictureDrawing.h"
#include "SectionList.h"
#include "StyleProperties.h"
#include "TextUtils.h"
#include "ViewerHelpers.h"

namespace {
constexpr int MaxSpace = 40;        // HSPACE and VSPACE beyond this are cut
constexpr int MaxBorder = 10;
constexpr int FloatSpace = 3;       // a floating picture's spaces without HSPACE
constexpr int MinAltBox = 24;       // a missing picture's box is at least this
constexpr int AltTextIndent = 26;   // room for the icon beside the text
constexpr int IconInset = 4;        // the error or placeholder icon inside its box
constexpr int AltTextLeft = 24;
constexpr int StyleBase = 200;      // percentages of the style are computed against this

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// A WIDTH or HEIGHT value: pixels, or percent when it has "%" and lies in
// 0..100 (other percentages are ignored).
void ReadSize(const TAttribute& a, int& wanted, bool& percent) {
  if (a.Value.find('%') != std::string::npos) {
    if (a.Number >= 0 && a.Number <= 100) {
      wanted = a.Number;
      percent = true;
    }
  } else {
    wanted = a.Number;
  }
}

TFont AltFont() {
  TFont f;
  f.Name = "Arial";
  f.Size = 8;
  f.Style = 0;
  return f;
}

// HSPACE and VSPACE: the distance either way, at most MaxSpace (the most
// negative number has no absolute value of its own).
int SpaceOf(int number) { return static_cast<int>(std::min<long long>(MaxSpace, std::llabs(number))); }

// A style value that was set (not empty, not the box properties' "none").
bool Given(const TPropValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return false;
  if (const auto* i = std::get_if<int32_t>(&v)) return *i != IntNull;
  return true;
}

bool IsPercentText(const TPropValue& v) {
  const auto* t = std::get_if<std::string>(&v);
  return t && t->find('%') != std::string::npos;
}
}  // namespace

// --- The base ---------------------------------------------------------------------------

TFloatingObj::TFloatingObj(const TFloatingObj& source)
    : TIDObject(),
      TextPos(source.TextPos),
      BoxHeight(source.BoxHeight),
      BoxWidth(source.BoxWidth),
      FloatAlign(source.FloatAlign),
      HSpaceGiven(source.HSpaceGiven),
      SpaceLeft(source.SpaceLeft),
      SpaceRight(source.SpaceRight),
      SpaceTop(source.SpaceTop),
      SpaceBottom(source.SpaceBottom),
      AltText(source.AltText),
      AltTextW(source.AltTextW),
      Borderless(source.Borderless),
      BorderWidth(source.BorderWidth) {}

// Returns the top of the box for a line between y1 and y2. For oaMiddle the text's middle is y2 +
// descent - half the character height: with y2 = 100, descent 4 and height 16 that is 96, so a box
// 20 high without spaces starts at 86. An alignment not listed keeps the earlier PlacedTop.
int TFloatingObj::AlignedTop(int y1, int y2, const TFontObj* font) const {
  switch (FloatAlign) {
    case oaTop:
    case oaLeft:
    case oaRight: return y1 + SpaceTop;
    case oaBaseline:
    case oaBottom: return y2 - BoxHeight - SpaceBottom;
    case oaMiddle:
      return y2 + (font ? font->FontDescent() - font->CharHeight() / 2 : 0) - (BoxHeight + SpaceBottom - SpaceTop) / 2;
    default: return PlacedTop;
  }
}

// Trailing line breaks go first, so they add no empty lines to the box of a missing picture.
// AltText keeps the bytes as given, and AltTextW holds them decoded by codePage.
void TFloatingObj::ReadAltText(const std::string& value, int codePage) {
  std::string alt = value;
  while (!alt.empty() && (alt.back() == '\r' || alt.back() == '\n')) alt.pop_back();
  AltText = alt;
  AltTextW = MultiToWide(codePage, alt);
}

// Values not listed, "BOTTOM" among them, leave FloatAlign alone; the constructor has to set its
// default before it reads the attributes.
void TFloatingObj::ReadAlign(const std::string& value) {
  const std::string v = UpperCase(value);
  if (v == "TOP") FloatAlign = oaTop;
  else if (v == "MIDDLE" || v == "ABSMIDDLE") FloatAlign = oaMiddle;
  else if (v == "LEFT") FloatAlign = oaLeft;
  else if (v == "RIGHT") FloatAlign = oaRight;
}

// --- Construction ---------------------------------------------------------------------------

TImageObj::TImageObj(TSectionList* document, TAttributeList& attributes, int position) : Document(document) {
  TextPos = position;
  FloatAlign = oaBottom;
  for (int i = 0; i < attributes.Count(); ++i) {
    const TAttribute& a = attributes[i];
    switch (a.Symbol) {
      case sym::Name:
        if (document && document->NameTable) document->NameTable->AddObject(UpperCase(Trimmed(a.Value)), this);
        break;
      case sym::Src: Source = Trimmed(a.Value); break;
      case sym::Alt: ReadAltText(a.Value, a.CodePage); break;
      case sym::Align: ReadAlign(a.Value); break;
      case sym::Border:
        // An explicit border of 0 does more than set the width: Borderless also stops CalcSize()
        // from giving a linked picture its border of 1.
        Borderless = a.Number == 0;
        BorderWidth = std::clamp(a.Number, 0, MaxBorder);
        break;
      case sym::Width: ReadSize(a, WantedWidth, WidthInPercent); break;
      case sym::Height: ReadSize(a, WantedHeight, HeightInPercent); break;
      case sym::Transp: Transparent = itLowerLeft; break;
      case sym::IsMap: IsMap = true; break;
      case sym::UseMap: {
        UseMap = true;
        std::string m = UpperCase(Trimmed(a.Value));
        // "#plan" becomes "PLAN", the form PointInImage() compares with; a lone "#" is kept.
        if (m.size() > 1 && m[0] == '#') m.erase(0, 1);
        MapName = m;
        break;
      }
      case sym::HSpace:
        SpaceLeft = SpaceRight = SpaceOf(a.Number);
        HSpaceGiven = true;
        break;
      case sym::VSpace: SpaceTop = SpaceBottom = SpaceOf(a.Number); break;
      case sym::Active: HoverImage = true; break;
      default: break;
    }
  }
  // A title replaces the text drawn in the box; the wide form keeps ALT.
  Title = attributes.GetTitle();
  if (!Title.empty()) AltText = Title;
  if (const std::string id = attributes.GetID(); !id.empty() && document && document->NameTable)
    document->NameTable->AddObject(id, this);
  // Has to wait until all attributes are read: ALIGN may come after HSPACE or be absent, and
  // Floats() depends on it.
  if (!HSpaceGiven) SpaceLeft = SpaceRight = Floats() ? FloatSpace : 0;
}

TImageObj::TImageObj(TSectionList* document, const std::string& source) : Document(document) {
  FloatAlign = oaBottom;
  Borderless = true;
  Source = Trimmed(source);
}

TImageObj::TImageObj(TSectionList* document, const TImageObj& source)
    : TFloatingObj(source), Document(document), IsPrintCopy(true) {
  // Image and Mask are shared with the source, not decoded again. OrigImage stays empty, since
  // this copy holds no user count in the cache.
  SizeKnown = source.SizeKnown;
  ImageHeight = source.ImageHeight;
  ImageWidth = source.ImageWidth;
  WantedWidth = source.WantedWidth;
  WantedHeight = source.WantedHeight;
  WidthInPercent = source.WidthInPercent;
  HeightInPercent = source.HeightInPercent;
  Image = source.Image;
  Mask = source.Mask;
  IsMap = source.IsMap;
  Transparent = source.Transparent;
  Source = source.Source;
  AltBoxHeight = source.AltBoxHeight;
  AltBoxWidth = source.AltBoxWidth;
}

TImageObj::~TImageObj() {
  // Print copies leave before any clean-up: the animation entry and the cache's user count belong
  // to the original object.
  if (IsPrintCopy || (Document && Document->PrintCopy)) return;
  // Animations holds plain pointers, so the entry must go before the GIF can be destroyed with
  // this object.
  if (auto* gif = dynamic_cast<TGIFImage*>(OrigImage.get()); gif && Document) std::erase(Document->Animations, gif);
  // OrigImage is set only for a picture that really loaded, so an error or placeholder picture
  // releases nothing. The key comes from Source as FetchImage() left it, after expansion.
  if (!Source.empty() && OrigImage && Document && Document->PictureCache)
    Document->PictureCache->ReleasePicture(PictureKey(Source));
}

std::unique_ptr<TFloatingObj> TImageObj::CreateCopy(TSectionList* document) const {
  return std::make_unique<TImageObj>(document, *this);
}

// --- Style ----------------------------------------------------------------------------------

void TFloatingObj::ApplyStyle(TProperties& properties) {
  auto applyAlign = [&] {
    TAlignValue a;
    // The casts work only while the two enumerations give the same numbers to the same alignments.
    // Float is read second, so left or right wins over a vertical alignment.
    if (properties.GetVertAlign(a)) FloatAlign = static_cast<TObjectAlign>(a);
    if (properties.GetFloat(a) && (a == aLeft || a == aRight)) {
      FloatAlign = static_cast<TObjectAlign>(a);
      if (SpaceRight == 0) SpaceLeft = SpaceRight = FloatSpace;
    }
  };
  applyAlign();
  if (AltText.empty()) AltText = properties.PropTitle;

  TBoxValues values{};
  // Values are computed for every property, but only those the style really sets are taken over
  // below; the others keep what the attributes gave.
  properties.GetObjectBoxValues(StyleBase, properties.EmSize, properties.ExSize, values);
  if (Given(properties.Props[piMarginLeft])) SpaceLeft = values[piMarginLeft];
  if (Given(properties.Props[piMarginRight])) SpaceRight = values[piMarginRight];
  if (Given(properties.Props[piMarginTop])) SpaceTop = values[piMarginTop];
  if (Given(properties.Props[piMarginBottom])) SpaceBottom = values[piMarginBottom];
  const bool hasBorderStyle = properties.HasBorderStyle();
  // A border from the style lies outside the picture's box, so its widths are added to the spaces
  // around it, after the margins have been set.
  if (hasBorderStyle && properties.GetBorderStyle() != bssNone) {
    SpaceLeft += values[piBorderLeftWidth];
    SpaceRight += values[piBorderRightWidth];
    SpaceTop += values[piBorderTopWidth];
    SpaceBottom += values[piBorderBottomWidth];
  }
  auto applySize = [&](int index, int& wanted, bool& percent) {
    const int v = values[index];
    if (!Given(properties.Props[index])) return;
    if (v == Auto) {
      wanted = -1;
    } else if (IsPercentText(properties.Props[index])) {
      percent = true;
      // Turns the computed value back into the percentage: with StyleBase 200, a width of 30%
      // arrives as 60, and 60 * 100 / 200 gives 30. CalcSize() applies it to the real width later.
      wanted = MulDiv(v, 100, StyleBase);
    } else if (v != IntNull) {
      wanted = v;
      percent = false;
    }
  };
  applySize(piWidth, WantedWidth, WidthInPercent);
  applySize(piHeight, WantedHeight, HeightInPercent);
  applyAlign();
  if (hasBorderStyle) {
    // A border style, even "none", replaces the BORDER attribute and also the border a link would
    // bring in CalcSize().
    Borderless = true;
    BorderWidth = 0;
  }
}

// --- Size -----------------------------------------------------------------------------------

bool TImageObj::Missing() const {
  // Compares pointers, not contents, so the two stock functions must return the same shared object
  // at each call. An object without any Image is not missing in this sense.
  return Image && (Image == std::static_pointer_cast<TPicture>(ErrorBitmap()) ||
                   Image == std::static_pointer_cast<TPicture>(PlaceholderBitmap()));
}

void TImageObj::FetchImage() {
  if (!Document) return;
  // ExpandImageSource serves only when the document has neither of the two picture callbacks; with
  // one of them, NameExpander does the work. Source is overwritten, and the keys used from here on
  // come from the new text.
  if (!Document->GetBitmap && !Document->GetImage) {
    if (Document->ExpandImageSource) Source = Document->ExpandImageSource(Source);
  } else if (Document->NameExpander) {
    Source = Document->NameExpander(Source);
  }
  const std::string key = PictureKey(Source);
  // If another object already waits for this key, no second request is made: this one only becomes
  // pending and adds its own entry below.
  auto waiting = std::find_if(Document->PendingSources.begin(), Document->PendingSources.end(),
                              [&](const auto& p) { return p.first == key; });
  std::shared_ptr<TPicture> picture;
  bool fromCache = false;
  if (waiting != Document->PendingSources.end()) {
    Pending = true;
  } else {
    picture = FetchPicture(*Document, Source, Transparent, Pending, fromCache, Mask);
  }
  if (auto gif = std::dynamic_pointer_cast<TGIFImage>(picture)) {
    // Every object animates on its own: a cached picture is copied.
    if (fromCache) gif = std::make_shared<TGIFImage>(*gif);
    // Image is what gets drawn and may be a stock bitmap; OrigImage marks a loaded picture and is
    // what the destructor looks at.
    Image = OrigImage = gif;
    // A still one never steps: it keeps the animation timer off.
    if (!HoverImage && gif->IsAnimated) {
      // Hover pictures are left out, because Hover() starts and registers them when the pointer
      // arrives. The list gets a plain pointer, so this object must take it out again.
      Document->Animations.push_back(gif.get());
      gif->SetRunning(true);
    }
  } else if (picture) {
    Image = OrigImage = picture;
  } else if (Pending) {
    Image = PlaceholderBitmap();
    Document->PendingSources.emplace_back(key, this);
  } else {
    Image = ErrorBitmap();
    Mask = ErrorMaskBitmap();
    Transparent = itLowerLeft;
  }
}

void TImageObj::CalcSize(TSectionList* document, TCanvas& canvas, TFontObj* font, int availableWidth,
                         int availableHeight) {
  if (document) Document = document;
  const bool picturesOn = Document && Document->PicturesOn;
  // Loading is put off until the first measuring with pictures switched on. Image is set by every
  // outcome of FetchImage(), so later calls do not load again.
  if (picturesOn && !Image && !Source.empty()) FetchImage();
  if (picturesOn && !Image) {
    // No source at all: nothing to load, so the load fails.
    Image = ErrorBitmap();
    Mask = ErrorMaskBitmap();
    Transparent = itLowerLeft;
  }
  const TPicture& used = picturesOn ? *Image : *PlaceholderBitmap();
  int w0 = 0, h0 = 0;
  try {
    w0 = ImageWidthOf(used);
    h0 = ImageHeightOf(used);
  } catch (...) {
  }
  const bool missing = !picturesOn || Missing();
  const int border2 = 2 * BorderWidth;

  // A percentage is worked out at each call, because the available space may have changed; a fixed
  // size is kept once SizeKnown is set.
  if (!SizeKnown || WidthInPercent || HeightInPercent) {
    if (WidthInPercent) {
      // The border is taken off first because it is added to the box at the end. With 406
      // available, a border of 3 and 50%, the width is (406 - 6) * 50 / 100 = 200; a 300x150
      // picture then gets the height 200 * 150 / 300 = 100.
      ImageWidth = MulDiv(availableWidth - border2, WantedWidth, 100);
      if (HeightInPercent)
        ImageHeight = MulDiv(availableHeight - border2, WantedHeight, 100);
      else if (WantedHeight >= 0)
        ImageHeight = WantedHeight;
      else
        ImageHeight = MulDiv(ImageWidth, h0, w0);
    } else if (HeightInPercent) {
      ImageHeight = MulDiv(availableHeight - border2, WantedHeight, 100);
      ImageWidth = WantedWidth >= 0 ? WantedWidth : MulDiv(ImageHeight, w0, h0);
    } else if (WantedWidth >= 0 && WantedHeight >= 0) {
      ImageWidth = WantedWidth;
      ImageHeight = WantedHeight;
      SizeKnown = true;
    } else {
      if (WantedHeight >= 0) {
        ImageHeight = WantedHeight;
        ImageWidth = MulDiv(WantedHeight, w0, h0);
      } else if (WantedWidth >= 0) {
        ImageWidth = WantedWidth;
        ImageHeight = MulDiv(WantedWidth, h0, w0);
      } else {
        ImageWidth = w0;
        ImageHeight = h0;
      }
      // While a stock bitmap stands in, the size stays open, so that a picture arriving later is
      // measured by its own proportions.
      SizeKnown = !missing;
    }
  }

  if (missing) {
    // One given dimension is enough to skip measuring the text: the box then takes the image size
    // worked out above, which may be smaller than MinAltBox.
    if (WantedWidth >= 0 || WantedHeight >= 0) {
      AltBoxWidth = ImageWidth;
      AltBoxHeight = ImageHeight;
    } else if (!AltTextW.empty() || !AltText.empty()) {
      // The text's extent in the alternative font, line by line.
      canvas.SaveState();
      canvas.Font = AltFont();
      const std::string text = AltTextW.empty() ? AltText : WideToUtf8(AltTextW);
      int width = 0, height = 0;
      size_t start = 0;
      while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty line is measured as a space to get its height, but adds nothing to the width.
        const TSize e = canvas.TextExtent(line.empty() ? std::string(" ") : line);
        width = std::max(width, line.empty() ? 0 : e.cx);
        height += e.cy;
        if (end == std::string::npos) break;
        // Steps over "\r\n" as one break: in "ab\r\ncd" the break is found at 2 and the next line
        // starts at 4.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        if (start >= text.size()) break;  // a final line break adds no line
      }
      canvas.RestoreState();
      AltBoxWidth = width + AltTextIndent;
      AltBoxHeight = std::max(MinAltBox, height);
    } else {
      AltBoxWidth = std::max(MinAltBox, ImageWidth);
      AltBoxHeight = std::max(MinAltBox, ImageHeight);
    }
    BoxWidth = AltBoxWidth;
    BoxHeight = AltBoxHeight;
  } else {
    BoxWidth = ImageWidth;
    BoxHeight = ImageHeight;
  }

  // The border of a link must be settled before the box grows. Box sizes were set afresh above, so
  // repeated calls do not add the border twice.
  if (!Borderless && font && !font->Target().Url.empty()) BorderWidth = std::max(BorderWidth, 1);
  if (BorderWidth > 0) {
    BoxWidth += 2 * BorderWidth;
    BoxHeight += 2 * BorderWidth;
  }
}

// --- Drawing ----------------------------------------------------------------------------------

void TImageObj::Draw(TCanvas& canvas, int x, int y1, int y2, TFontObj* font) {
  // Paired with the RestoreState() after the catch, which runs whether or not drawing threw, so
  // the caller's pen, brush and font come back.
  canvas.SaveState();
  try {
    const int yOff = Document ? Document->YOff : 0;
    const bool notShown = !Document || !Document->PicturesOn || !Image || Missing();
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font = AltFont();
    // The line's text may have left baseline alignment in force.
    canvas.TextAlign = TA_LEFT | TA_TOP;
    canvas.BkMode = TBkMode::bmTransparent;

    // PlacedTop and PlacedLeft are document coordinates, which the hit tests use as well. YOff is
    // subtracted only for painting, so scrolling does not change the stored place.
    PlacedTop = AlignedTop(y1, y2, font);
    PlacedLeft = x;
    const int left = PlacedLeft + BorderWidth;
    const int top = PlacedTop + BorderWidth - yOff;

    // A box under MinAltBox in either direction has no room for the icon; it shows just the text,
    // if there is one, and the frame.
    const bool drawPicture = !notShown || (AltBoxWidth >= MinAltBox && AltBoxHeight >= MinAltBox);
    if (drawPicture) {
      const std::shared_ptr<TPicture> picture =
          (Document && Document->PicturesOn && Image) ? Image : std::static_pointer_cast<TPicture>(PlaceholderBitmap());
      const int inset = notShown ? IconInset : 0;
      DrawPicture(canvas, left + inset, top + inset, picture, Document && Document->PicturesOn ? Mask : nullptr);
    }
    const TColor textColor = font ? font->RunFont().Color : clBlack;
    if (notShown) {
      canvas.Font.Color = textColor;
      if (!AltTextW.empty() || !AltText.empty()) {
        const WideString text = AltTextW.empty() ? Utf8ToWide(AltText) : AltTextW;
        DrawWrappedText(canvas, left + AltTextLeft, top, left + AltBoxWidth, top + AltBoxHeight, text);
      }
      if (BorderWidth == 0 && Document)
        DrawBevel(*Document, canvas, left, top, left + AltBoxWidth, top + AltBoxHeight, false, 1);
    }
    if (BorderWidth > 0) {
      canvas.Pen.Color = font ? font->RunFont().Color : clBlack;
      canvas.Pen.Width = BorderWidth;
      canvas.Brush.Style = TBrushStyle::bsClear;
      // An inside frame: the pen's middle runs half a pen inside the box.
      const int half = BorderWidth / 2;
      const int l = PlacedLeft + half, t = PlacedTop - yOff + half;
      // The two halves share an odd width: with PlacedLeft 10, BoxWidth 56 and BorderWidth 3, half
      // is 1, so the rectangle runs from 11 to 10 + 56 - 2 + 1 = 65.
      canvas.Rectangle(l, t, PlacedLeft + BoxWidth - (BorderWidth - half) + 1,
                       PlacedTop - yOff + BoxHeight - (BorderWidth - half) + 1);
    }
    const bool focused = font && font->Focused;
    // The focus frame lies 2 pixels outside the box and is left out on print copies.
    if (focused && !(Document && Document->PrintCopy)) {
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.Brush.Color = clBlack;
      canvas.FrameRect(Rect(PlacedLeft - 2, PlacedTop - yOff - 2, PlacedLeft + BoxWidth + 2,
                            PlacedTop - yOff + BoxHeight + 2));
    }
  } catch (...) {
    // Drawing a picture never stops a paint.
  }
  canvas.RestoreState();
}

void TImageObj::DrawPicture(TCanvas& canvas, int x, int y, const std::shared_ptr<TPicture>& image,
                            const std::shared_ptr<TBitmap>& mask) {
  try {
    if (!image) return;
    const bool isError = image == std::static_pointer_cast<TPicture>(ErrorBitmap());
    const bool isStock = isError || image == std::static_pointer_cast<TPicture>(PlaceholderBitmap());
    // Stock icons keep their natural size; only real pictures are stretched to the size from
    // CalcSize().
    const int w = isStock ? image->Width() : ImageWidth;
    const int h = isStock ? image->Height() : ImageHeight;
    auto* bitmap = dynamic_cast<TBitmap*>(image.get());
    auto* meta = dynamic_cast<ThtMetaFile*>(image.get());
    auto* gif = dynamic_cast<TGIFImage*>(image.get());
    // Tested first, because these pictures carry their own alpha and need neither the mask nor the
    // bitmap roads below. On paper, backgrounds and direct prints are drawn over what is there,
    // others are flattened on white.
    if (auto* gp = dynamic_cast<TGpImage*>(image.get())) {
      if (!Document || !Document->Printing)
        StretchDrawGpImage(canvas, *gp, x, y, w, h);
      else if (Document->PrintBackgrounds || PrintDirect)
        PrintGpImageScaled(canvas, *gp, x, y, w, h);
      else
        DrawGpImageOnWhite(canvas, *gp, x, y, w, h);
      return;
    }
    // The error icon uses its mask whatever Transparent says; other pictures need both a
    // transparency kind and a mask.
    bool masked = (Transparent != itNone || isError) && mask;
    if (gif && !(Document && Document->PrintCopy)) {
      gif->DrawnFlag = true;
      gif->Shown = true;
      gif->Draw(canvas, x, y, w, h);
      return;
    }
    std::shared_ptr<TBitmap> frameMask;
    if (gif) {
      // Paper gets the first frame.
      bitmap = const_cast<TBitmap*>(gif->FirstFrameBitmap());
      masked = gif->FirstFrameMask() != nullptr;
      // Copied into a shared pointer so that useMask can refer to either kind of mask. The GIF's
      // own frame mask replaces the one passed in.
      if (masked) frameMask = std::make_shared<TBitmap>(*gif->FirstFrameMask());
    }
    const std::shared_ptr<TBitmap>& useMask = gif ? frameMask : mask;
    if (Document && Document->PrintCopy) {
      if (bitmap && masked)
        PrintMaskedBitmap(canvas, x, y, w, h, bitmap, useMask.get(), 0, bitmap->Height());
      else if (bitmap)
        PrintBitmapDib(canvas, x, y, w, h, bitmap);
      else if (meta)
        PlayMetafile(canvas, meta->Metafile, Rect(x, y, x + w, y + h));
      return;
    }
    // A GIF has returned by now on either road, so masked here was computed from mask itself, and
    // the dereference has a bitmap behind it.
    if (bitmap && masked)
      StretchDrawMasked(canvas, *bitmap, *mask, x, y, w, h);
    else if (bitmap)
      StretchDrawBitmap(canvas, *bitmap, x, y, w, h);
    else if (meta)
      PlayMetafile(canvas, meta->Metafile, Rect(x, y, x + w, y + h));
  } catch (...) {
  }
}

void TImageObj::Hover(uint8_t state) {
  auto* gif = dynamic_cast<TGIFImage*>(Image.get());
  // An unchanged state returns early, so moving the pointer within the picture neither restarts
  // the GIF nor repaints.
  if (!HoverImage || !gif || state == HoverState) return;
  if (state == 1 || state == 2) {
    // Two or three frames are treated as button pictures: with three, state 2 shows frame 3 and
    // state 1 frame 2; with two, both show frame 2. Other animated GIFs run while the state lasts.
    if (gif->FrameTotal == 2) {
      gif->ShowFrame(2);
    } else if (gif->FrameTotal == 3) {
      gif->ShowFrame(state == 2 ? 3 : 2);
    } else if (gif->IsAnimated) {
      gif->SetRunning(true);
      // Looked up first so that going from state 1 to state 2 does not enter the same GIF twice.
      if (Document && std::find(Document->Animations.begin(), Document->Animations.end(), gif) ==
                          Document->Animations.end())
        Document->Animations.push_back(gif);
    }
  } else {
    gif->SetRunning(false);
    if (gif->FrameTotal <= 3) gif->ShowFrame(1);
    if (Document) std::erase(Document->Animations, gif);
  }
  HoverState = state;
  if (Document && Document->Invalidate) Document->Invalidate();
}

// Gives a plain bitmap of the picture, or null for the error picture and for kinds without one.
// The result stays owned by this object or its picture, so the caller must not delete it.
// BitmapCopy is made at the first call and then reused, so changes made to it by the caller
// persist and do not reach Image.
TBitmap* TImageObj::Bitmap() {
  if (!Image || Image == std::static_pointer_cast<TPicture>(ErrorBitmap())) return nullptr;
  if (auto* meta = dynamic_cast<ThtMetaFile*>(Image.get())) return meta->WhiteBitmap();
  if (auto* gif = dynamic_cast<TGIFImage*>(Image.get())) return const_cast<TBitmap*>(gif->FirstFrameBitmap());
  if (auto* gp = dynamic_cast<TGpBitmap*>(Image.get())) {
    if (!BitmapCopy) BitmapCopy = gp->GetTBitmap();
    return BitmapCopy.get();
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(Image.get())) {
    if (!BitmapCopy) {
      BitmapCopy = std::make_unique<TBitmap>(*bitmap);
      if (ScreenColorBits() == 8) BitmapCopy->Palette = CopyPalette(ScreenPalette());
    }
    return BitmapCopy.get();
  }
  return nullptr;
}

// --- The list ----------------------------------------------------------------------------------

TImageObjList::TImageObjList(TSectionList* document, const TImageObjList& source) {
  // CreateCopy() is virtual, so each object copies itself as its own type, bound to the new
  // document, and the order stays the same.
  for (const auto& obj : source.Items) Items.push_back(obj->CreateCopy(document));
}

TFloatingObj* TImageObjList::FindAt(int position) const {
  for (const auto& obj : Items)
    if (obj->TextPos == position) return obj.get();
  return nullptr;
}

int TImageObjList::HeightAt(int position, TObjectAlign& align, TFloatingObj*& obj) const {
  obj = FindAt(position);
  // -1 says that no object sits at this position; align is then left untouched and obj is null.
  if (!obj) return -1;
  align = obj->FloatAlign;
  return obj->BoxHeight + obj->SpaceTop + obj->SpaceBottom;
}

int TImageObjList::WidthAt(int position, TObjectAlign& align, int& spaceLeft, int& spaceRight,
                           TFloatingObj*& obj) const {
  obj = FindAt(position);
  if (!obj) return -1;
  align = obj->FloatAlign;
  spaceLeft = obj->SpaceLeft;
  spaceRight = obj->SpaceRight;
  return obj->BoxWidth;
}

int TImageObjList::DistanceToNext(int position) const {
  // Takes the first match in list order, which is the nearest one only while Items is sorted by
  // TextPos. An object at position itself gives 0.
  for (const auto& obj : Items)
    if (obj->TextPos >= position) return obj->TextPos - position;
  return 99999999;
}

void TImageObjList::PositionsDown(int position) {
  // Only objects strictly behind position move: with position 5, one at 5 stays and one at 8 goes
  // to 7.
  for (const auto& obj : Items)
    if (obj->TextPos > position) --obj->TextPos;
}

namespace {
bool Inside(const TFloatingObj& obj, int x, int y, int& ix, int& iy) {
  // The border is not part of the picture, and the right and bottom edges are excluded. With
  // PlacedLeft 10, BoxWidth 56 and BorderWidth 3, x counts from 13 to 62 and ix from 0 to 49. The
  // point must be in document coordinates, as PlacedTop ignores scrolling.
  const int left = obj.PlacedLeft + obj.BorderWidth, top = obj.PlacedTop + obj.BorderWidth;
  const int right = obj.PlacedLeft + obj.BoxWidth - obj.BorderWidth;
  const int bottom = obj.PlacedTop + obj.BoxHeight - obj.BorderWidth;
  if (x < left || x >= right || y < top || y >= bottom) return false;
  ix = x - left;
  iy = y - top;
  return true;
}
}  // namespace

bool TImageObjList::PointInImage(int x, int y, int& imageX, int& imageY, int& position, bool& isMap,
                                 TMapItem*& map, bool& mapFound, TImageObj*& image) const {
  map = nullptr;
  mapFound = false;
  for (const auto& obj : Items) {
    auto* img = dynamic_cast<TImageObj*>(obj.get());
    // Inside() writes the picture coordinates only on a hit, so misses leave the caller's values
    // alone.
    if (!img || !Inside(*img, x, y, imageX, imageY)) continue;
    image = img;
    isMap = img->IsMap;
    position = img->TextPos;
    // A map that is not found does not undo the hit: the result is still true, with map null and
    // mapFound false. The stored name is already upper-case, so only the document's side is
    // converted.
    if (img->UseMap && img->Document)
      for (const auto& m : img->Document->ImageMaps)
        if (UpperCase(m->MapName) == img->MapName) {
          map = m.get();
          mapFound = true;
          break;
        }
    return true;
  }
  return false;
}

bool TImageObjList::PointInObject(int x, int y, TFloatingObj*& obj, int& imageX, int& imageY) const {
  // Any floating object counts here, not just pictures. The first hit in list order wins, and
  // without one obj stays as the caller had it.
  for (const auto& o : Items)
    if (Inside(*o, x, y, imageX, imageY)) {
      obj = o.get();
      return true;
    }
  return false;
}
