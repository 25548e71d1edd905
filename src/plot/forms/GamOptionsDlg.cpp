/*
 * Edits the display options of the graphs on one sheet in a working copy; the graphs themselves
 * are written only by ApplyToAxes. SetupFromAxes has to run first: it loads the shared options and
 * fits the controls to the kind of graph, after which FormShow reads each graph into
 * GraphSettings. Each page remembers which entry it shows, with -1 for none, and a change of
 * selector stores the controls there before loading another. On OK, CloseQuery stores the pages,
 * spreads edits made under "All" and reads the shared options; ApplyToAxes is then called with a
 * graph's index.
 */
#include "GamOptionsDlg.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <cmath>

#include "Axes.h"
#include "ColorPickers.h"
#include "DateTime.h"
#include "FormRegistry.h"
#include "Graph.h"
#include "HelpLibrary.h"
#include "Markers.h"
#include "QtCanvas.h"
#include "NumEdits.h"
#include "TextUtils.h"

TGamOptionsDlg* GamOptionsDlg = nullptr;
QUILL_REGISTER_FORM(TGamOptionsDlg, new TGamOptionsDlg());

namespace {
constexpr int HelpContext = 150;
// The Julian day of day 0 of the program's dates (30 December 1899).
constexpr qint64 DateZeroJulianDay = 2415019;

// The fraction, which is the time of day, is floored away, so days before day 0 also go to the
// right date: 1.75 gives day 1 and -0.5 gives day -1. FromQDate returns whole days, so a round
// trip loses the time.
QDate ToQDate(double date) { return QDate::fromJulianDay(static_cast<qint64>(std::floor(date)) + DateZeroJulianDay); }
double FromQDate(const QDate& date) { return static_cast<double>(date.toJulianDay() - DateZeroJulianDay); }

// Rounding of the dialog: to the nearest integer, halves to even.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

double Read(TRealEdit* edit) {
  edit->ReadValue();
  return static_cast<double>(edit->Value());
}
int Read(TCardinalEdit* edit) {
  edit->ReadValue();
  return static_cast<int>(edit->Value());
}
// Negative values are shown as 0, because the cast to unsigned would turn -1 into 4294967295.
void Show(TCardinalEdit* edit, int value) { edit->SetValue(static_cast<uint32_t>(std::max(value, 0))); }

// Decimals count as set by the user once the box holds other than the
// graph's labels show.
void TakeEditedDecimals(int shown, int& decimals, bool& changed) {
  // With 2 stored, a box still at 2 leaves the flag alone, while a 3 is stored and raises it. The
  // flag is never lowered here, so an earlier edit stays counted.
  if (shown == decimals) return;
  decimals = shown;
  changed = true;
}

// A check box set from code runs its click handler as a click would.
void SetChecked(QCheckBox* box, bool checked) {
  if (box->isChecked() == checked) return;
  box->setChecked(checked);
}

// Legend grid columns.
constexpr int LineColumn = 0, FillColumn = 1, SymbolLineColumn = 2, SymbolColumn = 3, TextColumn = 4;
// Lower limits in pixels, in the order of the column constants above; SizeLegendColumns widens a
// column whose header needs more.
constexpr int LegendColumnWidths[] = {61, 60, 60, 90, 122};

// The input box of the legend text: a caption, an empty prompt and the text.
class TInputBoxForm : public TDialogForm {
public:
  TInputBoxForm(const QString& caption, const QString& value) {
    setObjectName("InputBox");
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString(), this));
    Edit = new QLineEdit(value, this);
    Edit->selectAll();
    layout->addWidget(Edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TDialogForm::OkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDialogForm::CancelClick);
    layout->addWidget(buttons);
  }
  QLineEdit* Edit;
};
}  // namespace

TGamOptionsDlg::TGamOptionsDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  // Hidden but still in use: SetupFromAxes puts the legend font size into this box and ReadShared
  // takes it out again, so the size passes through unchanged.
  LegendFontEdit->hide();
  LegendFontLabel->hide();
  // The axes' titles (variable names) are shown as they are, not as markup.
  for (QLabel* label : {XLabel, YLabel, Zlabel}) label->setTextFormat(Qt::PlainText);
  SetupLegendGrid();
  ColorPickPointFill->OnChanged = [this](TColorPickCombo&) { ColorPickPointFillChange(); };
}

void TGamOptionsDlg::HelpBtnClick() { help::ShowHelpContext(HelpContext); }

void TGamOptionsDlg::SetupLegendGrid() {
  EditCellEditor1 = new TEditCellEditor(this);
  EditCellEditor1->setObjectName("EditCellEditor1");
  EditCellEditor1->hasElipsis = true;
  // The three ellipsis editors differ in what their button opens: this one a text box, the second
  // a palette without the "no fill" choice, the third a palette with it. The second serves two
  // columns, so PickLegendColour has to ask the grid which cell is being edited.
  EditCellEditor1->OnElipsisClick = [this]() { EditCellEditor1ElipsisClick(); };
  EditCellEditor2 = new TEditCellEditor(this);
  EditCellEditor2->setObjectName("EditCellEditor2");
  EditCellEditor2->hasElipsis = true;
  EditCellEditor2->OnElipsisClick = [this]() { EditCellEditor2ElipsisClick(); };
  EditCellEditor3 = new TEditCellEditor(this);
  EditCellEditor3->setObjectName("EditCellEditor3");
  EditCellEditor3->hasElipsis = true;
  EditCellEditor3->OnElipsisClick = [this]() { EditCellEditor3ElipsisClick(); };
  ComboCellEditor1 = new TComboCellEditor(this);
  ComboCellEditor1->setObjectName("ComboCellEditor1");
  ComboCellEditor1->SetStyle(TComboStyle::csDropDownList);

  TXStringGrid& grid = *LegendGrid;
  grid.SetColCount(5);
  grid.ImmediateEditMode = true;
  grid.MultiLine = false;
  grid.FixedLineColor = clBlack;
  SizeLegendColumns();
  // Columns move on screen only: the cells keep their columns, so what a
  // column holds never depends on where the user dragged it.
  grid.horizontalHeader()->setSectionsMovable(true);
  grid.Column(LineColumn).SetEditor(EditCellEditor2);
  grid.Column(FillColumn).SetEditor(EditCellEditor3);
  grid.Column(SymbolLineColumn).SetEditor(EditCellEditor2);
  grid.Column(SymbolColumn).SetEditor(ComboCellEditor1);
  grid.Column(TextColumn).SetEditor(EditCellEditor1);
  for (int c : {LineColumn, FillColumn, SymbolLineColumn, TextColumn}) grid.Column(c).EditorInheritsCellProps = true;
  grid.Column(TextColumn).EditorInheritsCellProps = false;
  grid.OnDrawCell = [this](QPainter& p, int col, int row, const QRect& r, bool) { LegendGridDrawCell(p, col, row, r); };
  grid.OnDrawEditor = [this](TXStringGrid&, int col, int row, TCellEditor& editor) { LegendGridDrawEditor(col, row, editor); };
  grid.OnSetEditText = [this](int col, int row, const QString& value) { LegendGridSetEditText(col, row, value); };
  grid.OnClick = [this]() { LegendGridClick(); };
}

