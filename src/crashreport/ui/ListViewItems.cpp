/*
 * Builds a list's rows and folds them in groups. AddItem depends on the order of calls: a
 * separator row closes the block that earlier headers opened, and ClickRow later relies on that
 * separator to know where folding ends. LastRow and Depth carry this state from one AddItem to the
 * next.
 */
#include "ui/ListViewItems.h"

#include "report/GeneralRoutines.h"

namespace crashreport {

void TListViewItems::AddItem(std::vector<std::string> cellTexts, const std::string& headerText, bool groupHeader,
                             int headerColour, int imageIndex) {
  TListViewItemRec row;
  std::string joined;
  for (const std::string& text : cellTexts) joined += text;
  row.GroupHeader = groupHeader;
  row.HeaderColour = headerColour;
  row.ImageIndex = imageIndex;
  row.Separator = !groupHeader && TrimBlanks(joined).empty();
  // Depth counts the headers since the last separator. From the second one on, the header and the
  // rows after it are indented: header, row, header, row gives steps 0, 0, 1, 1.
  if (groupHeader) ++Depth;
  if (row.Separator) Depth = 0;
  if (!row.Separator && Depth >= 2) {
    // A header may come without cells; one is added to take the indent.
    if (cellTexts.empty()) cellTexts.emplace_back();
    cellTexts[0] = IndentText + cellTexts[0];
    row.IndentSteps = 1;
  }
  row.CellTexts = std::move(cellTexts);
  row.HeaderText = headerText;
  row.PreviousRow = LastRow;
  const int index = static_cast<int>(Rows.size());
  // A separator breaks the chain, so the row after it gets PreviousRow -1.
  LastRow = row.Separator ? -1 : index;
  Rows.push_back(std::move(row));
}

void TListViewItems::Clear() {
  Rows.clear();
  LastRow = -1;
  Depth = 0;
}

std::vector<int> TListViewItems::ShownRows() const {
  std::vector<int> shown;
  for (size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i].Shown) shown.push_back(static_cast<int>(i));
  return shown;
}

bool TListViewItems::ClickRow(int index, int x, int y, bool checkSign, int indentWidth) {
  if (index < 0 || index >= Count()) return false;
  TListViewItemRec& row = Rows[static_cast<size_t>(index)];
  if (!row.GroupHeader) return false;
  if (checkSign) {
    const int s = row.PreviousRow < 0 ? 0 : indentWidth;
    if (x < s + 2 || x > s + 12 || y <= 1 || y >= 13) return false;
  }
  row.Unfolded = !row.Unfolded;
  for (size_t i = static_cast<size_t>(index) + 1; i < Rows.size(); ++i) {
    TListViewItemRec& next = Rows[i];
    if (next.Separator) break;
    const bool wasShown = next.Shown;
    next.Shown = row.Unfolded;
    // Unfolding stops after a folded header: its own rows stay hidden.
    if (next.Shown && !wasShown && next.GroupHeader && !next.Unfolded) break;
  }
  return true;
}

}  // namespace crashreport
