// The contour options dialog: its level arithmetic, enabling rules, colour
// grid, and the round trip to and from a graph.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Axes.h"
#include "ColorGrid.h"
#include "ContourOptionsDlg.h"
#include "ui_ContourOptionsDlg.h"

namespace {

// Drives the contour options dialog through its form widgets, without showing it, and checks what
// its handlers write to other widgets or to a TAxes. Each test gets its own dialog, while one
// application object serves the whole suite. Input arrives as set values, typed keys, hand-emitted
// signals or mouse clicks, and the later tests pass graph settings in and out through the dialog's
// own load, apply and rebuild calls.
struct ContourOptions : ::testing::Test {
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ContourOptionsTest";
    static char* argv[] = {name, nullptr};
    // Widgets need an application object first. QApplication keeps references to argc and argv,
    // hence the statics.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  TContourOptionsDlg dlg;
  // Must stay declared after dlg, because members are initialised in declaration order.
  Ui::TContourOptionsDlg& f = *dlg.Form();

  // Key clicks arrive one by one, so change handlers also see partial text: "2", then "2.", then
  // "2.5".
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    edit->clear();
    QTest::keyClicks(edit, text);
  }
};

TEST_F(ContourOptions, LevelControlsStayConsistent) {
  f.minedit->SetValue(0);
  f.Maxedit->SetValue(10);
  f.CIntervaledit->setValue(5);
  EXPECT_EQ(f.IntEdit->text(), "2.0000");
  Type(f.IntEdit, "2.5");
  // 0 + 5 intervals * 2.5 = 12.5.
  EXPECT_EQ(f.Maxedit->text(), "12.500");
  // A new maximum sets the interval from the number again.
  Type(f.Maxedit, "20");
  EXPECT_EQ(f.IntEdit->text(), "4.0000");
}

TEST_F(ContourOptions, LeavingATickIntervalSetsDecimalsAndMaximum) {
  f.Xminedit->SetValue(0);
  f.XMaxEdit->SetValue(1.1);
  f.XIntEdit->setText("0.25");
  // setText does not emit editingFinished, so the test does. The range 1.1 holds 4.4 intervals of
  // 0.25; four whole ones end at 1.
  emit f.XIntEdit->editingFinished();
  EXPECT_EQ(f.XDecEdit->Value(), 2u);
  EXPECT_EQ(f.XMaxEdit->Value(), 1);
  EXPECT_EQ(f.XMaxEdit->text(), "1.00");
  // An interval of 0 leaves both as they were instead of dividing by it.
  f.YMinEdit->SetValue(0);
  f.YmaxEdit->SetValue(7);
  f.YDecedit->SetValue(3);
  f.YIntEdit->setText("0");
  emit f.YIntEdit->editingFinished();
  EXPECT_EQ(f.YmaxEdit->Value(), 7);
  EXPECT_EQ(f.YDecedit->Value(), 3u);
}

