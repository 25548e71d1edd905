#pragma once
// The season dialog: how many seasons a year has, where each begins and
// which are left out. One instance, created at start-up and kept until exit,
// holds the choice for every seasonal command; their option dialogs drive it
// through SetSeasons and SetFirstMonth.
//
// Each page holds the seasons of one count. Season k of a page has a month
// box with the "tag" property +k and a day box with -k; the operations find
// a season's boxes by these tags. Month-box changes made by the operations
// run no change handler (the handlers answer the activated signal, which
// only a user's choice sends).
#include "QtModalUI.h"
#include "AllDefs.h"

class QComboBox;
class QWidget;
namespace Ui {
class TSeasonDlg;
}

class TSeasonDlg : public TDialogForm {
  Q_OBJECT
public:
  explicit TSeasonDlg(QWidget* parent = nullptr);
  ~TSeasonDlg() override;

  // The season definition of the active page: month x 100 + day per season,
  // negated for an unchecked season.
  void GetSeasons(TDynamicIntegerArray& seasons) const;
  // One label per season of the active page (the locale's month names).
  void GetSeasonNames(TDynamicStringArray& names) const;
  // Activates the page of seasonsIndex (0..5 for 12, 6, 4, 3, 2, 1 seasons;
  // any other value keeps the page), checks every season of it and lays out
  // the start months of every page from firstMonth.
  void SetSeasons(int seasonsIndex, int firstMonth);
  // Lays out the start months of every page from firstMonth (0 = January);
  // a negative firstMonth does nothing.
  void SetFirstMonth(int firstMonth);
  // The month item of season 1 on the active page (0 when it has none).
  int GetFirstMonth() const;
  // The season count index of the active page.
  int GetSeasonsIndex() const;

  Ui::TSeasonDlg* Form() const { return ui; }

public slots:
  void cmbStartMonth1Change();
  void cmbStartMonth2Change();
  void cmbStartMonth3Change();
  void cmbStartMonth4Change();
  void cmbStartMonth5Change();
  void cmbStartMonth6Change();
  void cmbStartMonth7Change();
  void cmbStartMonth8Change();
  void cmbStartMonth9Change();
  void cmbStartMonth10Change();
  void cmbStartMonth11Change();
  void cmbStartMonth12Change();
  void CheckBox1Click();
  void CheckBox2Click();
  void CheckBox3Click();
  void CheckBox4Click();
  void CheckBox5Click();
  void CheckBox6Click();
  void CheckBox7Click();
  void CheckBox8Click();
  void CheckBox9Click();
  void CheckBox10Click();
  void CheckBox11Click();
  void CheckBox12Click();
  void CheckBox13Click();
  void CheckBox14Click();
  void CheckBox15Click();
  void CheckBox16Click();
  void CheckBox17Click();
  void CheckBox18Click();
  void CheckBox19Click();
  void CheckBox20Click();
  void CheckBox21Click();
  void CheckBox22Click();
  void CheckBox23Click();
  void CheckBox24Click();
  void CheckBox25Click();
  void CheckBox26Click();
  void CheckBox27Click();

private:
  void MonthChange(int season);
  void CheckBoxClick();
  Ui::TSeasonDlg* ui;
};

// Lays out the start months of one page: season 1 at firstMonth, each later
// season 12 / (seasons of the page) months on, wrapping past December. Day
// boxes keep their lists and choices.
void SpaceSeasonStarts(QWidget* sheet, int firstMonth);

// The dialog of the program, created at start-up.
extern TSeasonDlg* SeasonDlg;
