// Analysis > False discovery rate: p-values or correlation coefficients
// from columns of the data set adjusted for multiple comparisons.
#include <QListWidget>

#include "FDRDlg.h"
#include "FdrReport.h"
#include "HtmlPane.h"
#include "QuilloraneMain.h"
#include "StringList.h"
#include "VariableLists.h"

// The two checks come before the dialog, so it only opens when there is at least one numeric
// column to choose. After OK, its lists and fields are copied into a TFdrOptions, which
// WriteFdrReport gets together with the grid.
void TMain::Falsediscoveryrate1Click() {
  if (!ColumnList || ColumnList->Count() == 0) {
    MessageDlg("No data entered\rOpen file or paste in data", TMsgDlgType::mtError, mbOK);
    return;
  }
  bool numeric = false;
  // The search starts at index 1, so entry 0 never counts; an array of length 0 or 1 leaves
  // numeric false and ends in the error box.
  for (int c = 1; c < NumericColumns.Length(); ++c) numeric = numeric || NumericColumns[c];
  if (!numeric) {
    MessageDlg("No valid numeric data entered\rOpen file or paste in data", TMsgDlgType::mtError, mbOK);
    return;
  }
  tFDRDlg& dlg = *FDRDlg;
  if (dlg.DataChanged) {
    dlg.DataChanged = false;
    dlg.FillLists(*ColumnList);
  }
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  MainPage->setTabVisible(MainPage->indexOf(ResultSheet), true);
  TFdrOptions o;
  o.Type = dlg.TypeIndex();
  // Column and name are pushed in the same pass, so entry i of both vectors describes the same
  // list item.
  for (int i = 0; i < dlg.YList->count(); ++i) {
    o.StatisticColumns.push_back(TVariableLists::ItemColumn(dlg.YList->item(i)));
    o.StatisticNames.push_back(dlg.YList->item(i)->text().toStdString());
  }
  for (int i = 0; i < dlg.Xlist->count(); ++i) o.SampleSizeColumns.push_back(TVariableLists::ItemColumn(dlg.Xlist->item(i)));
  o.SampleSize = static_cast<int>(dlg.SampleSizeEdit->Value());
  // With an empty list DescriptorColumn keeps the default that TFdrOptions gives it.
  if (dlg.Dlist->count() > 0) o.DescriptorColumn = TVariableLists::ItemColumn(dlg.Dlist->item(0));
  o.Level = static_cast<double>(dlg.FDRLevelEdit->Value());
  o.OrderByProbability = dlg.OrderofProbabilityChk->isChecked();
  WriteFdrReport(Cells(), o, *ResultLog);
  ActivateSheet(ResultSheet);
  if (MainPage->currentWidget() == ResultSheet && HtmlPane1) HtmlPane1->setFocus();
}
