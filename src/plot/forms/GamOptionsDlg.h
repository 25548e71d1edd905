#pragma once
// The graph options dialog: restyles every graph of one sheet (a page of
// the main window, or the zoom window's panel) together. The caller sets
// GraphSheet and GraphCount, calls SetupFromAxes with the first graph,
// shows the dialog modally and, after OK, calls ApplyToAxes for each graph
// in the sheet's order. While the dialog is open no graph is touched: each
// page edits the settings kept for the graph its selector shows; with "All"
// (where the page offers it) what the user changes on the page goes to
// every graph and the rest stays each graph's own. Decimals count as set
// only when the user changes them; otherwise a graph's stay automatic.
#include <vector>

#include "GraphOptions.h"
#include "QtModalUI.h"
#include "XStringGrid.h"
#include "ui_GamOptionsDlg.h"

class TAxes;
class TGraph;

class TGamOptionsDlg : public TDialogForm, public Ui::TGamOptionsDlg {
  Q_OBJECT
public:
  explicit TGamOptionsDlg(QWidget* parent = nullptr);

  QWidget* GraphSheet = nullptr;  // whose TGraph children are edited (not owned)
  int GraphCount = 0;

  // Shows the controls the graph's kind has and loads the ones all graphs
  // share (colours, fonts, smoothing parameters, the user function).
  void SetupFromAxes(const TAxes& axes);
  // Writes the settings of graph index (with the shared controls) into axes.
  void ApplyToAxes(TAxes& axes, int index);

  int GetTickStyle() const;
  void SetTickStyle(int value);
  void SelectDisplayGraph(int index);
  void SelectAxesGraph(int index);
  void SelectCurveGraph(int index);
  void SelectLegendGraph(int index);

  // The settings kept per graph while the dialog is open.
  std::vector<TGraphSettings> GraphSettings;
  bool DateAxis = false;
  int DisplayGraphIndex = -1, AxesGraphIndex = -1, CurveGraphIndex = -1, LegendGraphIndex = -1;

  void BeforeShow() override { FormShow(); }
  bool CloseQuery(int modalResult) override;
  void FormShow();

public slots:
  void GselectBox1Change();
  void GselectBox2Change();
  void GSelectBox3Change();
  void GSelectBox4Change();
  void RealEditChange();
  void YIntEditExit();
  void YRangeChkClick();
  void ConfidenceChkClick();
  void OneDChkClick();
  void GamChkClick();
  void ShowpointsChkClick();
  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();

public:
  // The legend grid's editors and handlers.
  TEditCellEditor* EditCellEditor1 = nullptr;  // legend text
  TEditCellEditor* EditCellEditor2 = nullptr;  // line and symbol-line colours
  TEditCellEditor* EditCellEditor3 = nullptr;  // fill colour ("No fill" offered)
  TComboCellEditor* ComboCellEditor1 = nullptr;  // marker names
  void LegendGridDrawCell(QPainter& painter, int col, int row, const QRect& rect);
  void LegendGridDrawEditor(int col, int row, TCellEditor& editor);
  void LegendGridSetEditText(int col, int row, const QString& value);
  void LegendGridClick();
  void EditCellEditor1ElipsisClick();
  void EditCellEditor2ElipsisClick();
  void EditCellEditor3ElipsisClick();
  // "Point fill" chosen on X-Y and seasonal graphs: every series' markers
  // take it (the legend's symbol fills, which those graphs draw with).
  void ColorPickPointFillChange();
  // Each legend column at least as wide as its header text.
  void SizeLegendColumns();

private:
  // The Y ranges saved when "Equal Y scale ranges" was checked.
  std::vector<TGraphSettings> SavedY;
  TSharedGraphOptions Shared;
  std::vector<TGraph*> Graphs() const;
  // The selector's graph, or -1 for "All"; 0 with one graph.
  int Selected(const QComboBox* box) const;
  // Read a page's controls into settings (the display page with or
  // without the X title, which "All" does not offer).
  void ReadDisplay(TGraphSettings& s, bool withXTitle) const;
  void StoreAxes();
  void ReadTicksAndGrids(TGraphSettings& s) const;
  void ReadCurve(TGraphSettings& s) const;
  // "All" on a page: the page's controls as they were when it was chosen.
  struct TAllChoice {
    bool Chosen = false;
    TGraphSettings Before;
  };
  TAllChoice DisplayAll, AxesAll, CurvesAll;
  TAllChoice& AllChoice(TGraphOptionsPage page);
  TGraphSettings ReadPage(TGraphOptionsPage page) const;
  void EnterAll(TGraphOptionsPage page);
  // Gives every graph what was changed on the page while "All" was chosen;
  // false when it was not.
  bool LeaveAll(TGraphOptionsPage page);
  void StoreLegend();
  void LoadAxesRanges(const TGraphSettings& s);
  void ReadShared();
  void SetupLegendGrid();
  void PickLegendColour(bool noFill);
  // The graphs shown fill each series' markers with its own colour (X-Y and
  // seasonal graphs), so "Point fill" sets those.
  bool SeriesFills = false;
};

extern TGamOptionsDlg* GamOptionsDlg;
