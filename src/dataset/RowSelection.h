#pragma once
// Choosing the rows and building the observation matrices of an analysis:
// the filter's conditions evaluated on a snapshot of the filter dialog's
// choices, the filtered-row list, the rows complete in the chosen columns,
// the distinct values of a grouping column, and the matrices of doubles the
// engines compute on.
#include <memory>
#include <string>

#include "AllDefs.h"
#include "DataSet.h"

class TSomData;
class TStringList;

// --- Wildcards -------------------------------------------------------------------
// Whether the whole text matches the pattern: "*" any run of characters,
// "?" one character, "[a-z0-9]" one character of the set, "[!...]" one
// outside it; letters compare without regard to case. A "[" that is never
// closed stands for itself.
bool MatchesWildcard(std::string_view text, std::string_view pattern);

// Whether the column is one of the kind's columns (kinds.NumericColumns,
// ...); false for a column outside the array.
bool ColumnIs(const TDynamicBooleanArray& kind, int column);

// --- Filter ----------------------------------------------------------------------
// One condition as the dialog holds it when it closes.
struct TFilterCondition {
  int Column = -1;          // grid column of the chosen variable; -1: none chosen
  bool Enabled = true;      // the variable list is enabled (first condition only)
  std::string Comparison;   // as shown: " >", " =", " <>", ...
  std::string Value;        // the value field's text
  double Date = 0;          // the date picker's date without its time of day
};

// The filter in force: a copy of the dialog's choices, so evaluating it
// never reads a control.
struct TFilterSettings {
  bool Active = false;
  TFilterCondition First;
  TFilterCondition Second;
  std::string Joiner;       // "", " and" or " or"
  bool RetainPrevious = false;
};

// A row passes when no filter is active; otherwise by the joiner (trimmed):
// empty takes the first condition alone, "and" both, "or" either, anything
// else passes. A condition without a chosen variable (or, for the first, a
// disabled one; for the second, without a joiner) holds. On a numeric
// column a cell that is not a number fails; a value with "*" or "?" matches
// the cell as a pattern, any other value compares by the comparison with
// both sides read through the detection-limit rule; a value that is neither
// fails every row. On a text column "=" matches the value as a pattern,
// "<>" is its opposite, and the order comparisons compare the cell's text
// with the value as texts, letters without regard to case and otherwise
// character by character; a blank cell fails them. On a date column the cell's
// date compares with the picker's date; a cell without a date fails.
class TRowFilter {
public:
  TRowFilter(const TDataCells& cells, const TColumnKinds& kinds, const TFilterSettings& settings);
  bool RowPasses(int row) const;

private:
  struct TPrepared {
    bool Used = false;
    int Column = -1;
    std::string Op;        // trimmed comparison
    std::string Value;
    bool Wildcard = false;
    bool ValueIsNumber = false;
    double Number = 0;
    double Date = 0;
  };
  bool Holds(const TPrepared& condition, int row) const;
  const TDataCells& Cells;
  const TColumnKinds& Kinds;
  TPrepared First, Second;
  std::string Joiner;
  bool Active;
};

// Whether the filter compares a column's cells as numbers: the numeric
// columns and the record column (its record numbers).
bool FilterColumnIsNumeric(const TColumnKinds& kinds, int column);

// Whether a numeric condition's value can be used: a number (signs allowed)
// or a pattern.
bool NumericFilterValueValid(const std::string& value);

// The rows that pass: those of previous in their order when the filter
// retains the previous one and previous is not empty, otherwise every grid
// row from 1 to RowCount - 1.
TDynamicIntegerArray FilterRows(const TDataCells& cells, const TColumnKinds& kinds,
                                const TFilterSettings& settings, const TDynamicIntegerArray& previous);

// --- Row selection ---------------------------------------------------------------
// The rows of filtered (in order) that have a value in every given column: a
// number in a numeric column, a non-blank cell in a date column; text
// columns never drop a row. missingCount counts the dropped rows, each once.
// With dropMissing false every filtered row is returned.
TDynamicIntegerArray CompleteRows(const TDataCells& cells, const TColumnKinds& kinds,
                                  const TDynamicIntegerArray& filtered, const TDynamicIntegerArray& columns,
                                  bool dropMissing, int& missingCount);
// The rows that have a value in one column (any cell of a text column).
TDynamicIntegerArray RowsWithValue(const TDataCells& cells, const TColumnKinds& kinds,
                                   const TDynamicIntegerArray& rows, int column);
// The distinct values of a column over rows; returns their number. Numeric
// cells compare as numbers when sorted, texts by character codes; a value
// is otherwise new when no earlier one equals it without regard to letter
// case. A date column gives one empty value. rows must not be empty.
int DistinctColumnValues(const TDataCells& cells, const TColumnKinds& kinds, TDynamicStringArray& values,
                         int column, bool sorted, const TDynamicIntegerArray& rows);
// list := the cell texts of column over rows in order of first appearance,
// compared exactly (an empty text is a value like any other).
void DistinctGroupValues(const TDataCells& cells, TStringList& list, const TDynamicIntegerArray& rows,
                         int column);
// False when an entry of items has the text and the TInteger value of an
// entry of list.
bool ListsAreDisjoint(const TStringList& list, const TStringList& items);

// --- Observation matrices ----------------------------------------------------------
// What a builder needs of the data set besides the cells.
struct TMatrixSource {
  const TDataCells& Cells;
  const TColumnKinds& Kinds;
  // For the transform: the grid columns of the matrix's variables (the
  // analysis' selected columns) and the column list that names them.
  const TDynamicIntegerArray& SelectedColumns;
  const TStringList& ColumnNames;
};

// data := a new matrix of rows.Length() observations by columns.Length()
// variables (the former matrix freed): numeric cells by the detection-limit
// rule, date cells as day numbers, text cells 0. With blanksAsMissing, a
// cell blank after trimming is -99998 whatever its column. A transform code
// other than 0 transforms the non-date variables (creating transform when
// there is none); code 0 frees transform. Nothing is validated: numeric
// cells must be numbers (or blank with blanksAsMissing).
void BuildMatrix(const TMatrixSource& source, int transformCode, const TDynamicIntegerArray& columns,
                 std::unique_ptr<TSomData>& data, std::unique_ptr<TTransformdata>& transform,
                 const TDynamicIntegerArray& rows, bool blanksAsMissing);
