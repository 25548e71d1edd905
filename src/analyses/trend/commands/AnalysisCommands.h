#pragma once
// The summary, rank-test, false-discovery-rate, event and equivalence
// commands of the main window, and what they share.
#include <vector>

#include "AllDefs.h"

class TMain;
class TStringList;

// Marks the commands built (their menu items and submenus), so the main
// window enables them once a data set is loaded.
void MarkAnalysisCommandsBuilt(TMain& main);

// The by-groups of rows: without a column (-1) one group with an empty
// name; otherwise the texts of the column over the rows in order of first
// appearance, sorted when the "Set group sort" preference is ticked. Each
// row joins the first group whose name equals its cell without regard to
// letter case, so of two names that differ only in case the second gets
// no row. With ignoreCase false a row joins the group of exactly its text.
// rowGroup gets one entry per row.
void SplitIntoGroups(TMain& main, int column, const TDynamicIntegerArray& rows, TStringList& groups,
                     std::vector<int>& rowGroup, bool ignoreCase = true);
