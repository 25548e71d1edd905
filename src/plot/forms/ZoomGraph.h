#pragma once
// The zoom window: one graph of the main window's active page, enlarged, as
// a copy of its own. The user steps to the previous or next graph of the
// page, restyles the copy (the changes go back to the page graph), saves it
// as a metafile, copies it to the clipboard (picture and HTML fragment),
// prints it, copies its data as text and adds it to the Results page.
//
// Each double-click on a page graph makes its own window, shown modally and
// freed when it closes; the form variable ZoomGraph holds it while open.
// The window reaches the main window through a TZoomHost, so the picture,
// the print-out and the results line come from the same routines as the
// page's own.
#include <QList>
#include <string>
#include <vector>

#include "QtModalUI.h"
#include "ui_ZoomGraph.h"

class QMenu;
class QAction;
class TGraph;
class TStringList;

// What the zoom window needs of the main window.
class TZoomHost {
public:
  virtual ~TZoomHost() = default;
  // The page whose graphs the window steps through.
  virtual QWidget* ActivePage() = 0;
  // Component indexes of the page's graphs, ascending.
  virtual std::vector<int> GraphIndices() = 0;
  // Draws the graphs into one enhanced metafile with the description and
  // saves it to fileName; an empty name puts it on the clipboard with its
  // HTML fragment (the picture then goes to a temporary file too). False
  // when the picture could not be written (the cause is told).
  virtual bool SaveGraphPicture(const QList<TGraph*>& graphs, const std::string& fileName,
                                const std::string& description) = 0;
  // The main window's save dialog with its folder.
  virtual bool AskSaveName(const std::string& filter, std::string& fileName) = 0;
  // Asks for the printer and prints the graph with its longer side over
  // 90 % of the page width; false when the user cancelled.
  virtual bool PrintGraph(TGraph& graph, QWidget* window) = 0;
  virtual void CopyLines(const TStringList& lines) = 0;
  // A new temporary picture name; empty, the cause told, when the
  // temporary folder takes no file.
  virtual std::string TempPictureName() = 0;
  // Appends a picture line to the result log.
  virtual void AddPictureLine(const std::string& fileName) = 0;
};

class TZoomGraph : public TDialogForm, public Ui::TZoomGraph {
  Q_OBJECT
public:
  explicit TZoomGraph(QWidget* parent = nullptr, TZoomHost* host = nullptr);
  ~TZoomGraph() override;

  TZoomHost* Host;
  TGraph* Graph = nullptr;         // the copy shown; a child of GraphPanel
  std::vector<int> GraphIndexes;   // component indexes of the page's graphs
  int SourceIndex = 0;             // component index of the graph copied

  QMenu* PopupMenu1 = nullptr;
  QAction* Copy1 = nullptr;
  QAction* Print1 = nullptr;
  QAction* Save1 = nullptr;
  QAction* Copycurvecordinates1 = nullptr;
  QAction* AddgraphtoResultspage1 = nullptr;
  QAction* Displayoptions1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* FileSave = nullptr;
  QAction* FileCopyData = nullptr;
  QAction* FilePrint = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* Edit1 = nullptr;
  QAction* EditCopy = nullptr;
  QAction* EditOptions = nullptr;

  // Makes Graph a copy of component index of the active page (a TGraph).
  void ShowGraph(int index);
  void UpdateButtons();
  bool SaveMetafile(const std::string& fileName);
  // The page graph the copy was made from; null when it is gone.
  TGraph* SourceGraph() const;

  void BeforeShow() override { FormShow(); }
  void AfterClose(int modalResult) override;
  void FormCreate();
  void FormShow();
  void FormClose();

public slots:
  void NextBtnClick();
  void CloseBtnClick();
  void SaveClick();
  void CopyClick();
  void PrintClick();
  void SetOptions();
  void Copycurvecordinates1Click();
  void AddgraphtoResultspage1Click();

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  // Which button a step came from, for tests that call the handler.
  bool StepForward(QObject* sender) const;
};

// Copies the settings of source's graph object that the options dialogs
// change (titles, ranges, overlays, colours, legend and the series a user
// function adds) into dest's, rebuilds a contour graph's levels and
// repaints dest.
void CopyGraphSettings(TGraph& source, TGraph& dest);
// Copies every member of the zoom window's table, arrays element by element.
void CopyGraph(const TGraph& source, TGraph& dest);

// The zoom window that is open (the start-up instance otherwise).
extern TZoomGraph* ZoomGraph;
