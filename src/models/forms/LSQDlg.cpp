/*
 * Handles the options of linear regression. Next to the lists it keeps an array with a polynomial
 * order for each independent variable, matched by row. The adding and removing hooks read the list
 * selection, so they must run before the entries move. A double-click edits one order in a second
 * dialog, and the text of a limit edit is saved on focus so that a bad entry can be undone.
 */
#include "LSQDlg.h"

#include <QEvent>

#include "CellValues.h"
#include "FormRegistry.h"
#include "ModalUI.h"
#include "PolyDlg.h"

QUILL_REGISTER_FORM(TLSQDlg, new TLSQDlg());

TLSQDlg* LSQDlg = nullptr;

TLSQDlg::TLSQDlg(QWidget* parent) : TVariableListDlg(parent) {
  setupUi(this);
  setObjectName("LSQDlg");
  BindLists({VarList, YList, Xlist, GrpList, SortListChk, IncludeYBtn, ExcludeYbtn, IncludeXbtn, ExcludeXBtn, IncGrpBtn, ExGrpBtn});
  HelpContext = 155;
  IncludeEdit->installEventFilter(this);
  ExcludeEdit->installEventFilter(this);
}

// Only watches the focus; the event still goes on to the base class, so the edit handles it as
// usual.
bool TLSQDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == IncludeEdit || watched == ExcludeEdit))
    IncludeEditEnter(static_cast<QLineEdit*>(watched));
  return TVariableListDlg::eventFilter(watched, event);
}

void TLSQDlg::IncludeEditEnter(QLineEdit* edit) { SavedEditText = edit->text().toStdString(); }

// An empty text is accepted. If the edit held "4.0" when it got the focus and now holds "4.x", it
// goes back to "4.0".
void TLSQDlg::IncludeEditChange() {
  auto* edit = qobject_cast<QLineEdit*>(sender());
  if (!edit || Cancelled) return;
  const std::string text = edit->text().trimmed().toStdString();
  if (text.empty() || IsNumber(text)) return;
  MessageDlg("Invalid number", TMsgDlgType::mtError, mbOK);
  edit->setText(QString::fromStdString(SavedEditText));
}

void TLSQDlg::IndependentsAdding() {
  // Entries already independent stay where they are; the others get order
  // 1 in the reverse order in which the move appends them.
  for (int i = VarList->count() - 1; i >= 0; --i) {
    QListWidgetItem* item = VarList->item(i);
    if (!item->isSelected()) continue;
    if (!NotListed(Xlist, item->text(), ItemColumn(item))) {
      item->setSelected(false);
      continue;
    }
    const int n = PolynomialOrders.Length();
    PolynomialOrders.SetLength(n + 1);
    PolynomialOrders[n] = 1;
  }
}

// Works from the bottom up so that the rows still to be removed keep their index. Removing row 0
// from {1, 2, 3} shifts it to {2, 3, 3} and then cuts it to {2, 3}.
void TLSQDlg::IndependentsRemoving() {
  for (int i = Xlist->count() - 1; i >= 0; --i) {
    if (!Xlist->item(i)->isSelected() || i >= PolynomialOrders.Length()) continue;
    const int n = PolynomialOrders.Length();
    for (int k = i; k + 1 < n; ++k) PolynomialOrders[k] = PolynomialOrders[k + 1];
    PolynomialOrders.SetLength(n - 1);
  }
}

void TLSQDlg::XlistDblClick() {
  const int index = Xlist->currentRow();
  if (index < 0 || index >= PolynomialOrders.Length() || !PolyDlg) return;
  PolyDlg->ItemBox->setTitle("Order of polynomial");
  PolyDlg->setWindowTitle(Xlist->item(index)->text());
  PolyDlg->SpinEdit1->setValue(PolynomialOrders[index]);
  if (ModalUI().ShowModal(*PolyDlg) == mrOk) PolynomialOrders[index] = PolyDlg->SpinEdit1->value();
}

void TLSQDlg::StepwiseChkClick() {
  for (QWidget* w : {static_cast<QWidget*>(EfroymsonBtn), static_cast<QWidget*>(ForwardBtn),
                     static_cast<QWidget*>(BackwardBtn)})
    w->setEnabled(StepwiseChk->isChecked());
}

// Both texts are replaced either way, so limits typed in before do not survive a switch.
void TLSQDlg::FbuttonClick() {
  if (Fbutton->isChecked()) {
    IncludeEdit->setText("4.0");
    ExcludeEdit->setText("3.9");
  } else {
    IncludeEdit->setText("0.15");
    ExcludeEdit->setText("0.15");
  }
}

bool TLSQDlg::CloseQuery(int) {
  // Cancelled is tested first, so cancelling never runs the list check.
  const bool close = Cancelled || ListsChosen(true);
  TakeGroupColumn();
  return close;
}
