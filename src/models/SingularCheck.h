#pragma once
// Finds the predictor terms (a predictor or one of its powers) that are
// exact linear combinations of the terms before them, and the dependent
// variables that are exact linear combinations of the predictor terms, in
// an observation matrix, reports them in message boxes and removes them
// from the column lists and the matrix. Each row is rotated into a
// square-root-free triangular factor in turn, so the matrix is never formed
// whole. No constant takes part: a column of zeros is always singular, a
// constant non-zero column only when an earlier column is proportional to
// it.
#include <string>
#include <vector>

#include "AllDefs.h"

class TSomData;
class TStringList;

// data: columns 0..P-1 the predictors, P..P+D-1 the dependents, in the
// order of columns. columnNames names the grid columns (the main window's
// column list). orders: one polynomial order per predictor (P entries).
// dependents: the grid columns of the D dependents (may be empty).
//
// A dependent without variability shows the error "No variability in
// dependent variable <name>" and leaves dependents, columns and the matrix.
// A singular term shows one information box naming every such term: the
// highest power of a predictor lowers its order, power 1 removes the
// predictor from columns, orders and the matrix. Returns true when no
// predictor term was singular. An empty matrix finds every term singular.
// Each box's text, on one line, is also added to notices when given (for
// the report), here and in the two functions below.
bool CheckSingularColumns(TSomData& data, const TStringList& columnNames, TDynamicIntegerArray& columns,
                          TDynamicIntegerArray& orders, TDynamicIntegerArray& dependents,
                          std::vector<std::string>* notices = nullptr);

// With a constant in the model, a predictor whose values are all equal is
// a multiple of the constant: each such predictor is named in the same
// information box as a singular term and removed, with all its powers,
// from columns, orders and the matrix. Returns the number removed.
int DropPredictorsWithoutSpread(TSomData& data, const TStringList& columnNames, TDynamicIntegerArray& columns,
                                TDynamicIntegerArray& orders, std::vector<std::string>* notices = nullptr);

// With a constant in the model, a dependent variable whose values are all
// equal leaves nothing to explain (its total sum of squares is zero, or
// only rounding): each such dependent shows the error "No variability in
// dependent variable <name>" and is removed from dependents, columns and
// the matrix, whose first orders.Length() columns are the predictors.
// Returns the number removed.
int DropDependentsWithoutSpread(TSomData& data, const TStringList& columnNames, TDynamicIntegerArray& columns,
                                const TDynamicIntegerArray& orders, TDynamicIntegerArray& dependents,
                                std::vector<std::string>* notices = nullptr);
