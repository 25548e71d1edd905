#pragma once
// The variable lists of the analysis dialogs: list boxes whose entries are
// column headers, each item carrying its grid column by value. An entry
// holds no pointer into the main window's column list: a load frees that
// list, and the dialogs keep their lists past it. Two entries denote the
// same variable when text and column agree.
//
// A dialog inherits TVariableLists beside its form (the QObject base
// first), declares each move button once after setupUi with AddButton, and
// calls SetItem, MoveAndReselect, IncludeIf and ToggleMove from its button
// handlers. Every move ends in SetItem, which selects the neighbouring entry
// and calls SetButtons; SetButtons applies the declared rules, and a dialog
// with states the rules do not cover overrides it and calls the base first.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "AllDefs.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QString;
class QWidget;
class TStringList;

class TVariableLists {
public:
  virtual ~TVariableLists() = default;

  // --- Entries ---
  // The grid column of an entry (-1 for none, or an entry without one).
  static int ItemColumn(const QListWidgetItem* item);
  // Adds an entry for a grid column (-1: none), or for the column a column
  // list entry's object holds (null: none); the value is copied at once.
  static void AddEntry(QListWidget* list, const std::string& text, int column);
  static void AddEntry(QListWidget* list, const std::string& text, const TInteger* column);
  // The grid columns and the header texts of a list's entries in order.
  static TDynamicIntegerArray ListColumns(const QListWidget* list);
  static std::vector<std::string> ListNames(const QListWidget* list);
  // The first entry's grid column and text (-1 and empty for an empty list).
  static int FirstColumn(const QListWidget* list);
  static std::string FirstText(const QListWidget* list);
  // No entry of the list has the text together with the column.
  static bool NotListed(const QListWidget* list, const QString& text, int column);
  // Some entry of the list still names an entry of the column list (same
  // text, same column).
  static bool StillNamesAColumn(const QListWidget* list, const TStringList& columnList);
  // After the column list was made anew (another file, a review): removes
  // every entry that names no entry of it (same text, same column), or
  // whose column usable (when given) refuses, so a kept entry stands for
  // the column it shows. Returns whether any entry was removed.
  static bool KeepNamedColumns(QListWidget* list, const TStringList& columnList,
                               const std::function<bool(int column)>& usable = {});
  // The index of the first selected entry; -1 when none is.
  static int GetFirstSelection(const QListWidget* list);
  // Marks a list of the variables not chosen (the column list, the date
  // list): an entry moved back into it takes its column's place, or its
  // place by text while the list is sorted, never the end.
  static void KeepColumnOrder(QListWidget* list);
  static bool KeepsColumnOrder(const QListWidget* list);
  // Moves the selected entries of source to destination (from the last to
  // the first): to the end of a list of chosen variables, so a
  // multi-selection arrives reversed, and to their places in a list marked
  // by KeepColumnOrder. An entry whose variable is already there is only
  // deleted from source.
  static void MoveSelected(QListWidget* source, QListWidget* destination);
  // Sorts the list by text, or, when sorted is false, puts it back in the
  // order of the column list.
  static void SortList(QListWidget* list, bool sorted);
  // Selects the one entry at index, clamped to the list (nothing for an
  // empty list), and makes it current.
  static void SelectEntry(QListWidget* list, int index);
  // Before a dialog with a date choice is shown: with a date chosen (in
  // xList) the date list and its pickers show; otherwise they show only
  // when there are several dates to choose from, and the only one is
  // chosen at once.
  static void ShowDateChoice(QListWidget* dateList, QListWidget* xList, std::initializer_list<QWidget*> pickers);

  // --- Buttons ---
  enum class TButtonRule {
    Move,     // enabled while its source has entries
    MoveOne,  // enabled while its source has entries and its target none
    // The one button of a one-entry target: "<" while the target holds its
    // entry, and enabled; otherwise ">", enabled while the source has
    // entries.
    Toggle,
    // As Toggle, but holding an entry leaves the enabled state as it was.
    ToggleKeepState,
  };
  // Declares a button's rule; a null button is left out, so a form without
  // that button declares it all the same.
  void AddButton(QPushButton* button, QListWidget* source, QListWidget* target, TButtonRule rule);
  virtual void SetButtons();
  struct TButton {
    QPushButton* Button;
    QListWidget *Source, *Target;
    TButtonRule Rule;
  };
  // The buttons declared, in their order.
  const std::vector<TButton>& DeclaredButtons() const { return Buttons; }

  // --- Moves ---
  // SelectEntry, then SetButtons.
  void SetItem(QListWidget* list, int index);
  // Moves the selected entries and selects the entry now at the first
  // one's place in source.
  void MoveAndReselect(QListWidget* source, QListWidget* destination);
  // MoveAndReselect when the first selected entry's column passes accept;
  // otherwise shows refusal (an information box). Nothing selected: nothing
  // happens.
  void IncludeIf(QListWidget* source, QListWidget* destination, const std::function<bool(int column)>& accept,
                 const char* refusal);
  // The button of a one-entry target list: with an entry in target it goes
  // back to source (the selected one, else the first); otherwise the first
  // selected entry of source goes in when accept (none: any) allows its
  // column, and refusal is shown (an information box) when not. Then the
  // neighbouring entry of the list the entry left is selected.
  void ToggleMove(QListWidget* source, QListWidget* target, const std::function<bool(int column)>& accept = {},
                  const char* refusal = "");

private:
  std::vector<TButton> Buttons;
};
