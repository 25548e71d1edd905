#pragma once
// The variable lists shared by the regression, correlation and
// least-absolute-deviation dialogs: a candidate list "Variables" and target
// lists (dependent, independent, group) between which ">" and "<" move the
// selected entries. Every entry is a column header whose item carries the
// very TInteger of that column in the main window's column list (not
// owned); two entries denote the same variable when text and column agree.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "DataChanged.h"
#include "DataSet.h"
#include "QtModalUI.h"

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QString;
class QWidget;
class TStringList;

class TVariableListDlg : public TDialogForm {
  Q_OBJECT
public:
  explicit TVariableListDlg(QWidget* parent = nullptr);

  // Raised at creation and by every data review; the command clears it
  // when it refills the lists.
  TDataChangedFlag DataChanged;
  // The object of the first group entry, taken when the dialog closes with
  // the group list not empty (not owned).
  TInteger* GroupColumn = nullptr;

  // Refills the lists from the column list before the dialog is shown:
  // after a data review every list is emptied and the candidates are all
  // columns but the record column; otherwise a target list is kept while
  // one of its entries still names a column, and the candidates are the
  // columns in neither the dependent nor the independent list.
  // kinds are the data set's column kinds, which the include buttons check.
  void FillLists(const TStringList& columnList, const TColumnKinds& kinds);

  // Moves the selected entries of source to the end of destination (from
  // the last to the first, so a multi-selection arrives reversed); an entry
  // whose variable is already there is only deleted from source.
  static void MoveSelected(QListWidget* source, QListWidget* destination);
  // The index of the first selected entry; -1 when none is.
  static int GetFirstSelection(const QListWidget* list);
  // Selects the one entry at index (clamped to the list), then SetButtons.
  void SetItem(QListWidget* list, int index);
  virtual void SetButtons();
  // The grid column of an entry (-1 without an object).
  static int ItemColumn(const QListWidgetItem* item);
  static TInteger* ItemObject(const QListWidgetItem* item);
  // The grid columns and the header texts of a list's entries in order.
  static TDynamicIntegerArray ListColumns(const QListWidget* list);
  static std::vector<std::string> ListNames(const QListWidget* list);
  static void AddEntry(QListWidget* list, const std::string& text, TInteger* column);
  // Sorts the list by text, or, when sorted is false, puts it back in the
  // order of the column list.
  static void SortList(QListWidget* list, bool sorted);
  // No entry of the list has the text together with the column.
  static bool NotListed(const QListWidget* list, const QString& text, int column);
  // Before a dialog with a date choice is shown: with a date chosen (in
  // xList) the date list and its pickers show; otherwise they show only
  // when there are several dates to choose from, and the only one is
  // chosen at once.
  static void ShowDateChoice(QListWidget* dateList, QListWidget* xList, std::initializer_list<QWidget*> pickers);
  // The button of a one-entry target list: with an entry in target it goes
  // back to source (the selected one, else the first); otherwise the first
  // selected entry of source goes in when accept allows its column, and
  // refusal is shown (an information box) when not. setItem then selects
  // the neighbouring entry of the list the entry left.
  static void ToggleMove(QListWidget* source, QListWidget* target, const std::function<bool(int column)>& accept,
                         const char* refusal, const std::function<void(QListWidget*, int)>& setItem);

  void BeforeShow() override { FormShow(); }
  void FormShow();

public slots:
  void IncludeXBtnClick();
  void ExcludeXBtnClick();
  void IncludeYBtnClick();
  void ExcludeYBtnClick();
  void IncGrpBtnClick();
  void ExGrpBtnClick();
  void SortListChkClick();
  void CancelBtnClick();

protected:
  // The derived form's controls; YList and its buttons may be null.
  struct TLists {
    QListWidget* VarList = nullptr;
    QListWidget* YList = nullptr;
    QListWidget* Xlist = nullptr;
    QListWidget* GrpList = nullptr;
    QCheckBox* SortListChk = nullptr;
    QPushButton* IncludeYBtn = nullptr;
    QPushButton* ExcludeYbtn = nullptr;
    QPushButton* IncludeXbtn = nullptr;
    QPushButton* ExcludeXBtn = nullptr;
    QPushButton* IncGrpBtn = nullptr;
    QPushButton* ExGrpBtn = nullptr;
  } L;
  // Moves and re-selects in the source list as every button does.
  void MoveAndReselect(QListWidget* source, QListWidget* destination);
  // Whether the first selected candidate passes the type check; shows the
  // message otherwise.
  bool FirstSelectedIs(bool dateAllowed);
  // The column kinds of the last FillLists.
  TColumnKinds Kinds;
  // Called before independents leave or join (the polynomial orders).
  virtual void IndependentsAdding() {}
  virtual void IndependentsRemoving() {}
  // Called when FillLists empties the independents.
  virtual void IndependentsCleared() {}
  // Takes GroupColumn from the group list.
  void TakeGroupColumn();
  // The closing check of the dialogs: true when closing may go on.
  bool ListsChosen(bool needDependent);
};

// The message of a dialog closed without its variables.
inline constexpr char NoVariablesMessage[] = "No variables selected for regression analysis";