void TGamOptionsDlg::SizeLegendColumns() {
  // Wide enough for the header's text in the header's font ("Line colour"
  // was cut to "Line colou").
  TXStringGrid& grid = *LegendGrid;
  for (int c = 0; c < 5; ++c)
    grid.Column(c).SetWidth(std::max(LegendColumnWidths[c], grid.horizontalHeader()->sectionSizeHint(c)));
}

std::vector<TGraph*> TGamOptionsDlg::Graphs() const {
  std::vector<TGraph*> graphs;
  // Takes only direct children of the sheet, in child order. That order fixes the index of each
  // graph in GraphSettings and in the selectors, so a caller of ApplyToAxes has to number the
  // graphs in the same way. Without a sheet the list is empty.
  if (GraphSheet)
    for (TGraph* g : GraphSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly)) graphs.push_back(g);
  return graphs;
}

int TGamOptionsDlg::Selected(const QComboBox* box) const {
  // "All" is the item after the last graph: with 3 graphs, items 0 to 2 are graphs and item 3
  // gives -1. A box with no current item counts as graph 0, and so does any state of the box when
  // there is a single graph.
  if (GraphCount <= 1) return 0;
  const int index = box->currentIndex();
  return index > GraphCount - 1 ? -1 : std::max(index, 0);
}

int TGamOptionsDlg::GetTickStyle() const {
  if (TickInside->isChecked()) return -1;
  if (TickNone->isChecked()) return 0;
  // Outside is the answer when neither of the other two buttons is checked.
  return 1;
}

void TGamOptionsDlg::SetTickStyle(int value) {
  if (value == -1) TickInside->setChecked(true);
  else if (value == 1) TickOutside->setChecked(true);
  else if (value == 0) TickNone->setChecked(true);
}

void TGamOptionsDlg::SetupFromAxes(const TAxes& a) {
  const TGraphKind kind = a.GraphKind;
  const bool partial = kind == gkGamPartial;
  const bool xy = kind == gkXY || kind == gkSeasonal;
  const bool hasZ = !a.ZSeries.Empty();
  // Tells ColorPickPointFillChange whether a pick goes to the legend fills of every series (XY and
  // seasonal plots) or is just the shared bar fill. It is set before the colour pickers are loaded
  // below.
  SeriesFills = xy;
  for (QWidget* w : std::initializer_list<QWidget*>{ZTitleEdit, ZtitleLabel, Zlabel, Zminedit, ZMaxEdit, ZIntEdit, ZDecEdit}) {
    w->setVisible(hasZ);
    w->setEnabled(hasZ);
  }
  DateGrp->setVisible(a.DateAxis);
  FunctionEdit->setVisible(!partial);
  FunctionLabel->setVisible(!partial);
  LegendChk->setVisible(xy);
  PageControl1->setTabVisible(PageControl1->indexOf(LegendSheet), xy);
  XAxisAngledChk->setVisible(!partial);
  ColorPickPointFill->setVisible(!partial);
  ColorPickPointFill->SetCaption(xy ? "Point fill" : "Bar fill");
  PointSizeEdit->setVisible(xy);
  PointLabel->setVisible(xy);
  ShowpointsChk->setVisible(xy);
  if (xy) ShowpointsChk->setText("Show points");
  Xgridchk->setVisible(partial || xy);
  YGridChk->setVisible(true);
  XtitleEdit->setVisible(partial || xy);
  XtitleLabel->setVisible(partial || xy);
  // An X range is edited either as numbers or as dates. Numbers serve partial plots and XY or
  // seasonal plots without a date axis; with a date axis the date boxes take their place, and
  // other kinds show neither.
  const bool xEdits = partial || (xy && !a.DateAxis);
  for (QWidget* w : std::initializer_list<QWidget*>{Xminedit, XMaxEdit, XIntEdit, XDecEdit}) w->setVisible(xEdits);
  const bool dates = xy && a.DateAxis;
  for (QWidget* w : std::initializer_list<QWidget*>{XMinDate, XMaxDate, Xaxisinterval}) w->setVisible(dates);
  PageControl1->setTabVisible(PageControl1->indexOf(SmoothSheet), partial || xy);

  Shared.LoadFrom(a);
  ColorPickBackGround->SetActiveColor(Shared.BackGroundColor);
  ColorPickLine->SetActiveColor(Shared.LineColor);
  ColorPickAxes->SetActiveColor(Shared.AxesColor);
  ColorPicktext->SetActiveColor(Shared.TextColor);
  // For XY and seasonal plots the box is not loaded from the shared colour, because a pick there
  // recolours the series of every graph instead.
  if (!xy) ColorPickPointFill->SetActiveColor(Shared.PointFillColor);
  ShowColorChk->setChecked(Shared.BlackAndWhite);
  Show(TitleFontEdit, Shared.TitleFontSize);
  Show(AxesFontEdit, Shared.AxesFontSize);
  Show(LegendFontEdit, Shared.LegendFontSize);
  SetChecked(ConfidenceChk, Shared.Showsd);
  Show(LimitsEdit, Shared.ConfidenceLevel);
  SpanEdit->setValue(Shared.SpanPercent);
  Show(QuantileEdit, Shared.QuantilePercent);
  NiterationsEdit->setValue(Shared.LowessIterations);
  if (!partial) {
    GamEdit->setValue(Shared.GamDf);
    Show(PointSizeEdit, Shared.PointSize);
    // A partial plot leaves DateAxis as an earlier setup set it. Code that depends on it therefore
    // also tests whether the date boxes are hidden.
    DateAxis = Shared.DateAxis;
  }
  if (xy) FunctionEdit->setText(QString::fromStdString(Shared.FunctionText));
}