TEST_F(ContourOptions, EnablingRules) {
  dlg.BeforeShow();
  // setChecked signals only on a change, so going on and then off makes the handler run whatever
  // the initial state.
  f.ShowPointsChk->setChecked(true);
  f.ShowPointsChk->setChecked(false);
  for (QWidget* w : {static_cast<QWidget*>(f.PointSizeEdit), static_cast<QWidget*>(f.CutOffEdit),
                     static_cast<QWidget*>(f.CutOffLabel), static_cast<QWidget*>(f.CutOffLabel2),
                     static_cast<QWidget*>(f.ShowLabelsChk)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  f.ContourChk->setChecked(false);
  EXPECT_FALSE(f.ContourLabelChk->isEnabled());
  EXPECT_FALSE(f.Top->isEnabled());
  EXPECT_FALSE(f.Centre->isEnabled());
  EXPECT_FALSE(f.Bottom->isEnabled());
  f.ContourChk->setChecked(true);
  EXPECT_TRUE(f.Bottom->isEnabled());
}

TEST_F(ContourOptions, ColourGridPicksMinimumWithLeftAndMaximumWithRightButton) {
  // Centre of cell i in a row of 16: the width is 32 half cells, so cell 9 is clicked at 19/32 of
  // it.
  auto cell = [&](int i) { return QPoint((2 * i + 1) * f.ColorGrid1->width() / 32, f.ColorGrid1->height() / 2); };
  QTest::mouseClick(f.ColorGrid1, Qt::LeftButton, {}, cell(9));    // red
  QTest::mouseClick(f.ColorGrid1, Qt::RightButton, {}, cell(12));  // blue
  // TColor holds red in the low byte. The left button's colour lands in EndColorChk, the right
  // button's in StartColorChk.
  EXPECT_EQ(f.EndColorChk->BrushColor(), TColor(0x0000FF));
  EXPECT_EQ(f.StartColorChk->BrushColor(), TColor(0xFF0000));
  EXPECT_EQ(TContourOptionsDlg::ColorToGridIndex(0x123456), 0);
  EXPECT_EQ(TContourOptionsDlg::ColorToGridIndex(0xC0C0C0), 7);
  EXPECT_EQ(GridIndexToColor(40), TColor(0xFFFFFF));
}

TEST_F(ContourOptions, RoundTripThroughAGraph) {
  TAxes a;
  a.XMin = 0, a.XMax = 10, a.XTick = 6, a.YMin = -1, a.YMax = 1, a.YTick = 5;
  a.XDecimals = 3, a.XTrimDecimals = 1;
  a.Inside = -1;
  a.ContourMin = 10, a.ContourMax = 50, a.ContourStep = 10, a.ContourDecimals = 2;
  a.ContourLabelAlign = 8;
  a.ContourStartColor = 0x00FFFF;  // yellow
  a.ContourEndColor = 0x123456;    // not in the grid: opens as black
  a.Title = "Oxygen";
  dlg.LoadFromAxes(a);
  EXPECT_EQ(f.CIntervaledit->value(), 4);
  // Ticks count both ends: 6 ticks over 0..10 leave 5 intervals of 2.
  EXPECT_EQ(f.XIntEdit->Value(), 2);
  EXPECT_EQ(f.XDecEdit->Value(), 2u);
  EXPECT_EQ(dlg.GetTickStyle(), -1);
  EXPECT_EQ(f.ColorGrid1->ForegroundIndex(), 0);
  EXPECT_EQ(f.ColorGrid1->BackgroundIndex(), 11);
  EXPECT_FALSE(f.PageControl->isTabVisible(f.PageControl->indexOf(f.SmoothSheet)));

  TAxes b;
  b.XMin = 0, b.XMax = 10, b.YMin = -1, b.YMax = 1;
  b.ContourMin = 10, b.ContourStep = 10, b.ContourDecimals = 2;
  // b already has the same ranges, contour minimum, step and decimals, so neither flag is raised
  // although other settings are copied.
  TContourOptionsChange change = dlg.ApplyToAxes(b);
  EXPECT_FALSE(change.Range);
  EXPECT_FALSE(change.Contours);
  EXPECT_EQ(b.XTick, 6);
  EXPECT_EQ(b.YTick, 5);
  EXPECT_EQ(b.Inside, -1);
  EXPECT_EQ(b.Title, "Oxygen");
  EXPECT_EQ(b.ContourLabelAlign, 8);
  EXPECT_EQ(b.ContourMax, 50);
  EXPECT_EQ(b.ContourEndColor, clBlack);
  EXPECT_EQ(b.ContourStartColor, TColor(0x00FFFF));
  EXPECT_FALSE(b.autoDecimals);

  f.minedit->SetValue(5);
  f.XMaxEdit->SetValue(12);
  change = dlg.ApplyToAxes(b);
  EXPECT_TRUE(change.Range);
  EXPECT_TRUE(change.Contours);
}

TEST_F(ContourOptions, RebuildKeepsLevelsForAnIntervalOfZero) {
  TAxes a;
  a.XValues = {0, 1};
  a.YValues = {0, 1};
  a.YSeries.SetLength(2);
  a.YSeries[0] = {0, 10};
  a.YSeries[1] = {10, 20};
  // Two intervals over 0..20 give three levels: 0, 10 and 20.
  a.MakeContours(2, 1, 20, 0);
  a.ContourStep = 0;
  TContourOptionsDlg::RebuildContours(a);
  EXPECT_EQ(a.ContourLevels.size(), 3u);
  a.ContourStep = 5;
  TContourOptionsDlg::RebuildContours(a);
  // A step of 5 over 0..20 makes 4 intervals, hence 5 levels.
  EXPECT_EQ(a.ContourLevels.size(), 5u);
}

}  // namespace
