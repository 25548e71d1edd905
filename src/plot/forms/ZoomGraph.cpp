/*
 * Shows one graph of the host's active page as a private copy and lets the user step, restyle,
 * export and print it. ShowGraph finds the page graph by component index and CopyGraph carries
 * everything over; after the options dialogs, CopyGraphSettings takes only the restyled part the
 * other way. SourceIndex ties the two together: stepping, button states and the way back to the
 * page graph all read it, so it must be set along with ShowGraph. The copy lives from the first
 * ShowGraph until FormClose. Pictures, printing and the results line go through Host.
 */
#include "ZoomGraph.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "Axes.h"
#include "ContourOptionsDlg.h"
#include "FormRegistry.h"
#include "GamOptionsDlg.h"
#include "Graph.h"
#include "ModalUI.h"
#include "StringList.h"

TZoomGraph* ZoomGraph = nullptr;
// This instance gets no host, so Host is null in it and the handlers that need one test it first.
QUILL_REGISTER_FORM(TZoomGraph, new TZoomGraph());

namespace {
// Arrays share their buffers when assigned: the copy takes its own.
template <class A>
void CopyArray(const A& from, A& to) {
  to = from.Copy();
}
// Copying the outer array alone would leave the inner series shared, so each one gets its own
// buffer. The outer array is new as well, which drops surplus series of the target.
void CopySeries(const TDynamicDoubleDoublearray& from, TDynamicDoubleDoublearray& to) {
  TDynamicDoubleDoublearray copy(from.Length());
  for (int i = 0; i < from.Length(); ++i) copy[i] = from[i].Copy();
  to = copy;
}

// Settings every copy carries, both ways (the options dialogs change them).
#define QUILL_SHARED_SETTINGS(X)                                                                                      \
  X(GraphKind) X(Showlimits) X(Showlines) X(ShowPoints) X(Showsd) X(Showsamplesize) X(ShowColor) X(ShowXTicks)        \
  X(ShowYTicks) X(ShowXGrid) X(ShowYGrid) X(Xlabel) X(Legend) X(Extend) X(autoDecimals) X(ShowPointValues)            \
  X(XFixedDecimals) X(YFixedDecimals) X(ZFixedDecimals)                                                               \
  X(AngledXLabels) X(ShowLinear) X(ShowQuantile) X(ShowLogLog) X(ShowLowess) X(ShowLoess) X(ShowGam) X(Span)          \
  X(Quantile) X(GamDf) X(LowessIterations) X(ConfidenceLevel) X(ShowTrendLine) X(TrendLineSlope) X(Title) X(XTitle)   \
  X(YTitle) X(ZTitle) X(LegendTitle) X(GroupTitle) X(FunctionText) X(XMin) X(XMax) X(YMin) X(YMax) X(ZMin) X(ZMax)    \
  X(XTick) X(YTick) X(ZTick) X(XDecimals) X(YDecimals) X(ZDecimals) X(XTrimDecimals) X(YTrimDecimals) X(Ticklength)   \
  X(ScaleWidth) X(Inside) X(DateStep) X(DateStepCount) X(DateStartMonth) X(DateStartYear) X(DateFormat)               \
  X(BackGroundColor) X(TextColor) X(LineColor) X(AxesColor) X(PointFillColor) X(HistogramColor) X(LegendFontSize)     \
  X(TitleFontSize) X(AxesFontSize) X(ContourLabelFontSize) X(LegendSize) X(PointSize) X(Cutoff) X(BarSep) X(Barwidth) \
  X(BarFraction) X(ShowContours) X(ShowShading) X(ShowContourValues) X(ContourLabelAlign) X(ContourStartColor)        \
  X(ContourEndColor)
// Settings only the copy takes (no options dialog changes them).
#define QUILL_COPY_ONLY_SETTINGS(X) \
  X(DateAxis) X(NoLogLog) X(SeriesLines) X(SurfaceMin) X(SurfaceMax) X(PointOffset) X(OffsetPoints)
#define QUILL_SHARED_ARRAYS(X)                                                                                     \
  X(LegendNames) X(LegendLineColors) X(LegendFillColors) X(LegendSymbolColors) X(LegendSymbols) X(Categories)      \
  X(CategoryDates) X(XValues) X(YValues) X(YErrors) X(CurveX) X(CurveY) X(PointLabels)
#define QUILL_COPY_ONLY_ARRAYS(X) X(Dates) X(BoxMin) X(BoxMax) X(BoxUpperQuartile) X(BoxLowerQuartile) X(PointValues)

// Both macros expand to statements on variables named s and d, so a function that uses the lists
// must declare its source and target axes under these names.
#define QUILL_ASSIGN(Name) d.Name = s.Name;
#define QUILL_COPY_ARRAY(Name) CopyArray(s.Name, d.Name);

// The part common to both directions. A member added to the shared lists therefore also travels
// from the zoom window back to the page graph; one that only the copy needs belongs in the
// copy-only lists.
void CopyShared(const TAxes& s, TAxes& d) {
  QUILL_SHARED_SETTINGS(QUILL_ASSIGN)
  QUILL_SHARED_ARRAYS(QUILL_COPY_ARRAY)
  CopySeries(s.YSeries, d.YSeries);
}

// The contour levels of a copy, over its own level settings.
void CopyContours(const TAxes& s, TAxes& d) {
  d.ContourDecimals = s.ContourDecimals;
  d.ContourMax = s.ContourMax;
  d.ContourMin = s.ContourMin;
  d.ContourStep = s.ContourStep;
  // Only the target is passed, so its four level settings must be in place before this call.
  TContourOptionsDlg::RebuildContours(d);
}
}  // namespace

