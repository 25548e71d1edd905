#pragma once
// The element parser's routines for tables (rows, cells, caption, row
// groups, COL and COLGROUP) and client-side image maps. They run on
// the element parser's state and are installed as its TABLE and MAP hooks
// (THtmlParser::Extensions) when the viewer's engine is linked.
//
// SCRIPT keeps the element parser's own handling: the viewer has no script
// event, and without one scripts are passed over. OBJECT and SELECT are the
// element parser's own (ParseObject, ParseSelectOptions).
#include <algorithm>
#include <string>
#include <vector>

#include "HtmlSymbols.h"

class THtmlParser;
class ThtmlTable;
class TAttributeList;
class TCellObj;

// At TABLE: reads the table up to and including its end tag and adds its
// block to the current cell. Tables nested deeper than MaxTableNesting
// (or below MaxBlockNesting block elements) are flattened into their
// parent cell.
inline constexpr int MaxTableNesting = 10;
void ParseTable(THtmlParser& parser);
// At MAP: reads the areas into a map of the document; a MAP not closed
// within three other symbols is dropped.
void ParseMap(THtmlParser& parser);

// COLGROUP and COL at the current symbol; their columns are added to table
// only when readThem (before the first cell), up to MaxColumnSpecs in all.
inline constexpr int MaxColumnSpecs = 1000;
void ParseColumnSpecs(THtmlParser& parser, ThtmlTable& table, bool readThem);
// VALIGN of attributes as a cell alignment (1 top, 2 middle, 4 bottom;
// "baseline" counts as top); defaultValue without one.
int VAlignAttribute(const TAttributeList& attributes, int defaultValue);

// Which COL element's column each cell falls in. Rows are met in order and
// a cell takes columns from its own row down, so each column needs only
// the row where it is free again: the memory is one number per COL column,
// whatever the row spans.
class TCellManager {
public:
  explicit TCellManager(int columns) : FreeFrom(static_cast<size_t>(std::max(columns, 0)), 0) {}
  // 0-based index of the first free column of row (-1 when none); a row
  // asked for just past the last is added first.
  int FindColNum(int row);
  // Takes the columns cell spans, from the first free one of row on, in
  // every row it spans; a cell that cannot get them all in its first row
  // spans fewer.
  void AddCell(int row, TCellObj& cell);
  int Columns() const { return static_cast<int>(FreeFrom.size()); }

private:
  std::vector<int> FreeFrom;  // per column: the first row from which it is free
  int RowCount = 0;           // rows the cells have reached
};

// Links the table and map routines into the element parser; called by the
// engine's start-up (and harmless to call again).
void InstallTableParser();
