#pragma once
// Sorting and vector utilities.
//
// Every numeric sort of the program is the one Shell sort below, ascending.
// Its exact sequence of comparisons fixes where equal keys end up, and
// results that depend on tie order (Sen slopes, ranks, medians of runs) must
// be the same on every machine, so nothing here uses std::sort. Equal keys
// do not in general keep their input order: keys 3, 1, 2, 1, 3, 2 carrying
// labels a..f end as d, b, c, f, a, e.
//
// Arrays are shared references (DynArray.h): a sort reorders the caller's
// array, and a companion sort rewrites each companion's own storage, so every
// alias of it sees the new order. Companion arrays must be empty (then they
// are left alone) or as long as the key; any other length throws EQuillError.
//
// The vector kernels Idamax, Dswap, Dcopy and Ddot treat element 0 of a
// vector as a spare slot: the vector's first element is element 1, so each
// array holds one element more than the vector. IdamaxZeroBased is the one
// kernel that reads its vector from element 0.
#include "AllDefs.h"

class TStringList;

// Index := the order of Key (Index[i] is the position of the i-th smallest
// key); Key is unchanged. An empty key gives an empty index.
void IndexSortDoubles(const TDynamicDoubleArray& key, TDynamicIntegerArray& index);
void IndexSortDates(const TDynamicDateArray& key, TDynamicIntegerArray& index);
// The same into the caller's storage of n entries.
void IndexSortDoubles(const double* key, int n, int32_t* index);

// In place.
void SortDoubles(TDynamicDoubleArray& a);
void SortIntegers(TDynamicIntegerArray& a);

// Key sorted, the companions permuted with it.
void SortDoublesWithDoubles(TDynamicDoubleArray& key, TDynamicDoubleArray& companion);
void SortDoublesWithIntegers(TDynamicDoubleArray& key, TDynamicIntegerArray& companion);
void SortDatesWithValues(TDynamicDateArray& dates, TDynamicDoubleArray& values);
void SortDatesWithValuesAndCovariate(TDynamicDateArray& dates, TDynamicDoubleArray& values,
                                     TDynamicDoubleArray& covariate);
// Key sorted; A, B, C and D permuted; Index receives the order (it is
// lengthened to the key's length when shorter).
void SortByKeyWithCompanions(TDynamicDoubleArray& key, TDynamicIntegerArray& a, TDynamicIntegerArray& b,
                             TDynamicIntegerArray& c, TDynamicDoubleArray& d, TDynamicIntegerArray& index);
// Key sorted; the points of every series of S1, and of S2 when S2 is not
// empty, permuted ([series][point] layout).
void SortDoublesWithSeries(TDynamicDoubleArray& key, TDynamicDoubleDoublearray& s1,
                           TDynamicDoubleDoublearray& s2);
// Dates sorted; the rows of M ([point][column] layout) permuted.
void SortDatesWithSeries(TDynamicDateArray& dates, TDynamicDoubleDoublearray& m);

// Group names: a bubble pass by character codes (letter case counts), then a
// bubble pass that compares only adjacent pairs of two number texts, by
// value. Runs of numeric names end in numeric order (9 before 10); a number
// separated from the others by a non-numeric name does not pass it. Only the
// texts move: each entry's object stays at its position.
void SortStringList(TStringList& list, bool ascending);

// Dates sorted ascending: True and the first date equal to its predecessor;
// False when there is none (also for fewer than 2 dates).
bool FindDuplicateDate(const TDynamicDateArray& dates, double& date);
// Removes element index (inside the array); later elements move down.
void DeleteDate(TDynamicDateArray& dates, int index);
void DeleteDouble(TDynamicDoubleArray& values, int index);

// --- Vector kernels (element 0 spare, see above) -----------------------------
// The 1-based position of the first element of largest magnitude among
// x[1], x[1+incx], ..., x[1+(n-1)incx]; 0 when n < 1 or incx <= 0.
int Idamax(int n, const TDynamicDoubleArray& x, int incx);
// The same, but its k-th element is x[(k-1)incx]; the result is still 1-based.
int IdamaxZeroBased(int n, const TDynamicDoubleArray& x, int incx);
// For these three a negative stride walks the vector backwards, starting at
// element (1 - n) * stride + 1.
void Dswap(int n, TDynamicDoubleArray& x, int incx, TDynamicDoubleArray& y, int incy);
void Dcopy(int n, const TDynamicDoubleArray& x, int incx, TDynamicDoubleArray& y, int incy);
// Sum of the n products; 0 when n <= 0. With unit strides the first n mod 5
// products are added one at a time and the rest in blocks of five, left to
// right, which fixes the rounding of the sum.
double Ddot(int n, const TDynamicDoubleArray& x, int incx, const TDynamicDoubleArray& y, int incy);
