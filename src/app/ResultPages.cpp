// The page-change handler of the main window with the command states of
// every page, and the commands that act on the Results page: Clear, Save
// as, Copy, Copy data, Print, Print preview, Printer setup and the text
// appearance. The same handlers serve the graph pages (GraphPages.cpp) and
// the Data page.
#include <QLineEdit>
#include <QTextEdit>
#include <filesystem>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "Clipboard.h"
#include "DataSet.h"
#include "Exceptions.h"
#include "FileNames.h"
#include "FontTableDialog.h"
#include "Graph.h"
#include "GraphPages.h"
#include "HtmlPane.h"
#include "Markup.h"
#include "PrintForms.h"
#include "Printer.h"
#include "QuilloraneMain.h"
#include "StringList.h"
#include "Streams.h"
#include "TextTable.h"

namespace {
// Clears a flag when the handler ends, however it ends.
class TRunningFlag {
public:
  explicit TRunningFlag(bool& flag) : Flag(flag) { Flag = true; }
  ~TRunningFlag() { Flag = false; }
  TRunningFlag(const TRunningFlag&) = delete;
  TRunningFlag& operator=(const TRunningFlag&) = delete;

private:
  bool& Flag;
};

// The Results page's save filters, in the order of their kinds.
constexpr char ResultFilter[] = "HTML (*.htm)|*.htm|Rich text file(*.rtf)|*.rtf|Text file (*.txt)|*.txt|";

// The kind of results file to write: the extension typed decides ("r5.txt"
// saved with the HTML filter is a text file); a name without one of the
// three takes the filter's kind.
int ResultFileKind(const TFileDialogRequest& request) {
  const std::string ext = LowerExtension(request.FileName);
  if (ext == ".htm" || ext == ".html") return rfHtml;
  if (ext == ".rtf") return rfRtf;
  if (ext == ".txt") return rfText;
  return request.FilterIndex == 1 ? rfHtml : request.FilterIndex == 2 ? rfRtf : rfText;
}

// The name the Results page's Save as proposes: the report's own, the one
// it was last saved under; before its first save the data's name with the
// HTML extension, beside the data. Never the data file, nor a name of
// another kind (the one dialog also saves the data and the pictures, and a
// text report may share a data file's name).
std::string ProposedReportName(const std::string& lastReport, const std::string& dataFile) {
  const std::vector<std::string> kinds = {".htm", ".html", ".rtf", ".txt"};
  if (!lastReport.empty()) return ProposedOutputName(lastReport, dataFile, kinds);
  if (dataFile.empty() || dataFile == NoFileName) return "";
  return std::filesystem::path(dataFile).replace_extension(kinds.front()).string();
}

// The PDF file that printing without a printer writes. Printing asks
// before it replaces a file that exists; the printer set-up writes nothing
// and so does not.
bool AskPrintFile(TPrinter& printer, const std::string& title, bool confirmReplace) {
  if (!printer.PrintsToFile()) return true;
  if (!title.empty()) printer.Title = title;
  TFileDialogRequest request;
  request.Title = "Print to PDF file";
  request.Filter = "PDF file (*.pdf)|*.pdf|";
  request.DefaultExt = "pdf";
  request.FileName = printer.OutputFile();
  request.InitialDir = FolderPart(request.FileName, true);
  request.OverwritePrompt = confirmReplace;
  if (!AskSaveFileName(request)) return false;
  printer.SetOutputFile(request.FileName);
  return true;
}
}  // namespace

void MarkPageCommandsBuilt(TMain& main) {
  for (QAction* a : {main.saveBtn, main.Save1, main.SavePopUp, main.CopyButton, main.Copy1, main.Copy2,
                     main.Copydatatoclipboard1, main.Copydata1, main.PrintBtn, main.Print1, main.Print2,
                     main.Printersetup1, main.Clear1, main.Clear2, main.AddgraphtoResultspage1, main.ZoomBtn,
                     main.Zoom1, main.UnZoomBtn, main.UnZoom1, main.Settextfont1, main.Printpreview1,
                     main.AxesBtn, main.Graphoptions1, main.Displayoptions1})
    main.MarkCommandBuilt(a);
}

