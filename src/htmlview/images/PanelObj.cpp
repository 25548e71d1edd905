/*
 * Places a host-supplied window in the document's flow and stands in for it on paper. The
 * constructor reads the attributes into a wanted size, spaces and alignment, lets the host fill
 * the window, and then records its size as the basis for proportions. CalcSize turns that into the
 * box, and Draw, which relies on the box, moves the real window there. A print copy has no live
 * window of its own to show: it borrows the source object's window for the host's print event, or
 * draws a plain box with the alternative text. Both kinds register in the document's Panels list
 * and leave it on destruction.
 */
#include "PanelObj.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "Attributes.h"
#include "FormControls.h"
#include "PictureDrawing.h"
#include "Pictures.h"
#include "SectionList.h"
#include "TextUtils.h"
#include "ViewerHelpers.h"

namespace {
constexpr int MaxSpace = 40;    // HSPACE and VSPACE beyond this are cut
constexpr int FloatSpace = 3;   // a floating panel's spaces without HSPACE
constexpr int TextInset = 5;    // the printed alternative text inside its box
constexpr int StartWidth = 30, StartHeight = 20;

// The sign is dropped and the result cut, so -5 gives 5 and 100 gives 40. Widening to long long
// first keeps the absolute value of the smallest int defined.
int SpaceOf(int number) { return static_cast<int>(std::min<long long>(MaxSpace, std::llabs(number))); }
int Side(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, MaxControlSide)); }

// The window system's multiply-divide, except that a side proportional to
// a panel its host made 0 wide or high is 0 rather than -1.
int Proportional(int value, int numerator, int denominator) {
  return denominator == 0 ? 0 : Side(MulDiv(value, numerator, denominator));
}

TFont PrintFont() {
  TFont f;
  f.Name = "Arial";
  f.Size = 8;
  f.Color = clBlack;
  return f;
}
}  // namespace

// A refused name leaves Name as it was. The constructor ignores the answer and keeps the raw
// attribute value in PanelName either way.
bool TPanelWindow::SetName(const std::string& name) {
  // Window names are identifiers.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  Name = name;
  return true;
}

// The result is never null: without a document or control host, or when the host returns nothing,
// a plain TPanelWindow is made.
std::unique_ptr<TPanelWindow> MakePanelWindow(TSectionList* document) {
  std::unique_ptr<TPanelWindow> window;
  if (document && document->ControlHost) window = document->ControlHost->MakePanel();
  if (!window) window = std::make_unique<TPanelWindow>();
  return window;
}

TPanelObj::TPanelObj(TSectionList* document, int textPos, const TAttributeList& attributes, bool fromObjectTag)
    : Document(document), Panel(MakePanelWindow(document)) {
  TextPos = textPos;
  // The window waits at the parked position until Draw gives it a real place.
  Panel->SetBounds(ParkedControlLeft, ParkedControlLeft, StartWidth, StartHeight);
  Panel->SetColor(clWhite);
  FloatAlign = oaBottom;
  // SpaceOf never returns a negative number, so -1 can mean that HSPACE was absent, as distinct
  // from HSPACE=0.
  int hSpace = -1;
  for (int i = 0; i < attributes.Count(); ++i) {
    const TAttribute& a = attributes[i];
    switch (a.Symbol) {
      case sym::Name:
        Panel->SetName(a.Value);
        PanelName = a.Value;
        break;
      case sym::Src: PanelSource = a.Value; break;
      case sym::Type: PanelType = a.Value; break;
      case sym::Alt:
        ReadAltText(a.Value, a.CodePage);
        Title = AltText;
        break;
      case sym::Align: ReadAlign(a.Value); break;
      case sym::Width:
        if (a.Value.find('%') != std::string::npos) {
          // A width percentage outside 1 to 100 is clamped, whereas a height percentage outside
          // that range is ignored below.
          WantedWidth = std::clamp(a.Number, 1, 100);
          WidthInPercent = true;
        } else {
          WantedWidth = Side(a.Number);
          Panel->SetBounds(Panel->Left(), Panel->Top(), WantedWidth, Panel->Height());
        }
        break;
      case sym::Height:
        if (a.Value.find('%') != std::string::npos) {
          if (a.Number >= 1 && a.Number <= 100) {
            WantedHeight = a.Number;
            HeightInPercent = true;
          }
        } else {
          WantedHeight = std::max(1, Side(a.Number));
          Panel->SetBounds(Panel->Left(), Panel->Top(), Panel->Width(), WantedHeight);
        }
        break;
      case sym::HSpace: hSpace = SpaceOf(a.Number); break;
      case sym::VSpace: SpaceTop = SpaceOf(a.Number); break;
      default: break;
    }
  }
  HSpaceGiven = hSpace >= 0;
  // Decided after the loop because ALIGN may follow HSPACE among the attributes, and the default
  // depends on whether the panel floats.
  SpaceLeft = SpaceRight = HSpaceGiven ? hSpace : (Floats() ? FloatSpace : 0);
  SpaceBottom = SpaceTop;
  if (!fromObjectTag && Document && Document->PanelCreate)
    Document->PanelCreate(PanelName, PanelType, PanelSource, *Panel);
  // Read after PanelCreate so that a size set by the host's handler becomes the natural size that
  // CalcSize scales from.
  OrigWidth = Panel->Width();
  OrigHeight = Panel->Height();
  if (Document) Document->Panels.push_back(this);
}

