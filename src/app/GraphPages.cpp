// The graph pages of the main window (Scatter Plot, Multivariate results,
// Contour plot): finding and tiling their graphs, exporting them as one
// picture to a file or the clipboard, printing them on one sheet, adding
// them to the results, clearing a page, zoom mode, and the graphs' data as
// text.
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Clipboard.h"
#include "ContourOptionsDlg.h"
#include "ClipboardStream.h"
#include "DataExport.h"
#include "DrawMessages.h"
#include "DataSet.h"
#include "Exceptions.h"
#include "GamOptionsDlg.h"
#include "Graph.h"
#include "GraphPages.h"
#include "GraphTiling.h"
#include "Metafile.h"
#include "MetafileCanvas.h"
#include "Printer.h"
#include "QtCanvas.h"
#include "ModalUI.h"
#include "QuilloraneMain.h"
#include "SeasonalReports.h"
#include "StringList.h"
#include "Streams.h"
#include "TempPictures.h"
#include "ZoomGraph.h"

namespace {
// Printed graphs fill at most this share of the page, centred by the rest.
constexpr double PrintedShare = 0.9;
constexpr double PrintMargin = 0.05;

int RoundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

// The extent of a page's graphs: the largest right and bottom edges.
TSize GraphsExtent(const QList<TGraph*>& graphs) {
  TSize s{0, 0};
  for (const TGraph* g : graphs) {
    s.cx = std::max(s.cx, g->x() + g->width());
    s.cy = std::max(s.cy, g->y() + g->height());
  }
  return s;
}

void ShowGraphMessages(const QList<TGraph*>& graphs) {
  for (TGraph* g : graphs) ShowDrawMessages(g->Axes->TakePendingMessages());
}

// Enables the window again however printing ends.
class TDisabledWindow {
public:
  explicit TDisabledWindow(QWidget* window) : Window(window) { Window->setEnabled(false); }
  ~TDisabledWindow() {
    if (Window) Window->setEnabled(true);
  }
  TDisabledWindow(const TDisabledWindow&) = delete;
  TDisabledWindow& operator=(const TDisabledWindow&) = delete;

private:
  QPointer<QWidget> Window;
};

// A name for a temporary picture of "Add graph to Results page"; "" after
// telling why there is none (a temporary folder that cannot take it).
std::string TempPictureNameOrTell() {
  try {
    return MakeTempPictureName();
  } catch (const EStreamError& e) {
    MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
    return {};
  }
}
}  // namespace