void TGamOptionsDlg::FormShow() {
  Cancelled = false;
  SizeLegendColumns();
  YRangeChk->setVisible(GraphCount > 1);
  // Saved ranges belong to the show that saved them.
  SavedY.clear();
  {
    // Signals are blocked because YRangeChkClick treats an empty SavedY as a request to save and
    // equalise; unchecking the box from here must not set that off.
    const QSignalBlocker quiet(YRangeChk);
    YRangeChk->setChecked(false);
  }
  QComboBox* selectors[] = {Gselectbox1, GselectBox2, GSelectBox3, GSelectBox4};
  QLabel* labels[] = {GraphLabel1, GraphLabel2, GraphLabel3, GraphLabel4};
  for (int i = 0; i < 4; ++i) {
    selectors[i]->clear();
    selectors[i]->setVisible(GraphCount > 1);
    labels[i]->setVisible(GraphCount > 1);
  }
  {
    QStringList names;
    for (const char* name : MarkerNames) names << name;
    ComboCellEditor1->SetItems(names);
  }
  GraphSettings.clear();
  // SetupFromAxes put the shared confidence level into this box. It is read once and given to each
  // graph below, replacing the level TGraphSettings::From took.
  const int level = Read(LimitsEdit);
  for (TGraph* graph : Graphs()) {
    const TAxes& a = *graph->Axes;
    SDChk->setVisible(a.GraphKind == gkGamPartial);
    // Other kinds are listed by their X title, XY and seasonal plots by their group title, as are
    // graphs whose X title is blank.
    const bool named = !Trim(a.XTitle).empty() && a.GraphKind != gkXY && a.GraphKind != gkSeasonal;
    const QString entry = QString::fromStdString(named ? a.XTitle : a.GroupTitle);
    for (QComboBox* box : selectors) box->addItem(entry);
    XLabel->setText(QString::fromStdString(a.XTitle));
    YLabel->setText(QString::fromStdString(a.YTitle));
    Zlabel->setText(QString::fromStdString(a.ZTitle));
    TGraphSettings s = TGraphSettings::From(a);
    s.ConfidenceLevel = level;
    GraphSettings.push_back(std::move(s));
  }
  // The selectors are judged by GraphCount, so the list is made exactly that long: missing entries
  // are filled with defaults and surplus ones dropped. An index below GraphCount is then valid
  // even if the sheet holds fewer graphs.
  GraphSettings.resize(static_cast<size_t>(std::max(GraphCount, 0)));
  // The legend selector, the fourth, gets no "All" item, since the rows of its grid belong to one
  // graph.
  if (GraphCount > 1)
    for (int i = 0; i < 3; ++i) selectors[i]->addItem("All");
  for (QComboBox* box : selectors) box->setCurrentIndex(0);
  // Without this reset, the first Select call for each page would store controls left from an
  // earlier show into the settings just read.
  DisplayGraphIndex = AxesGraphIndex = CurveGraphIndex = LegendGraphIndex = -1;
  DisplayAll = AxesAll = CurvesAll = TAllChoice();
  if (!GraphSettings.empty()) {
    SelectDisplayGraph(0);
    SelectAxesGraph(0);
    SelectCurveGraph(0);
    SelectLegendGraph(0);
  }
  // The boxes may still be disabled from a previous show that ended with "All" chosen.
  for (QWidget* w : std::initializer_list<QWidget*>{Xminedit, XMaxEdit, XIntEdit, XDecEdit, YMinEdit, YmaxEdit, YIntEdit,
                                                    YDecedit, Zminedit, ZMaxEdit, ZIntEdit, ZDecEdit, XtitleEdit})
    w->setEnabled(true);
  // The order matters for LimitsEdit: ConfidenceChkClick enables it from the confidence box alone,
  // and OneDChkClick then narrows that to cases where the loess curve is on as well.
  ShowpointsChkClick();
  ConfidenceChkClick();
  OneDChkClick();
  GamChkClick();
}

// --- Switching graphs -----------------------------------------------------

// "All" on a page: the page's controls keep showing the graph shown
// before, whose edits are kept for it; what the user changes from then on
// goes to every graph when "All" is left or at OK (LeaveAll).
void TGamOptionsDlg::EnterAll(TGraphOptionsPage page) {
  TAllChoice& all = AllChoice(page);
  all.Chosen = true;
  // This snapshot is what LeaveAll compares with, so it has to be taken after the previous graph's
  // edits are stored and before the user changes anything under "All".
  all.Before = ReadPage(page);
}

bool TGamOptionsDlg::LeaveAll(TGraphOptionsPage page) {
  TAllChoice& all = AllChoice(page);
  if (!all.Chosen) return false;
  all.Chosen = false;
  // Only differences between the snapshot and the controls are passed on. If the point size goes
  // from 3 to 5 under "All", each graph gets 5 but keeps its own title. Clearing Chosen first
  // makes a second call do nothing.
  const TGraphSettings after = ReadPage(page);
  for (TGraphSettings& s : GraphSettings) CopyChangedSettings(page, all.Before, after, s);
  return true;
}

TGamOptionsDlg::TAllChoice& TGamOptionsDlg::AllChoice(TGraphOptionsPage page) {
  return page == TGraphOptionsPage::Display ? DisplayAll : page == TGraphOptionsPage::Axes ? AxesAll : CurvesAll;
}