TPanelObj::TPanelObj(TSectionList* document, const TPanelObj& source)
    : TFloatingObj(source), Document(document), Panel(std::make_unique<TPanelWindow>()) {
  const TPanelWindow& from = *source.Panel;
  Panel->SetBounds(from.Left(), from.Top(), from.Width(), from.Height());
  Panel->SetPanelShown(from.PanelShown());
  Panel->SetColor(from.Color());
  WantedWidth = source.WantedWidth;
  WantedHeight = source.WantedHeight;
  WidthInPercent = source.WidthInPercent;
  HeightInPercent = source.HeightInPercent;
  OrigWidth = source.OrigWidth;
  OrigHeight = source.OrigHeight;
  // Not owned: the source object must outlive any printing by this copy.
  SourcePanel = source.Panel.get();
  if (source.Document) PrintEvent = source.Document->PanelPrint;
  PrintCopy = true;
  if (Document) Document->Panels.push_back(this);
}

// The object leaves the list before the host's handler runs. The window still exists during that
// call, as members are destroyed after this body.
TPanelObj::~TPanelObj() {
  Withdraw();
  // The host made only the screen's panels; a print copy's are the engine's.
  if (!PrintCopy && Document && Document->PanelDestroy) Document->PanelDestroy(*Panel);
}

void TPanelObj::Withdraw() {
  if (Document) std::erase(Document->Panels, this);
}

std::unique_ptr<TFloatingObj> TPanelObj::CreateCopy(TSectionList* document) const {
  return std::make_unique<TPanelObj>(document, *this);
}

// Percentages are worked out again on each call because the available space can change; other
// sizes are settled once. A missing side follows the original proportions: WIDTH=50% of 600 with a
// 30 by 20 window gives 300 by 200.
void TPanelObj::CalcSize(TSectionList*, TCanvas&, TFontObj*, int availableWidth, int availableHeight) {
  if (SizeKnown && !WidthInPercent && !HeightInPercent) return;
  const bool widthGiven = WantedWidth >= 0, heightGiven = WantedHeight >= 0;
  if (WidthInPercent) {
    BoxWidth = Proportional(availableWidth, WantedWidth, 100);
    if (HeightInPercent)
      BoxHeight = Proportional(availableHeight, WantedHeight, 100);
    else if (heightGiven)
      BoxHeight = WantedHeight;
    else
      BoxHeight = Proportional(BoxWidth, OrigHeight, OrigWidth);
  } else if (HeightInPercent) {
    BoxHeight = Proportional(availableHeight, WantedHeight, 100);
    BoxWidth = widthGiven ? WantedWidth : Proportional(BoxHeight, OrigWidth, OrigHeight);
  } else {
    if (widthGiven && heightGiven) {
      BoxWidth = WantedWidth;
      BoxHeight = WantedHeight;
    } else if (heightGiven) {
      BoxHeight = WantedHeight;
      BoxWidth = Proportional(BoxHeight, OrigWidth, OrigHeight);
    } else if (widthGiven) {
      BoxWidth = WantedWidth;
      // If the host's handler resized the window to 120 by 80, WIDTH=60 gives a height of 60 * 80
      // / 120 = 40.
      BoxHeight = Proportional(BoxWidth, OrigHeight, OrigWidth);
    } else {
      BoxWidth = OrigWidth;
      BoxHeight = OrigHeight;
    }
    SizeKnown = true;
  }
  // A print copy's box size is needed only by Print, so its window stays untouched. An empty box
  // leaves the screen window at its earlier size.
  if (!PrintCopy && BoxWidth > 0 && BoxHeight > 0)
    Panel->SetBounds(Panel->Left(), Panel->Top(), BoxWidth, BoxHeight);
}

