#pragma once
// The rows of the detailed dialog's list pages (call stack, modules,
// processes) and their folding: a group header (a thread of the call
// stack) folds the rows below it up to the next separator row. Keeps every
// row, hidden ones included, in insertion order; the view shows the rows
// whose Shown flag is set, in that order. Qt-free: the list view draws
// what this class holds.
#include <string>
#include <vector>

namespace crashreport {

struct TListViewItemRec {
  std::vector<std::string> CellTexts;
  int ImageIndex = -1;  // 0 library, 1 package, 2 program, 3 source line; -1 none
  int IndentSteps = 0;  // 1 when the first column starts with the indent text
  int HeaderColour = 0;  // 1 navy, 3 maroon, else grey
  bool GroupHeader = false;
  bool Unfolded = true;
  bool Separator = false;  // not a header, every text blank
  bool Shown = true;
  std::string HeaderText;
  int PreviousRow = -1;  // LastRow when the row was added
};

class TListViewItems {
public:
  // indentText: blanks at least 14 pixels wide in the list's font.
  explicit TListViewItems(std::string indentText = "    ") : IndentText(std::move(indentText)) {}
  void AddItem(std::vector<std::string> cellTexts, const std::string& headerText, bool groupHeader,
               int headerColour, int imageIndex);
  void Clear();
  int Count() const { return static_cast<int>(Rows.size()); }
  const TListViewItemRec& Row(int index) const { return Rows.at(static_cast<size_t>(index)); }
  // The shown rows' indexes, in view order.
  std::vector<int> ShownRows() const;
  // A click on a row (list index). With checkSign the click must hit the
  // header's sign: x in [s + 2, s + 12] and y in (1, 13) of the row, s = 0
  // for a row without a previous row and indentWidth otherwise. True when
  // the row was a group header and was folded or unfolded.
  bool ClickRow(int index, int x, int y, bool checkSign, int indentWidth);
  const std::string& Indent() const { return IndentText; }

private:
  std::vector<TListViewItemRec> Rows;
  std::string IndentText;
  int LastRow = -1;
  int Depth = 0;
};

}  // namespace crashreport