TGraphSettings TGamOptionsDlg::ReadPage(TGraphOptionsPage page) const {
  // Fields that a page does not read keep their defaults in both snapshots, so they never look
  // changed. That is why the X title and the axis ranges are left out: their boxes are disabled
  // under "All", and they stay individual to each graph.
  TGraphSettings s;
  if (page == TGraphOptionsPage::Display) ReadDisplay(s, false);
  else if (page == TGraphOptionsPage::Axes) ReadTicksAndGrids(s);
  else ReadCurve(s);
  return s;
}

void TGamOptionsDlg::GselectBox1Change() {
  const int g = Selected(Gselectbox1);
  XtitleEdit->setEnabled(g >= 0);
  // Has to come before the Select call below, which loads the controls with another graph and
  // would wipe out the edits made under "All".
  if (LeaveAll(TGraphOptionsPage::Display)) DisplayGraphIndex = -1;
  if (g >= 0) {
    SelectDisplayGraph(g);
  } else {
    // Index -1 stores the graph shown so far and loads nothing. Its index is then dropped, or the
    // next store would write the edits meant for all graphs into that one as well.
    SelectDisplayGraph(-1);
    DisplayGraphIndex = -1;
    EnterAll(TGraphOptionsPage::Display);
  }
}

void TGamOptionsDlg::GselectBox2Change() {
  const int g = Selected(GselectBox2);
  // Ranges, intervals and decimals are per graph, so they are locked under "All"; tick style,
  // grids and angled labels stay open and are what ReadPage compares.
  for (QWidget* w : std::initializer_list<QWidget*>{Xminedit, XMaxEdit, XIntEdit, XDecEdit, YMinEdit, YmaxEdit, YIntEdit,
                                                    YDecedit, Zminedit, ZMaxEdit, ZIntEdit, ZDecEdit, XMinDate, XMaxDate})
    w->setEnabled(g >= 0);
  if (GraphSettings.empty()) return;
  // Also called when the page changes: "All" left and chosen again keeps
  // what was changed meanwhile.
  if (LeaveAll(TGraphOptionsPage::Axes)) AxesGraphIndex = -1;
  if (g >= 0) {
    SelectAxesGraph(g);
  } else {
    SelectAxesGraph(-1);
    AxesGraphIndex = -1;
    EnterAll(TGraphOptionsPage::Axes);
  }
}

void TGamOptionsDlg::GSelectBox3Change() {
  const int g = Selected(GSelectBox3);
  if (LeaveAll(TGraphOptionsPage::Curves)) CurveGraphIndex = -1;
  if (g >= 0) {
    SelectCurveGraph(g);
  } else {
    SelectCurveGraph(-1);
    CurveGraphIndex = -1;
    EnterAll(TGraphOptionsPage::Curves);
  }
}

// There is no "All" here, so the item number is the graph's index.
void TGamOptionsDlg::GSelectBox4Change() { SelectLegendGraph(GraphCount <= 1 ? 0 : GSelectBox4->currentIndex()); }

void TGamOptionsDlg::SelectDisplayGraph(int index) {
  // Storing comes before the range check, so an index of -1 acts as "store only".
  // DisplayGraphIndex then still names the same graph, whose controls remain on screen.
  if (DisplayGraphIndex >= 0) ReadDisplay(GraphSettings[DisplayGraphIndex], true);
  if (index < 0 || index >= static_cast<int>(GraphSettings.size())) return;
  DisplayGraphIndex = index;
  const TGraphSettings& s = GraphSettings[index];
  TitleEdit->setText(QString::fromStdString(s.Title));
  XtitleEdit->setText(QString::fromStdString(s.XTitle));
  YTitleEdit->setText(QString::fromStdString(s.YTitle));
  ZTitleEdit->setText(QString::fromStdString(s.ZTitle));
  LegendChk->setChecked(s.Legend);
  // isHidden is true only for a box that was itself hidden. isVisible would also be false while
  // another tab is in front, and the setting would be skipped.
  if (!SDChk->isHidden()) SDChk->setChecked(s.Showsd);
  SetChecked(ShowpointsChk, s.ShowPoints);
  Show(PointSizeEdit, s.PointSize);
  XtitleEdit->setEnabled(true);
}

void TGamOptionsDlg::ReadDisplay(TGraphSettings& s, bool withXTitle) const {
  s.Title = TitleEdit->text().toStdString();
  if (withXTitle) s.XTitle = XtitleEdit->text().toStdString();
  s.YTitle = YTitleEdit->text().toStdString();
  s.ZTitle = ZTitleEdit->text().toStdString();
  s.Legend = LegendChk->isChecked();
  if (!SDChk->isHidden()) s.Showsd = SDChk->isChecked();
  s.ShowPoints = ShowpointsChk->isChecked();
  s.PointSize = Read(PointSizeEdit);
}

void TGamOptionsDlg::LoadAxesRanges(const TGraphSettings& s) {
  Xminedit->SetValue(s.XMin);
  XMaxEdit->SetValue(s.XMax);
  XIntEdit->SetValue(TickInterval(s.XMin, s.XMax, s.XTick));
  Show(XDecEdit, s.XDecimals);
  YMinEdit->SetValue(s.YMin);
  YmaxEdit->SetValue(s.YMax);
  YIntEdit->SetValue(TickInterval(s.YMin, s.YMax, s.YTick));
  Show(YDecedit, s.YDecimals);
  Zminedit->SetValue(s.ZMin);
  ZMaxEdit->SetValue(s.ZMax);
  ZIntEdit->SetValue(TickInterval(s.ZMin, s.ZMax, s.ZTick));
  Show(ZDecEdit, s.ZDecimals);
}

