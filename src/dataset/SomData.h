#pragma once
// The observation matrix: one row per selected observation, one column per
// chosen variable, and the optional transform of its variables.
#include <string>

#include "AllDefs.h"

class TStringList;

// Data[i][j] is observation i of variable j, both indexed from 0. Whoever
// creates a matrix frees it.
class TSomData : public TObject {
public:
  TSomData() = default;
  int NObs = 0;
  int NVar = 0;
  TDynamicDoubleDoublearray Data;
  // Data becomes NObs rows of n values each; values that fit stay, new ones
  // are 0. NVar is not changed: a builder sets NObs and NVar first.
  void SetVarCount(int n);
};

// The name of a grid column: the entry of names (the main window's column
// list) whose TInteger holds the column; a list with one entry per grid
// column and no objects is read by position. Empty when there is none.
std::string ColumnName(const TStringList& names, int column);

// Transforms the non-date variables of data in place by code (1 logistic of
// the z score, 2 square root, 3 cube root, 4 z score, 5 x / maximum, 6 onto
// 0..1 by the range, 7 square, 8 cube; any other code leaves the values)
// and records each variable's mean, minimum, maximum and scale in
// transform, which is resized to nVar entries. Roots of values at or below
// zero are 0. The scale is the sample standard deviation for codes 1 and 4
// (a date variable's entry is then left as it was) and 1 for every variable
// otherwise.
//
// isDate is indexed by grid column; columns[j] is the grid column of
// variable j; columnNames is indexed by grid column and names a variable in
// the message. A non-date variable without variation shows "No variation in
// <name> data" / "Data not transformed" and leaves every value as it was, as
// does code 5 on a variable whose maximum is 0 (no division by zero). A
// matrix without observations is left as it is.
void TransformSomData(const TDynamicBooleanArray& isDate, const TDynamicIntegerArray& columns,
                      const TStringList& columnNames, TSomData& data, int nVar, int code,
                      TTransformdata& transform);