// Does not repaint; ShowGraph refreshes the copy afterwards.
void CopyGraph(const TGraph& source, TGraph& dest) {
  const TAxes& s = *source.Axes;
  TAxes& d = *dest.Axes;
  CopyShared(s, d);
  QUILL_COPY_ONLY_SETTINGS(QUILL_ASSIGN)
  QUILL_COPY_ONLY_ARRAYS(QUILL_COPY_ARRAY)
  CopySeries(s.ZSeries, d.ZSeries);
  CopySeries(s.DataPoints, d.DataPoints);
  // The same copy is reused while stepping, so levels left from a contour graph are cleared when
  // the next graph is of another kind.
  if (s.GraphKind == gkContour) CopyContours(s, d);
  else d.ContourLevels.clear();
}

// Box values, point values and data points stay as they are in dest, since only the shared lists
// and the cases below are copied.
void CopyGraphSettings(TGraph& source, TGraph& dest) {
  const TAxes& s = *source.Axes;
  TAxes& d = *dest.Axes;
  CopyShared(s, d);
  // An empty surface in the source leaves the one in dest alone instead of wiping it.
  if (!s.ZSeries.Empty()) CopySeries(s.ZSeries, d.ZSeries);
  // A seasonal graph's own dates stand beside its X values, which a loess
  // curve drawn in the window may have sorted: they come back with them.
  if (s.GraphKind == gkSeasonal) CopyArray(s.Dates, d.Dates);
  if (s.GraphKind == gkContour) CopyContours(s, d);
  dest.Refresh();
}

#undef QUILL_ASSIGN
#undef QUILL_COPY_ARRAY

TZoomGraph::TZoomGraph(QWidget* parent, TZoomHost* host) : TDialogForm(parent), Host(host) {
  // Must come first: the panel, the buttons and the layout that takes the menu bar below exist
  // only after it.
  setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  resize(608, 471);

  auto* bar = new QMenuBar(this);
  layout()->setMenuBar(bar);
  File1 = bar->addMenu("&File");
  FileSave = File1->addAction("&Save as...", this, &TZoomGraph::SaveClick);
  FileCopyData = File1->addAction("&Copy data to clipboard", this, &TZoomGraph::Copycurvecordinates1Click);
  FilePrint = File1->addAction("&Print", this, &TZoomGraph::PrintClick);
  Exit1 = File1->addAction("&Exit", this, &TZoomGraph::CloseBtnClick);
  Edit1 = bar->addMenu("&Edit");
  EditCopy = Edit1->addAction("&Copy to clipboard", this, &TZoomGraph::CopyClick);
  EditOptions = Edit1->addAction("&Display options...", this, &TZoomGraph::SetOptions);

  PopupMenu1 = new QMenu(this);
  Copy1 = PopupMenu1->addAction("&Copy", this, &TZoomGraph::CopyClick);
  Print1 = PopupMenu1->addAction("&Print", this, &TZoomGraph::PrintClick);
  Save1 = PopupMenu1->addAction("&Save as...", this, &TZoomGraph::SaveClick);
  Copycurvecordinates1 = PopupMenu1->addAction("Copy &data to clipboard", this, &TZoomGraph::Copycurvecordinates1Click);
  AddgraphtoResultspage1 =
      PopupMenu1->addAction("Add graph to Results page", this, &TZoomGraph::AddgraphtoResultspage1Click);
  Displayoptions1 = PopupMenu1->addAction("&Display options", this, &TZoomGraph::SetOptions);
  FormCreate();
}