void TPanelObj::Draw(TCanvas& canvas, int x, int y1, int y2, TFontObj* font) {
  // The placement is kept in document coordinates; the scroll offset YOff is subtracted only where
  // the window or canvas is addressed.
  PlacedTop = AlignedTop(y1, y2, font);
  PlacedLeft = x;
  const int yOff = Document ? Document->YOff : 0;
  if (PrintCopy) {
    if (!Document || !Document->MeasureOnly) Print(canvas, x, PlacedTop - yOff);
    return;
  }
  ShownFlag = true;
  if (!Panel->PanelShown()) {
    if (Panel->Visible()) Panel->SetVisible(false);
    return;
  }
  // The window is touched only when its position or visibility really changes, so repeated draws
  // at the same place cost no window calls.
  if (Panel->Left() != x || Panel->Top() != PlacedTop - yOff)
    Panel->SetBounds(x, PlacedTop - yOff, Panel->Width(), Panel->Height());
  if (!Panel->Visible()) Panel->SetVisible(true);
}

void TPanelObj::Print(TCanvas& canvas, int x, int y) {
  if (!Panel->PanelShown() || BoxWidth <= 0 || BoxHeight <= 0) return;
  // A bitmap past the pictures' limit is not made: the box shows instead.
  const bool fits = static_cast<uint64_t>(BoxWidth) * static_cast<uint64_t>(BoxHeight) <= MaxPicturePixels;
  if (PrintEvent && SourcePanel && fits) {
    TBitmap bitmap(BoxWidth, BoxHeight, 0xFFFFFFFFu);
    const int oldWidth = SourcePanel->Width(), oldHeight = SourcePanel->Height();
    // Gives the borrowed screen window its old size back on every way out of this block, including
    // a handler that declines or throws.
    struct TRestore {
      TPanelWindow* Panel;
      int W, H;
      ~TRestore() { Panel->SetBounds(Panel->Left(), Panel->Top(), W, H); }
    } restore{SourcePanel, oldWidth, oldHeight};
    SourcePanel->SetBounds(SourcePanel->Left(), SourcePanel->Top(), BoxWidth, BoxHeight);
    // A handler that returns false has its bitmap dropped, and the box below is drawn instead.
    if (PrintEvent(*SourcePanel, bitmap)) {
      PrintBitmapDib(canvas, x, y, BoxWidth, BoxHeight, &bitmap);
      return;
    }
  }
  canvas.SaveState();
  canvas.Brush.Color = Panel->Color();
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Pen.Color = clBlack;
  canvas.Pen.Style = TPenStyle::psSolid;
  canvas.Pen.Width = 1;
  canvas.Rectangle(x, y, x + BoxWidth, y + BoxHeight);
  canvas.Font = PrintFont();
  // The text is drawn with a clear brush so that it does not paint over the box's fill.
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.TextAlign = TA_LEFT | TA_TOP;
  // The wide text is preferred; the UTF-8 form is converted only when that is empty.
  const WideString text = AltTextW.empty() ? Utf8ToWide(AltText) : AltTextW;
  if (!text.empty())
    DrawWrappedText(canvas, x + TextInset, y + TextInset, x + BoxWidth - TextInset, y + BoxHeight - TextInset, text);
  canvas.RestoreState();
}