QList<QWidget*> PageComponents(const QWidget* page) {
  return page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

QList<TGraph*> PageGraphs(const QWidget* page) {
  QList<TGraph*> graphs;
  for (QWidget* w : PageComponents(page))
    if (auto* g = qobject_cast<TGraph*>(w)) graphs.push_back(g);
  return graphs;
}

std::string GraphPictureFragment(const std::string& fileName, int width, int height) {
  return "<html><head><body><img src=\"" + fileName + "\" alt=\"Quillorane picture\" width=\"" +
         std::to_string(width) + "\" height =\"" + std::to_string(height) + "\" ></body></head></html>";
}

bool TMain::IsGraphPage(const QWidget* page) const {
  return page == ScatterSheet || page == GAMSheet || page == ContourSheet;
}

void TMain::ActivateSheet(QWidget* sheet) {
  {
    // The change handler runs once, below, also when the page was active.
    const QSignalBlocker block(MainPage);
    MainPage->setTabVisible(MainPage->indexOf(sheet), true);
    MainPage->setCurrentWidget(sheet);
  }
  MainPageChange();
  // The page an analysis shows has the keys (Ctrl+Y, Ctrl+C), wherever
  // they were; the Results page gives them to its viewer above.
  if (IsGraphPage(sheet) && MainPage->currentWidget() == sheet) sheet->setFocus(Qt::OtherFocusReason);
}

void TMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TMain::FormResize() {
  QWidget* page = MainPage->currentWidget();
  if (page != GAMSheet && page != ScatterSheet) return;
  // The pages take their size from the page control, which a resize of the
  // window reaches through its layout later.
  if (MainPage->isVisible()) centralWidget()->layout()->activate();
  const QList<TGraph*> graphs = PageGraphs(page);
  const int n = static_cast<int>(graphs.size());
  if (page == ScatterSheet && n == 0) {
    MainPage->setTabVisible(MainPage->indexOf(ScatterSheet), false);
    ActivateSheet(ResultSheet);
    return;
  }
  if (n < 2) return;
  const QRect client = page->contentsRect();
  const TTiling tiling = TileGraphs(n, client.width(), client.height());
  for (int k = 0; k < n; ++k) {
    const TRect& r = tiling.Graphs[k];
    graphs[k]->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  }
}

bool TMain::FindScatterGraph(TGraph*& graph) {
  if (MainPage->currentWidget() != ScatterSheet) return false;
  const QList<TGraph*> graphs = PageGraphs(ScatterSheet);
  if (graphs.isEmpty()) return false;
  graph = graphs.back();
  return true;
}

void TMain::GetGraphIndices(TDynamicIntegerArray& indices) {
  const QList<QWidget*> components = PageComponents(MainPage->currentWidget());
  std::vector<int> found;
  for (int i = 0; i < components.size(); ++i)
    if (qobject_cast<TGraph*>(components[i])) found.push_back(i);
  if (found.empty()) return;
  indices = TDynamicIntegerArray(static_cast<int>(found.size()));
  for (size_t i = 0; i < found.size(); ++i) indices[static_cast<int>(i)] = found[i];
}

bool TMain::ExportGraphsAsMetafile(const std::string& fileName) {
  return SaveGraphPicture(PageGraphs(MainPage->currentWidget()), fileName, "Quillorane graph");
}

bool TMain::SaveGraphPicture(const QList<TGraph*>& graphs, const std::string& fileName, const std::string& description) {
  const TSize extent = GraphsExtent(graphs);
  TMetafile picture;
  picture.Width = extent.cx;
  picture.Height = extent.cy;
  {
    TQtFontMetrics metrics;
    TMetafileCanvas canvas(picture, metrics, "", description);
    for (TGraph* g : graphs) DrawGraph(*g, canvas, g->x(), g->y(), g->width(), g->height());
    canvas.Close();
  }
  ShowGraphMessages(graphs);
  if (!fileName.empty()) {
    // A full disk or a folder the user may not write in is told, not
    // reported as a program failure; the file that was there stays.
    try {
      picture.SaveToFile(fileName);
    } catch (const EStreamError& e) {
      MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
      return false;
    }
    return true;
  }
  // Beside the metafile a PNG, the picture format other programs on Linux
  // paste.
  TClipboardContent content{{TClipboardFormat::EnhMetaFile, std::string(picture.Bytes().begin(), picture.Bytes().end())}};
  if (std::string png; MetafilePngBytes(picture, png)) content.push_back({TClipboardFormat::Png, std::move(png)});
  Clipboard().SetContent(content);
  // The fragment names a file, so the picture goes to a temporary one too.
  // Without room for it (a full temporary folder) the metafile alone is on
  // the clipboard, and the user is told why.
  try {
    const std::string temp = MakeTempPictureName();
    picture.SaveToFile(temp);
    SetHtmlClipboard(GraphPictureFragment(temp, picture.Width, picture.Height));
  } catch (const EStreamError& e) {
    MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

void TMain::CopyLinesToClipboard(const TStringList& lines) {
  TWaitCursor wait;
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) text += lines[i] + "\n";
  Clipboard().SetContent({{TClipboardFormat::Text, text}});
}

std::string ProposedOutputName(const std::string& last, const std::string& dataFile,
                               const std::vector<std::string>& extensions) {
  if (last.empty() || extensions.empty()) return last;
  const std::string ext = LowerExtension(last);
  const bool ofTheKind = std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
  if (ofTheKind && last != dataFile) return last;
  return std::filesystem::path(last).replace_extension(extensions.front()).string();
}

bool GraphPictureFileName(std::string& fileName, const std::string& plainExtension) {
  const std::string ext = LowerExtension(fileName);
  if (ext == ".wmf" || ext == ".emf") return true;
  if (ext.empty()) {
    fileName += plainExtension;
    return true;
  }
  MessageDlg("Cannot save the graphs as " + fileName +
                 "\rA graph is saved as a Windows metafile: give the file the extension .wmf or .emf.",
             TMsgDlgType::mtError, mbOK);
  return false;
}

void TMain::SaveGraphPage() {
  QWidget* page = MainPage->currentWidget();
  if (page != ScatterSheet && page != GAMSheet) return;
  SaveDialog.Filter = "Windows metafile (*.wmf)|*.WMF|";
  SaveDialog.FilterIndex = 1;
  SaveDialog.FileName = ProposedOutputName(SaveDialog.FileName, DataFileName, {".wmf", ".emf"});
  if (!AskSaveFileName(SaveDialog)) return;
  std::string fileName = SaveDialog.FileName;
  if (GraphPictureFileName(fileName)) ExportGraphsAsMetafile(fileName);
}

void TMain::PrintGraphPage() {
  QWidget* page = MainPage->currentWidget();
  if (page != ScatterSheet && page != GAMSheet) return;
  // The page's graphs together fill 90 % of the page either way.
  PrintGraphs(PageGraphs(page), MainPage->tabText(MainPage->indexOf(page)).toStdString(), this,
              [](const TPageGeometry& g, TSize extent) {
                return std::min(g.PageWidth * PrintedShare / extent.cx, g.PageHeight * PrintedShare / extent.cy);
              });
}

bool TMain::PrintGraphs(const QList<TGraph*>& graphs, const std::string& title, QWidget* window,
                        const std::function<double(const TPageGeometry&, TSize)>& scaleFor) {
  TWaitCursor wait;
  TPrinter& printer = Printer();
  // Without a printer the PDF file takes the print dialog's place.
  if (printer.PrintsToFile() ? !ChoosePrintFile(title) : !ModalUI().PrintDialog(PrintDlg)) return false;
  const TPageGeometry g = printer.Geometry();
  const TSize extent = GraphsExtent(graphs);
  if (extent.cx <= 0 || extent.cy <= 0) return true;
  const double scale = scaleFor(g, extent);
  {
    TDisabledWindow disabled(window);
    try {
      printer.BeginDoc();
    } catch (const EPrinterError& e) {
      MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
      return false;
    }
    try {
      for (TGraph* gr : graphs)
        DrawGraph(*gr, printer.Canvas(), RoundHalfEven(g.PageWidth * PrintMargin) + RoundHalfEven(scale * gr->x()),
                  RoundHalfEven(g.PageHeight * PrintMargin) + RoundHalfEven(scale * gr->y()),
                  RoundHalfEven(scale * gr->width()), RoundHalfEven(scale * gr->height()));
      printer.EndDoc();
    } catch (...) {
      printer.Abort();
      throw;
    }
  }
  ShowGraphMessages(graphs);
  return true;
}

void TMain::ClearGraphPage(QWidget* page) {
  QList<TGraph*> graphs = PageGraphs(page);
  for (auto it = graphs.rbegin(); it != graphs.rend(); ++it) {
    if (CurrentGraph == *it) CurrentGraph = nullptr;
    delete *it;
  }
  MainPage->setTabVisible(MainPage->indexOf(page), false);
  MainPageChange();
}

void TMain::AddgraphtoResultspage1Click() {
  if (!IsGraphPage(MainPage->currentWidget())) return;
  // No picture line for a picture that could not be written.
  const std::string name = TempPictureNameOrTell();
  if (!name.empty() && ExportGraphsAsMetafile(name)) ResultLog->Add(PictureLine(name, " Quillorane graph"), rlPicture);
}

void TMain::Zoom1Click() {
  TGraph* graph = nullptr;
  if (!FindScatterGraph(graph)) return;
  graph->ZoomMode = true;
  graph->setCursor(ScreenCursors()[1]);
}

void TMain::UnZoom1Click() {
  TGraph* graph = nullptr;
  if (!FindScatterGraph(graph)) return;
  graph->ZoomMode = false;
  graph->Unzoomed = true;
  graph->setCursor(Qt::ArrowCursor);
  graph->Axes->AutoScale();
  graph->Refresh();
}

void TMain::CopyGraphData() {
  TStringList lines;
  QWidget* const page = MainPage->currentWidget() == ContourSheet ? ContourSheet : ScatterSheet;
  for (TGraph* g : PageGraphs(page)) {
    TStringList table;
    g->Axes->GetDataTable(table);
    lines.AddStrings(table);
  }
  CopyLinesToClipboard(lines);
  MainPageChange();
}

void TMain::Savekernelcoordinates1Click() {
  SaveDialog.Filter = "Text file(*.txt)|*.txt|Comma delimited file(*.csv)|*.csv|";
  SaveDialog.FilterIndex = 1;
  if (!AskSaveFileName(SaveDialog)) return;
  const char separator = SameText(std::filesystem::path(SaveDialog.FileName).extension().string(), ".txt") ? '\t' : ',';
  TMemoryStream curves;
  for (TGraph* g : PageGraphs(MainPage->currentWidget())) WriteSmoothedCurve(*g->Axes, curves, separator);
  try {
    WriteFileBytes(SaveDialog.FileName, curves.DataString());
  } catch (const EStreamError& e) {
    MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
  }
}

void TMain::Copykernelcoordinates1Click() {
  TMemoryStream stream;
  for (TGraph* g : PageGraphs(MainPage->currentWidget())) {
    WriteSmoothedCurve(*g->Axes, stream, '\t');
    StreamToClipboard(stream, TClipboardFormat::Text);
  }
}

void TMain::AxesBtnClick() {
  QWidget* page = MainPage->currentWidget();
  if (page == ContourSheet) {
    ContourPageOptions();
    return;
  }
  if (page != ScatterSheet && page != GAMSheet) return;
  const QList<TGraph*> graphs = PageGraphs(page);
  if (graphs.isEmpty() || !GamOptionsDlg) return;
  TGamOptionsDlg& dlg = *GamOptionsDlg;
  dlg.GraphCount = static_cast<int>(graphs.size());
  dlg.GraphSheet = page;
  dlg.SetupFromAxes(*graphs[0]->Axes);
  const bool seasonalFirst = page == ScatterSheet && graphs[0]->Axes->GraphKind == gkSeasonal &&
                             SameText(graphs[0]->GraphName, SeasonalGraphName);
  if (seasonalFirst) dlg.TwoDchk->setEnabled(false);
  const int result = ModalUI().ShowModal(dlg);
  if (seasonalFirst) dlg.TwoDchk->setEnabled(true);
  if (result == mrOk)
    for (int r = 0; r < graphs.size(); ++r) dlg.ApplyToAxes(*graphs[r]->Axes, r);
  if (page == GAMSheet || result != mrOk) {
    for (TGraph* g : graphs) g->Refresh();
    return;
  }
  // The fit lines copied from these graphs by an earlier application go
  // with their titles; those of other graphs, freed or on other pages,
  // stay in the results.
  for (TGraph* g : graphs) ResultLog->RemoveCopied(g->Serial);
  for (int r = 0; r < graphs.size(); ++r) {
    TGraph& graph = *graphs[r];
    TAxes& a = *graph.Axes;
    a.FitReport.Clear();
    // Drawing refits the overlays and refills their report; a page not on
    // screen is drawn for that alone.
    if (graph.isVisible()) {
      graph.Refresh();
    } else {
      TMetafile picture;
      picture.Width = graph.width();
      picture.Height = graph.height();
      TQtFontMetrics metrics;
      TMetafileCanvas canvas(picture, metrics);
      DrawGraph(graph, canvas, 0, 0, graph.width(), graph.height());
      canvas.Close();
    }
    ShowDrawMessages(a.TakePendingMessages());
    if (!(a.ShowGam || a.ShowLowess || a.ShowLoess || a.ShowLogLog || a.ShowLinear)) continue;
    MainPage->setTabVisible(MainPage->indexOf(ResultSheet), true);
    if (!a.NoFitReport) {
      ResultLog->AddCopied(TReportLine("") << a.Title, rlCurveTitle, graph.Serial);
      for (int i = 0; i < a.FitReport.Count(); ++i) {
        const auto* kind = dynamic_cast<const TInteger*>(a.FitReport.Objects(i));
        ResultLog->AddCopied(TReportLine::Markup(a.FitReport[i]),
                             static_cast<TResultLineKind>(kind ? kind->Value : 0), graph.Serial);
      }
    }
    a.FitReport.Clear();
    if (a.GraphKind != gkSeasonal || !SameText(graph.GraphName, SeasonalGraphName)) continue;
    TGraph* trend = nullptr;
    for (int k = r + 1; k < graphs.size() && !trend; ++k)
      if (graphs[k]->Axes->GraphKind == gkXY) trend = graphs[k];
    if (trend) WriteDeseasonalisedTrendReport(graph, *trend);
    else WriteSeasonallyAdjustedEquivalenceReport(graph);
  }
}

void TMain::ContourPageOptions() {
  const QList<TGraph*> graphs = PageGraphs(ContourSheet);
  if (graphs.isEmpty() || !ContourOptionsDlg) return;
  TGraph& graph = *graphs[0];
  TAxes& a = *graph.Axes;
  TContourOptionsDlg& dlg = *ContourOptionsDlg;
  dlg.LoadFromAxes(a);
  TContourOptionsChange change;
  if (ModalUI().ShowModal(dlg) == mrOk) change = dlg.ApplyToAxes(a);
  // The page's graph is a contour graph, never a partial-effect one: a new
  // range shows the same surface grid over it, with its levels rebuilt.
  if (change.Range || change.Contours) TContourOptionsDlg::RebuildContours(a);
  graph.Refresh();
}

// --- The zoom window ---------------------------------------------------------------

namespace {
class TMainZoomHost : public TZoomHost {
public:
  explicit TMainZoomHost(TMain& main) : Main(main) {}
  QWidget* ActivePage() override { return Main.MainPage->currentWidget(); }
  std::vector<int> GraphIndices() override {
    TDynamicIntegerArray indices;
    Main.GetGraphIndices(indices);
    std::vector<int> result;
    for (int i = 0; i < indices.Length(); ++i) result.push_back(indices[i]);
    return result;
  }
  bool SaveGraphPicture(const QList<TGraph*>& graphs, const std::string& fileName,
                        const std::string& description) override {
    return Main.SaveGraphPicture(graphs, fileName, description);
  }
  bool AskSaveName(const std::string& filter, std::string& fileName) override {
    // The folder is offered, not changed.
    Main.SaveDialog.InitialDir = SavePath;
    Main.SaveDialog.Filter = filter;
    Main.SaveDialog.FilterIndex = 1;
    // The window writes an enhanced metafile, and names it so.
    Main.SaveDialog.FileName = ProposedOutputName(Main.SaveDialog.FileName, Main.DataFileName, {".emf", ".wmf"});
    if (!AskSaveFileName(Main.SaveDialog)) return false;
    fileName = Main.SaveDialog.FileName;
    return GraphPictureFileName(fileName, ".emf");
  }
  bool PrintGraph(TGraph& graph, QWidget* window) override {
    // The longer side spans 90 % of the page width.
    return Main.PrintGraphs({&graph}, graph.Axes->Title, window, [&graph](const TPageGeometry& g, TSize) {
      return PrintedShare * g.PageWidth / std::max(graph.height(), graph.width());
    });
  }
  void CopyLines(const TStringList& lines) override { Main.CopyLinesToClipboard(lines); }
  std::string TempPictureName() override { return TempPictureNameOrTell(); }
  void AddPictureLine(const std::string& fileName) override {
    Main.ResultLog->Add(PictureLine(fileName, " Quillorane graph"), rlPicture);
  }

private:
  TMain& Main;
};
}  // namespace

void TMain::OpenZoomWindow(TGraph& graph) {
  // The copy in a zoom window opens no further window.
  for (QWidget* w = &graph; w; w = w->parentWidget())
    if (qobject_cast<TZoomGraph*>(w)) return;
  QWidget* page = graph.parentWidget();
  if (!page || !IsGraphPage(page) || page != MainPage->currentWidget()) return;
  TMainZoomHost host(*this);
  TZoomGraph* const previous = ZoomGraph;
  TZoomGraph window(this, &host);
  ZoomGraph = &window;
  struct TRestore {
    TZoomGraph* Previous;
    ~TRestore() { ZoomGraph = Previous; }
  } restore{previous};
  // The window finds the graph by its place among the page's components.
  window.SourceIndex = static_cast<int>(PageComponents(page).indexOf(&graph));
  window.ShowGraph(window.SourceIndex);
  ModalUI().ShowModal(window);
}

void TMain::mouseDoubleClickEvent(QMouseEvent* event) {
  QMainWindow::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) FormDblClick();
}