void TMain::MainPageChange() {
  // Hiding the Results tab while its page is active moves the page control
  // to another page, which raises the change event once more.
  if (PageChangeRunning) return;
  TRunningFlag running(PageChangeRunning);
  for (QAction* a : {Print1, Printpreview1, PrintBtn, Clear1, AxesBtn, ZoomBtn, UnZoomBtn, Zoom1, UnZoom1,
                     Copydatatoclipboard1, Graphoptions1, saveBtn, Save1, PasteBtn, CutBtn, Cut1, Paste1, CopyButton,
                     Copy1})
    SetCommandEnabled(a, false);
  const bool loaded = DataFileName != NoFileName;
  if (loaded) MainPage->setTabVisible(MainPage->indexOf(ResultSheet), ResultLog->Count() > 0);
  QWidget* const page = MainPage->currentWidget();
  SetCommandEnabled(Findnonnumericvalue1, loaded && page == DataSheet);
  if (!loaded) return;
  UpdateDataSaveCommands();

  if (page == ResultSheet) {
    for (QAction* a : {saveBtn, Save1, Clear1, CopyButton, Copy1, PrintBtn, Print1, Printpreview1})
      SetCommandEnabled(a, true);
    BigText->Clear();
    ReplayResultLog(*BigText, *ResultLog);
    std::unique_ptr<TMemoryStream> html = BigText->HTMLStream();
    HtmlPane1->LoadFromMemoryStream(std::move(*html), "");
    HtmlPane1->setFocus();
    HtmlPane1->SetVerticalPosition(ResultScrollPos);
  } else if (IsGraphPage(page)) {
    const QList<TGraph*> graphs = PageGraphs(page);
    if (graphs.isEmpty()) return;
    for (QAction* a : {saveBtn, Save1, Clear1, AxesBtn}) SetCommandEnabled(a, true);
    if (page == ScatterSheet)
      for (QAction* a : {ZoomBtn, UnZoomBtn, Zoom1, UnZoom1}) SetCommandEnabled(a, true);
    for (QAction* a : {PrintBtn, Print1, CopyButton, Copy1, Graphoptions1}) SetCommandEnabled(a, true);
    const TGraphKind kind = graphs.front()->Axes->GraphKind;
    // A contour graph's data is its surface.
    const bool tabular = kind == gkXY || kind == gkSeasonal || kind == gkContour;
    SetCommandEnabled(Copydatatoclipboard1, tabular);
    SetCommandEnabled(Copydata1, tabular);
    SetCommandEnabled(AddgraphtoResultspage1, true);
  }
}

void TMain::UpdateCommandStates(QWidget* control) {
  if (DataFileName == NoFileName) {
    // Only a paste into the empty grid, which makes a data set.
    const bool paste = MainPage->currentWidget() == DataSheet && Clipboard().HasFormat(TClipboardFormat::Text);
    for (QAction* a : {PasteBtn, Paste1}) SetCommandEnabled(a, paste);
    return;
  }
  const bool document = control != nullptr && control == HtmlPane1;
  for (QAction* a : {Clear1, PrintBtn, Print1, Printpreview1}) SetCommandEnabled(a, document);

  bool selection = false, paste = false;
  if (control != nullptr) {
    const bool clipboardText = Clipboard().HasFormat(TClipboardFormat::Text);
    if (control == GridControl()) {
      selection = GridHasSelection();
      paste = clipboardText;
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      selection = edit->hasSelectedText();
      paste = clipboardText;
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
      selection = rich->textCursor().hasSelection();
      paste = clipboardText;
    }
  }

  QWidget* const page = MainPage->currentWidget();
  if (page == ResultSheet) {
    for (QAction* a : {Clear1, CopyButton, Copy1, PrintBtn, Print1, Printpreview1}) SetCommandEnabled(a, true);
  } else if (IsGraphPage(page)) {
    SetCommandEnabled(AxesBtn, true);
    // Clear as the page change left it: the analyses that show a graph
    // page come here after it, and Clear was greyed until the next change.
    if (!PageGraphs(page).isEmpty()) SetCommandEnabled(Clear1, true);
    if (page == ScatterSheet)
      for (QAction* a : {ZoomBtn, UnZoomBtn, Zoom1, UnZoom1}) SetCommandEnabled(a, true);
    for (QAction* a : {PrintBtn, Print1, CopyButton, Copy1, Graphoptions1}) SetCommandEnabled(a, true);
  } else if (page == DataSheet) {
    SetEditCommands(selection, paste);
    // Clear empties the selected cells, as Delete does.
    SetCommandEnabled(Clear1, selection);
    UpdateDataSaveCommands();
  }
}