TZoomGraph::~TZoomGraph() = default;

void TZoomGraph::FormCreate() { Graph = nullptr; }

// Runs through BeforeShow, and expects ShowGraph to have been called by then: without a graph the
// data entry of the popup menu is hidden. The indexes are appended, so the list must be empty
// here, which FormClose sees to.
void TZoomGraph::FormShow() {
  if (Host) {
    const std::vector<int> found = Host->GraphIndices();
    GraphIndexes.insert(GraphIndexes.end(), found.begin(), found.end());
  }
  UpdateButtons();
  const bool table = Graph && (Graph->Axes->GraphKind == gkXY || Graph->Axes->GraphKind == gkSeasonal);
  Copycurvecordinates1->setVisible(table);
}

// The modal result is ignored: the copy is freed however the window was closed.
void TZoomGraph::AfterClose(int) { FormClose(); }

void TZoomGraph::FormClose() {
  GraphIndexes.clear();
  delete Graph;
  // Null makes the next ShowGraph build a new copy instead of using the freed one.
  Graph = nullptr;
}

void TZoomGraph::contextMenuEvent(QContextMenuEvent* event) {
  PopupMenu1->popup(event->globalPos());
  event->accept();
}

// Looks the graph up anew on each call, so no pointer to a page graph is kept between calls. The
// index counts all direct child widgets, not just graphs: with a label, a graph, a button and a
// graph on the page, the graphs are 1 and 3. An index that meets another kind of widget gives
// null.
TGraph* TZoomGraph::SourceGraph() const {
  QWidget* page = Host ? Host->ActivePage() : nullptr;
  if (!page) return nullptr;
  // Direct children only, because a graph has a child widget of its own, the hint label, which
  // would shift the numbers.
  const QList<QWidget*> components = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  if (SourceIndex < 0 || SourceIndex >= components.size()) return nullptr;
  return qobject_cast<TGraph*>(components[SourceIndex]);
}

void TZoomGraph::ShowGraph(int index) {
  if (!Graph) {
    Graph = new TGraph(GraphPanel);
    Graph->SetAlignClient(true);
    Graph->show();
  }
  // SourceGraph reads SourceIndex, so the wanted index is put there for the lookup and the old one
  // restored. The caller has to set SourceIndex itself for a lasting change.
  const int kept = SourceIndex;
  SourceIndex = index;
  TGraph* source = SourceGraph();
  SourceIndex = kept;
  // With no graph at that index the copy keeps what it showed before.
  if (!source) return;
  Graph->GraphName = source->GraphName;
  Graph->PageIndex = source->PageIndex;
  Graph->setGeometry(GraphPanel->contentsRect());
  CopyGraph(*source, *Graph);
  Graph->Refresh();
}

// Relies on the indexes being ascending. With 2, 5 and 9, Next is off at 9 and Last at 2; with a
// single graph both are off.
void TZoomGraph::UpdateButtons() {
  LastBtn->setEnabled(true);
  NextBtn->setEnabled(true);
  if (!GraphIndexes.empty() && SourceIndex == GraphIndexes.back()) NextBtn->setEnabled(false);
  if (!GraphIndexes.empty() && SourceIndex == GraphIndexes.front()) LastBtn->setEnabled(false);
}