void TGamOptionsDlg::SelectAxesGraph(int index) {
  if (AxesGraphIndex >= 0) StoreAxes();
  if (index < 0 || index >= static_cast<int>(GraphSettings.size())) return;
  AxesGraphIndex = index;
  const TGraphSettings& s = GraphSettings[index];
  XLabel->setText(QString::fromStdString(s.XTitle));
  LoadAxesRanges(s);
  XMinDate->setDate(ToQDate(s.XMin));
  XMaxDate->setDate(ToQDate(s.XMax));
  QRadioButton* formats[] = {DateFormat0, DateFormat1, DateFormat2, DateFormat3, DateFormat4, DateFormat5};
  // The item of the graph's own format shows a date in that format, which
  // it also gives back (ChosenDateFormat).
  const int own = std::clamp(s.DateFormatCode, 0, 5);
  // A button's original text is saved in a property the first time through, because the sample
  // date replaces it; the other five get that text back when a graph with a different format is
  // shown. The sample's day is 14, so it cannot be mistaken for a month.
  for (int i = 0; i < 6; ++i) {
    QRadioButton* b = formats[i];
    if (!b->property("presetText").isValid()) b->setProperty("presetText", b->text());
    b->setText(i == own && !s.DateFormat.empty() ? QString::fromStdString(TAxes::FormatDate(EncodeDate(2010, 2, 14), s.DateFormat))
                                                 : b->property("presetText").toString());
  }
  formats[own]->setChecked(true);
  TimeIntervalEdit->setValue(s.DateStepCount);
  (s.DateInterval == 3 ? Yearlybtn : s.DateInterval == 2 ? Monthlybtn : Dailybtn)->setChecked(true);
  SetTickStyle(s.Inside);
  Xgridchk->setChecked(s.ShowXGrid);
  YGridChk->setChecked(s.ShowYGrid);
  XAxisAngledChk->setChecked(s.AngledXLabels);
}

void TGamOptionsDlg::StoreAxes() {
  // AxesGraphIndex must name an entry; SelectAxesGraph checks that before calling.
  TGraphSettings& s = GraphSettings[AxesGraphIndex];
  {
    s.XMin = Read(Xminedit);
    s.XMax = Read(XMaxEdit);
    // The date boxes override the numbers just read, as the numeric boxes are hidden on a date
    // axis. The hidden test is needed too, since DateAxis can be left over from an earlier setup.
    if (DateAxis && !XMinDate->isHidden()) {
      s.XMin = FromQDate(XMinDate->date());
      s.XMax = FromQDate(XMaxDate->date());
      QRadioButton* formats[] = {DateFormat0, DateFormat1, DateFormat2, DateFormat3, DateFormat4, DateFormat5};
      for (int i = 0; i < 6; ++i)
        if (formats[i]->isChecked()) s.DateFormatCode = i;
      s.DateStepCount = TimeIntervalEdit->value();
      if (Dailybtn->isChecked()) s.DateInterval = 1;
      else if (Monthlybtn->isChecked()) s.DateInterval = 2;
      else if (Yearlybtn->isChecked()) s.DateInterval = 3;
    }
    // Turns the spacing shown by LoadAxesRanges back into a tick count. It has to follow the date
    // branch so that it uses the final minimum and maximum.
    s.XTick = TicksFromInterval(s.XMin, s.XMax, Read(XIntEdit));
    TakeEditedDecimals(Read(XDecEdit), s.XDecimals, s.XDecimalsChanged);
    s.YMin = Read(YMinEdit);
    s.YMax = Read(YmaxEdit);
    s.YTick = TicksFromInterval(s.YMin, s.YMax, Read(YIntEdit));
    TakeEditedDecimals(Read(YDecedit), s.YDecimals, s.YDecimalsChanged);
    s.ZMin = Read(Zminedit);
    s.ZMax = Read(ZMaxEdit);
    const double zInterval = Read(ZIntEdit);
    // With an interval of 0 or less the Z tick count stays and the box is put to 1, so that the
    // next read finds a usable number.
    if (zInterval > 0) s.ZTick = TicksFromInterval(s.ZMin, s.ZMax, zInterval);
    else ZIntEdit->SetValue(1);
    TakeEditedDecimals(Read(ZDecEdit), s.ZDecimals, s.ZDecimalsChanged);
  }
  ReadTicksAndGrids(s);
}

void TGamOptionsDlg::ReadTicksAndGrids(TGraphSettings& s) const {
  s.Inside = GetTickStyle();
  s.ShowXGrid = Xgridchk->isChecked();
  s.ShowYGrid = YGridChk->isChecked();
  s.AngledXLabels = XAxisAngledChk->isChecked();
}

void TGamOptionsDlg::SelectCurveGraph(int index) {
  if (CurveGraphIndex >= 0) ReadCurve(GraphSettings[CurveGraphIndex]);
  if (index < 0 || index >= static_cast<int>(GraphSettings.size())) return;
  CurveGraphIndex = index;
  const TGraphSettings& s = GraphSettings[index];
  SetChecked(LinChk, s.ShowLinear);
  SetChecked(LoglogChk, s.ShowLogLog);
  SetChecked(QuantileChk, s.ShowQuantile);
  SetChecked(OneDChk, s.ShowLowess);
  SetChecked(TwoDchk, s.ShowLoess);
  SetChecked(GamChk, s.ShowGam);
  GamEdit->setValue(s.GamDf);
  // Span and quantile are stored as fractions and shown as percentages. Rounding matters: 0.29 *
  // 100 comes out just below 29 in binary, and truncation would show 28.
  SpanEdit->setValue(RoundHalfEven(s.Span * 100));
  Show(QuantileEdit, RoundHalfEven(s.Quantile * 100));
  NiterationsEdit->setValue(s.LowessIterations);
  Show(LimitsEdit, s.ConfidenceLevel);
  if (ConfidenceChk->isEnabled()) SetChecked(ConfidenceChk, s.Showsd);
  LoglogChk->setEnabled(!s.NoLogLog);
}

void TGamOptionsDlg::ReadCurve(TGraphSettings& s) const {
  s.ShowLinear = LinChk->isChecked();
  s.ShowLogLog = LoglogChk->isChecked();
  s.ShowQuantile = QuantileChk->isChecked();
  s.ShowLowess = OneDChk->isChecked();
  s.ShowLoess = TwoDchk->isChecked();
  s.ShowGam = GamChk->isChecked();
  s.GamDf = GamEdit->value();
  s.Span = SpanEdit->value() / 100.0;
  s.Quantile = Read(QuantileEdit) / 100.0;
  s.LowessIterations = NiterationsEdit->value();
  s.ConfidenceLevel = Read(LimitsEdit);
  // The standard deviation setting has one owner at a time: SDChk on the display page when that
  // box is in use, this one otherwise. ReadDisplay makes the opposite test, so the two pages do
  // not overwrite each other.
  if (SDChk->isHidden()) s.Showsd = ConfidenceChk->isChecked();
}