namespace {
// Clear (Ctrl+Y, where many programs have Redo) loses a page of results or
// graphs at once and cannot be undone: it asks first, No being the answer
// Enter gives. The question names what Yes clears: on a graph page its
// graphs, while the results stay.
bool ClearConfirmed(const char* question) {
  return ModalUI().MessageDlgDefault(question, TMsgDlgType::mtConfirmation, mbYesNo, mbNo) == mrYes;
}
}  // namespace

void TMain::Clear1Click() {
  QWidget* const page = MainPage->currentWidget();
  if (page == ResultSheet) {
    if (ResultLog->Count() > 0 && !ClearConfirmed("Clear all results?")) return;
    ResultLog->Clear();
    NameResultsData(ResultsDataName);
    MainPageChange();
    ResultScrollPos = 0;
  } else if (IsGraphPage(page)) {
    if (!PageGraphs(page).isEmpty() && !ClearConfirmed("Clear all graphs on this page?")) return;
    ClearGraphPage(page);
  } else if (page == DataSheet && GridHasSelection()) {
    if (!ClearConfirmed("Clear the selected cells?")) return;
    ClearGridSelection();
  }
}

void TMain::SaveBtnClick() {
  QWidget* const page = MainPage->currentWidget();
  if (page == DataSheet) {
    SaveDataAs();
    return;
  }
  SaveDialog.InitialDir = SavePath;
  if (page == ResultSheet) {
    SaveDialog.Filter = ResultFilter;
    SaveDialog.FilterIndex = 1;
    SaveDialog.FileName = ProposedReportName(ReportFileName, DataFileName);
    // The open data file may be chosen (a typed name, a filter changed to
    // text files), but replacing it asks with No the default.
    SaveDialog.KeepFile = DataFileName;
    const bool chosen = AskSaveFileName(SaveDialog);
    SaveDialog.KeepFile.clear();
    // A failed save is told; the file that was there stays as it was.
    try {
      if (chosen) {
        BigText->SaveToFile(SaveDialog.FileName, ResultFileKind(SaveDialog));
        ReportFileName = SaveDialog.FileName;
      }
    } catch (const EStreamError& e) {
      MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
    }
  } else {
    SaveGraphPage();
  }
  SavePath = FolderPart(SaveDialog.FileName, true);
}

void TMain::CopyButtonClick() {
  QWidget* const page = MainPage->currentWidget();
  if (page == DataSheet) {
    CopyGridSelection();
    UpdateCommandStates(GridControl());
  } else if (page == ResultSheet) {
    BigText->CopyToClipboard();
    UpdateCommandStates(HtmlPane1);
  } else if (page == ScatterSheet || page == GAMSheet || page == ContourSheet) {
    ExportGraphsAsMetafile("");
    UpdateCommandStates(HtmlPane1);
  }
}

void TMain::Copydata1Click() {
  QWidget* const page = MainPage->currentWidget();
  if (page == ResultSheet) CopyButtonClick();
  else if (page == ScatterSheet || page == ContourSheet) CopyGraphData();
}