// LastBtn is the step back; any other sender, and a direct call with none, counts as a step
// forward.
bool TZoomGraph::StepForward(QObject* from) const { return from != LastBtn; }

// Serves both directions. With indexes 2, 5, 9 and SourceIndex 5, the position is 1: forward gives
// position 2, component 9, and back gives position 0, component 2.
void TZoomGraph::NextBtnClick() {
  const auto at = std::find(GraphIndexes.begin(), GraphIndexes.end(), SourceIndex);
  if (at == GraphIndexes.end()) return;
  // Signed, so that stepping back from position 0 gives -1 and is caught by the range test below.
  const long i = at - GraphIndexes.begin();
  const long next = StepForward(sender()) ? i + 1 : i - 1;
  // A disabled button cannot be pressed; a call from elsewhere stays inside.
  if (next < 0 || next >= static_cast<long>(GraphIndexes.size())) return;
  SourceIndex = GraphIndexes[static_cast<size_t>(next)];
  ShowGraph(SourceIndex);
  UpdateButtons();
}

// Cancel undoes nothing: accepted options were already copied to the page graph by SetOptions.
void TZoomGraph::CloseBtnClick() { done(mrCancel); }

bool TZoomGraph::SaveMetafile(const std::string& fileName) {
  if (!Graph || !Host) return false;
  return Host->SaveGraphPicture({Graph}, fileName, "GAM curves");
}

void TZoomGraph::SaveClick() {
  if (!Host) return;
  std::string name;
  // The picture is an enhanced metafile: the list offered it as a Windows
  // metafile (*.wmf), a different format.
  if (Host->AskSaveName("Enhanced metafile (*.emf)|*.emf|", name)) SaveMetafile(name);
}

// The empty name sends the picture to the clipboard.
void TZoomGraph::CopyClick() { SaveMetafile(""); }

void TZoomGraph::PrintClick() {
  if (Graph && Host) Host->PrintGraph(*Graph, this);
}

void TZoomGraph::Copycurvecordinates1Click() {
  if (!Graph || !Host) return;
  TStringList lines;
  Graph->Axes->GetDataTable(lines);
  Host->CopyLines(lines);
}

void TZoomGraph::AddgraphtoResultspage1Click() {
  if (!Graph || !Host) return;
  // An empty name is the clipboard's: without a temporary file, nothing.
  const std::string name = Host->TempPictureName();
  // The line is added only once the picture has been written, so the log gets no entry for a
  // failed one.
  if (!name.empty() && SaveMetafile(name)) Host->AddPictureLine(name);
}

// Changes go to the copy first and from there to the page graph. When the page graph is gone, only
// the copy changes.
void TZoomGraph::SetOptions() {
  if (!Graph) return;
  TGraph* page = SourceGraph();
  TAxes& a = *Graph->Axes;
  if (a.GraphKind != gkContour) {
    if (!GamOptionsDlg) return;
    TGamOptionsDlg& dlg = *GamOptionsDlg;
    // The dialog object is shared, so it is told that it works on a single graph; the 0 passed to
    // ApplyToAxes below is that graph's index.
    dlg.GraphCount = 1;
    dlg.GraphSheet = GraphPanel;
    dlg.SetupFromAxes(a);
    if (ModalUI().ShowModal(dlg) != mrOk) return;
    dlg.ApplyToAxes(a, 0);
    Graph->Refresh();
    if (page) CopyGraphSettings(*Graph, *page);
    return;
  }
  if (!ContourOptionsDlg) return;
  TContourOptionsDlg& dlg = *ContourOptionsDlg;
  dlg.LoadFromAxes(a);
  TContourOptionsChange change;
  // Leaving this dialog without OK does not return, unlike the branch above: change keeps its
  // initial state and the refresh and the copy to the page still run.
  if (ModalUI().ShowModal(dlg) == mrOk) change = dlg.ApplyToAxes(a);
  // A new range draws the same grid over it: only the levels are rebuilt.
  if (change.Range || change.Contours) TContourOptionsDlg::RebuildContours(a);
  Graph->Refresh();
  if (page) CopyGraphSettings(*Graph, *page);
}