void TGamOptionsDlg::SelectLegendGraph(int index) {
  if (LegendGraphIndex >= 0) StoreLegend();
  if (index < 0 || index >= static_cast<int>(GraphSettings.size())) return;
  LegendGraphIndex = index;
  if (GSelectBox4->count() > index) GSelectBox4->setCurrentIndex(index);
  const TGraphSettings& s = GraphSettings[index];
  const int n = s.LegendNames.Length();
  TXStringGrid& grid = *LegendGrid;
  // An editor still open belongs to a row of the previous graph, so it is cleared before the rows
  // are replaced.
  if (grid.ActiveEditor) grid.ActiveEditor->Clear();
  // Row 0 is the header, so legend entry j sits in row j + 1. The colour and symbol lists are read
  // at the same positions as the names and must be at least as long.
  grid.SetRowCount(n + 1);
  for (int j = 0; j < n; ++j) {
    const int row = j + 1;
    grid.SetCells(TextColumn, row, QString::fromStdString(Trim(s.LegendNames[j])));
    for (int c : {LineColumn, FillColumn, SymbolLineColumn}) grid.SetCells(c, row, "");
    grid.SetObjects(LineColumn, row, static_cast<int>(s.LegendLineColors[j]));
    grid.SetObjects(FillColumn, row, static_cast<int>(s.LegendFillColors[j]));
    grid.SetObjects(SymbolLineColumn, row, static_cast<int>(s.LegendSymbolColors[j]));
    const int marker = s.LegendSymbols[j];
    grid.SetObjects(SymbolColumn, row, marker);
    // The object keeps the full marker number while the cell shows a name picked by its last
    // digit: 12 shows the name at index 2. A negative number shows "none".
    grid.SetCells(SymbolColumn, row, marker < 0 ? "none" : MarkerNames[static_cast<size_t>(marker % 10)]);
  }
  grid.setEnabled(n > 0);
  grid.viewport()->update();
}

void TGamOptionsDlg::StoreLegend() {
  TGraphSettings& s = GraphSettings[LegendGraphIndex];
  TXStringGrid& grid = *LegendGrid;
  // An editor still open writes back first.
  if (grid.ActiveEditor) grid.ActiveEditor->ExitEdit();
  // The smaller of the two counts keeps the loop inside both the names and the grid, should they
  // differ.
  const int n = std::min(s.LegendNames.Length(), grid.RowCount() - 1);
  for (int j = 0; j < n; ++j) {
    const int row = j + 1;
    s.LegendNames[j] = grid.Cells(TextColumn, row).toStdString();
    s.LegendLineColors[j] = grid.Objects(LineColumn, row);
    s.LegendFillColors[j] = grid.Objects(FillColumn, row);
    s.LegendSymbolColors[j] = grid.Objects(SymbolLineColumn, row);
    // The kept number holds the tens of an unfilled marker; a name chosen
    // anew keeps them, so an unfilled marker stays unfilled.
    const int kept = grid.Objects(SymbolColumn, row);
    const int chosen = MarkerIndex(grid.Cells(SymbolColumn, row).toStdString().c_str());
    // With 12 kept and the name at index 4 chosen, the result is 10 + 4 = 14. If
    // LegendGridSetEditText has already stored 14, the same sum gives 14 again.
    s.LegendSymbols[j] = chosen < 0 ? chosen : (kept >= 0 ? kept / 10 * 10 : 0) + chosen;
  }
}

void TGamOptionsDlg::LegendGridDrawCell(QPainter& painter, int col, int row, const QRect& rect) {
  // The header row and the text column are not painted here.
  if (row < 1 || col > SymbolColumn) return;
  painter.fillRect(rect, ToQColor(clWindow));
  const TXStringGrid& grid = *LegendGrid;
  const int object = grid.Objects(col, row);
  if (col == LineColumn) {
    QPen pen(ToQColor(static_cast<TColor>(object)));
    pen.setWidth(3);
    painter.setPen(pen);
    const int y = rect.top() + rect.height() / 2;
    painter.drawLine(rect.left() + 5, y, rect.right() - 5, y);
  } else if (col == FillColumn || col == SymbolLineColumn) {
    // The fill and symbol line columns both draw the same sample marker with the row's two
    // colours, so a change in either shows in both. Size and colour mode come from the first
    // graph, whichever one is selected.
    const bool colored = GraphSettings.empty() || GraphSettings[0].ShowColor;
    const int size = GraphSettings.empty() ? 3 : GraphSettings[0].PointSize;
    TQtCanvas canvas(painter);
    const auto fill = static_cast<TColor>(grid.Objects(FillColumn, row));
    const auto line = static_cast<TColor>(grid.Objects(SymbolLineColumn, row));
    DrawMarker(canvas, rect.left() + rect.width() / 2, rect.top() + rect.height() / 2, 0, size, fill, line, 1, colored,
               colored);
  } else {
    painter.setPen(Qt::black);
    painter.setFont(LegendGrid->Column(col).Font);
    painter.drawText(rect.left() + RoundHalfEven(0.2 * rect.width()), rect.top(), rect.width(), rect.height(),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, grid.Cells(col, row));
  }
}