void TMain::ScaleResultsToPaper() {
  double ratio = 0;
  const int pages = HtmlPane1->CountPrintPages(ratio);
  // A document wider than the paper prints smaller from now on.
  if (ratio > 1) HtmlPane1->SetPrintScale(ratio * HtmlPane1->PrintScale);
  ResultPageCount = pages;
}

bool TMain::ChoosePrintFile(const std::string& title) { return AskPrintFile(Printer(), title, true); }

void TMain::Print1Click() {
  QWidget* const page = MainPage->currentWidget();
  if (page == ResultSheet) {
    if (!ChoosePrintFile(HtmlPane1->DocumentTitle)) return;
    TWaitCursor wait;
    ScaleResultsToPaper();
    // A printer or PDF file that cannot be used is told, not left to the
    // crash reporter.
    try {
      HtmlPane1->PrintPages(1, ResultPageCount);
    } catch (const EPrinterError& e) {
      MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
    }
  } else if (page == ScatterSheet || page == GAMSheet) {
    PrintGraphPage();
  }
}

void TMain::Printpreview1Click() {
  if (!HtmlPane1) return;
  TWaitCursor wait;
  ScaleResultsToPaper();
  bool abort = false;
  std::unique_ptr<TPreviewForm> preview = TPreviewForm::CreateForViewer(this, *HtmlPane1, abort);
  if (!abort) ModalUI().ShowModal(*preview);
}

void TMain::Printersetup1Click() {
  // Without a printer the set-up offers the PDF file, then the paper.
  if (!AskPrintFile(Printer(), "", false)) return;
  ModalUI().PrinterSetupDialog();
}

void TMain::Settextfont1Click() {
  TFontTableDialog& dlg = *FontTableDialog;
  dlg.cbTextSize->setCurrentText(QString::number(TextSize));
  dlg.cbTextColor->SetActiveColor(TextColor);
  dlg.cbStyle->setCurrentIndex(TextStyle);
  dlg.cbTableHeadingColor->SetActiveColor(TableHeadingColor);
  dlg.cbTableHeadingBackground->SetActiveColor(TableHeadingBackground);
  dlg.cbTableBodyColor->SetActiveColor(TableBodyColor);
  dlg.cbTableBodyBackground->SetActiveColor(TableBodyBackground);
  dlg.cbTableSize->setCurrentText(QString::number(TableFontSize));
  // The lists open on the fonts in use (a filled list otherwise stands on
  // its first face), so OK without a choice keeps them.
  dlg.ChosenTextFont.Name = TextFontName;
  dlg.FontComboBox1->SetFontName(TextFontName);
  dlg.ChosenTableFont.Name = TableFontName;
  dlg.cbTableFont->SetFontName(TableFontName);
  if (ModalUI().ShowModal(dlg) != mrOk) return;

  TextFontName = dlg.ChosenTextFont.Name;
  TextSize = dlg.ChosenTextFont.Size;
  TextColor = dlg.ChosenTextFont.Color;
  TextStyle = dlg.cbStyle->currentIndex();
  dlg.ChosenTextFont.Style = StyleFromIndex(TextStyle);
  TableFontName = dlg.ChosenTableFont.Name;
  TableFontSize = dlg.ChosenTableFont.Size;
  TableHeadingColor = dlg.cbTableHeadingColor->ActiveColor();
  TableHeadingBackground = dlg.cbTableHeadingBackground->ActiveColor();
  TableBodyColor = dlg.cbTableBodyColor->ActiveColor();
  TableBodyBackground = dlg.cbTableBodyBackground->ActiveColor();
  BigText->SetHTMLStyle(dlg.ChosenTextFont, dlg.ChosenTableFont, TableHeadingColor, TableBodyColor,
                        TableHeadingBackground, TableBodyBackground);
  MainPageChange();
}