void TGamOptionsDlg::LegendGridDrawEditor(int col, int row, TCellEditor& editor) {
  auto* meta = dynamic_cast<TMetaCellEditor*>(&editor);
  if (!meta || !meta->GetControl() || !meta->GetControl()->isEnabled()) return;
  TXStringGrid& grid = *LegendGrid;
  grid.Column(col).PlaceEditor(row);
  // A typed character has chosen already.
  if (col == SymbolColumn && row >= 1)
    if (auto* combo = ComboCellEditor1->Combo(); combo && combo->currentIndex() < 0)
      combo->setCurrentIndex(combo->findText(grid.Cells(col, row), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TGamOptionsDlg::LegendGridSetEditText(int col, int row, const QString& value) {
  if (col != SymbolColumn || row < 1) return;
  // The full number is kept in the cell's object. Choosing "none" loses the tens: from 12 it
  // stores a negative number, and choosing the name at index 4 afterwards gives 4, not 14.
  const int old = LegendGrid->Objects(col, row);
  const int chosen = MarkerIndex(value.toStdString().c_str());
  // "none" is no marker whatever the tens were.
  LegendGrid->SetObjects(col, row, chosen < 0 ? chosen : (old >= 0 ? old / 10 * 10 : 0) + chosen);
}

void TGamOptionsDlg::LegendGridClick() {
  TXStringGrid& grid = *LegendGrid;
  if (grid.Col() != TextColumn || grid.Row() < 1) return;
  // An entry whose text is "none" cannot be edited; clicking another row enables the editor again.
  if (QWidget* control = EditCellEditor1->GetControl()) control->setEnabled(grid.Cells(TextColumn, grid.Row()) != "none");
}

void TGamOptionsDlg::EditCellEditor1ElipsisClick() {
  TEditInplace* edit = EditCellEditor1->Edit();
  if (!edit) return;
  TInputBoxForm box("Legend text", edit->text());
  // The text goes into the open cell editor, not into the settings. StoreLegend closes that editor
  // before it reads the grid, which is how the text gets there.
  if (ModalUI().ShowModal(box) == mrOk) edit->setText(box.Edit->text());
}

void TGamOptionsDlg::PickLegendColour(bool noFill) {
  if (!ColorEditor) return;
  TXStringGrid& grid = *LegendGrid;
  // The cell being edited takes precedence over the current cell; the current one is used when no
  // editor position is set.
  const int col = grid.EditorCol >= 0 ? grid.EditorCol : grid.Col();
  const int row = grid.EditorRow >= 1 ? grid.EditorRow : grid.Row();
  if (row < 1 || col < 0) return;
  // The palette opens beside the cell: left at the column's right edge,
  // bottom at the row's bottom edge.
  const QRect cell = grid.CellRect(col, row);
  const QPoint corner = grid.viewport()->mapToGlobal(QPoint(cell.right() + 1, cell.bottom() + 1));
  ColorEditor->move(corner.x(), corner.y() - ColorEditor->height());
  ColorEditor->Color = static_cast<TColor>(grid.Objects(col, row));
  ColorEditor->ShowNoFill = noFill;
  if (ModalUI().ShowModal(*ColorEditor) == mrOk) {
    // The colour is only put into the grid cell here; StoreLegend copies it to the graph's
    // settings later.
    grid.SetObjects(col, row, static_cast<int>(ColorEditor->Color));
    grid.viewport()->update();
  }
}

void TGamOptionsDlg::ColorPickPointFillChange() {
  if (!SeriesFills || GraphSettings.empty()) return;
  const TColor fill = ColorPickPointFill->ActiveColor();
  // The grid's own edits are kept first, then it shows the new fills.
  const int shown = LegendGraphIndex;
  if (shown >= 0) StoreLegend();
  for (TGraphSettings& s : GraphSettings)
    for (int j = 0; j < s.LegendFillColors.Length(); ++j) s.LegendFillColors[j] = fill;
  // Marks the grid as showing no graph, so that SelectLegendGraph reloads it without storing
  // first. Otherwise the old fills still in the grid would overwrite the new ones. If no graph was
  // shown, the call does nothing.
  LegendGraphIndex = -1;
  SelectLegendGraph(shown);
}

void TGamOptionsDlg::EditCellEditor2ElipsisClick() { PickLegendColour(false); }
void TGamOptionsDlg::EditCellEditor3ElipsisClick() { PickLegendColour(true); }

// --- Edits and switches ------------------------------------------------------

void TGamOptionsDlg::RealEditChange() {
  const std::pair<TCardinalEdit*, std::pair<TRealEdit*, TRealEdit*>> rows[] = {
      {XDecEdit, {Xminedit, XMaxEdit}}, {YDecedit, {YMinEdit, YmaxEdit}}, {ZDecEdit, {Zminedit, ZMaxEdit}}};
  for (const auto& [decimals, edits] : rows) {
    // Only the row whose decimals box sent the signal is reformatted; a direct call has no sender
    // and does all three.
    if (sender() && sender() != decimals) continue;
    const std::string text = Trim(decimals->text().toStdString());
    if (text.empty()) continue;
    edits.first->SetFormatString("%-9." + text + "f");
    edits.second->SetFormatString("%-9." + text + "f");
  }
}

void TGamOptionsDlg::YIntEditExit() {
  // Only X and Y follow their interval; an interval of 0 or less changes
  // nothing (it would divide by zero).
  const std::pair<TRealEdit*, std::array<QLineEdit*, 3>> rows[] = {
      {XIntEdit, {Xminedit, XMaxEdit, XDecEdit}}, {YIntEdit, {YMinEdit, YmaxEdit, YDecedit}}};
  for (const auto& [interval, edits] : rows) {
    if (sender() != interval) continue;
    const double step = Read(interval);
    if (!(step > 0)) return;
    auto* min = static_cast<TRealEdit*>(edits[0]);
    auto* max = static_cast<TRealEdit*>(edits[1]);
    // 0 to 10 with an interval of 3 gives 3 intervals, and the maximum moves to 9 below. The cap
    // holds the count at MaxTickCount, so a very small interval pulls the maximum in instead of
    // asking for more ticks.
    const int n = std::min(RoundHalfEven((Read(max) - Read(min)) / step), MaxTickCount);
    std::string text = Trim(interval->text().toStdString());
    const size_t point = text.find('.');
    int decimals = 0;
    if (point != std::string::npos) {
      // Trailing zeros do not count as decimals: "0.250" leaves "25", so 2, and "3.00" leaves
      // nothing, so 0.
      std::string digits = text.substr(point + 1);
      while (!digits.empty() && digits.back() == '0') digits.pop_back();
      decimals = static_cast<int>(digits.size());
    }
    Show(static_cast<TCardinalEdit*>(edits[2]), decimals);
    max->SetValue(n * step + Read(min));
  }
}

void TGamOptionsDlg::YRangeChkClick() {
  if (SavedY.empty() || YRangeChk->isChecked()) {
    // The copy has to be made before EqualiseYRanges changes the settings, as it is what
    // unchecking goes back to.
    SavedY = GraphSettings;
    EqualiseYRanges(GraphSettings);
  } else {
    // Only the Y range, ticks and decimals go back, so other edits made while the ranges were
    // equal survive.
    for (size_t g = 0; g < GraphSettings.size() && g < SavedY.size(); ++g) {
      GraphSettings[g].YMax = SavedY[g].YMax;
      GraphSettings[g].YMin = SavedY[g].YMin;
      GraphSettings[g].YTick = SavedY[g].YTick;
      GraphSettings[g].YDecimals = SavedY[g].YDecimals;
      GraphSettings[g].YDecimalsChanged = SavedY[g].YDecimalsChanged;
    }
    SavedY.clear();
  }
  // The boxes of the graph on screen are refreshed as well; otherwise the next StoreAxes would
  // write their old numbers over the range just set.
  if (AxesGraphIndex >= 0 && AxesGraphIndex < static_cast<int>(GraphSettings.size())) {
    const TGraphSettings& s = GraphSettings[AxesGraphIndex];
    YmaxEdit->SetValue(s.YMax);
    YMinEdit->SetValue(s.YMin);
    Show(YDecedit, s.YDecimals);
    YIntEdit->SetValue(TickInterval(s.YMin, s.YMax, s.YTick));
  }
}

void TGamOptionsDlg::ShowpointsChkClick() {
  PointSizeEdit->setEnabled(ShowpointsChk->isChecked());
  PointLabel->setEnabled(ShowpointsChk->isChecked());
}

void TGamOptionsDlg::ConfidenceChkClick() {
  LimitsEdit->setEnabled(ConfidenceChk->isChecked());
  LimitsLabel->setEnabled(ConfidenceChk->isChecked());
}

void TGamOptionsDlg::OneDChkClick() {
  // Serves more than one curve switch, so it looks at the states of the boxes and not at the
  // sender. Iterations belong to lowess, the span to lowess or loess, and confidence limits to
  // loess; the level box also needs the confidence box checked.
  const bool lowess = OneDChk->isChecked(), loess = TwoDchk->isChecked(), gam = GamChk->isChecked();
  LoessGrp->setEnabled(lowess || loess || gam);
  GroupBox1->setEnabled(loess);
  NiterationsEdit->setEnabled(lowess);
  NiterationsLabel->setEnabled(lowess);
  SpanEdit->setEnabled(lowess || loess);
  SpanLabel->setEnabled(lowess || loess);
  ConfidenceChk->setEnabled(loess);
  LimitsEdit->setEnabled(loess && ConfidenceChk->isChecked());
}

void TGamOptionsDlg::GamChkClick() {
  const bool gam = GamChk->isChecked();
  LoessGrp->setEnabled(OneDChk->isChecked() || TwoDchk->isChecked() || gam);
  GamEdit->setEnabled(gam);
  GamLabel->setEnabled(gam);
  // The quantile box is looked at here too, so a call brings its group up to date whatever the GAM
  // box holds.
  QuantileGrp->setEnabled(QuantileChk->isChecked());
}

// --- Closing -------------------------------------------------------------

void TGamOptionsDlg::ReadShared() {
  // Smoothing values that SetupFromAxes also showed from Shared, such as span and iterations, are
  // not read back here: ReadCurve keeps them for each graph.
  Shared.BackGroundColor = ColorPickBackGround->ActiveColor();
  Shared.LineColor = ColorPickLine->ActiveColor();
  Shared.AxesColor = ColorPickAxes->ActiveColor();
  Shared.TextColor = ColorPicktext->ActiveColor();
  Shared.PointFillColor = ColorPickPointFill->ActiveColor();
  Shared.BlackAndWhite = ShowColorChk->isChecked();
  Shared.TitleFontSize = Read(TitleFontEdit);
  Shared.AxesFontSize = Read(AxesFontEdit);
  Shared.LegendFontSize = Read(LegendFontEdit);
  Shared.FunctionText = FunctionEdit->text().toStdString();
  Shared.DateAxis = DateAxis;
}

void TGamOptionsDlg::OKBtnClick() { OkClick(); }

bool TGamOptionsDlg::CloseQuery(int modalResult) {
  // Cancel closes without storing anything. With no graphs there is nothing to store either.
  if (modalResult != mrOk || Cancelled || GraphSettings.empty()) return true;
  // A date still being typed into an axis box is taken as typed, or
  // refused with the box's message and the dialog kept open.
  if (DateAxis && !XMinDate->isHidden() && (!XMinDate->TakeTypedDate() || !XMaxDate->TakeTypedDate())) return false;
  // A page either shows a graph, which these calls store, or is on "All", where its index is -1
  // and nothing is stored. The loop below then spreads the edits of the pages on "All", so each
  // page's controls are taken once.
  SelectDisplayGraph(-1);
  SelectAxesGraph(-1);
  SelectCurveGraph(-1);
  SelectLegendGraph(-1);
  for (TGraphOptionsPage page : {TGraphOptionsPage::Display, TGraphOptionsPage::Axes, TGraphOptionsPage::Curves})
    LeaveAll(page);
  ReadShared();
  return true;
}

void TGamOptionsDlg::CancelBtnClick() {
  // Set before the close begins, so that CloseQuery already sees it and skips storing.
  Cancelled = true;
  CancelClick();
}

void TGamOptionsDlg::ApplyToAxes(TAxes& axes, int index) {
  if (index < 0 || index >= static_cast<int>(GraphSettings.size())) return;
  // The shared controls are read again for each graph, but the graph's own entry is used as
  // stored. Edits still on a page reach it only through CloseQuery or a change of selector, so
  // this belongs after the dialog has closed with OK.
  ReadShared();
  ApplyGraphOptions(Shared, GraphSettings[index], axes);
}
