#pragma once
// Shared definitions of the whole program: the dynamic array types, the
// boxed integer that rides on string-list entries, the transformation
// record, the sentinels, and the process-wide settings and constant tables
// that the preferences, the main window and the plotting code share.
//
// Only the user-interface thread touches the settings variables.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Colors.h"
#include "DynArray.h"
#include "Object.h"

// --- Dynamic arrays --------------------------------------------------------
using TDateTime = double;  // days since 30 December 1899, time as the fraction

struct TScreenPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TScreenPoint&) const = default;
};

using TDynamicIntegerArray = TDynArray<int32_t>;
using TDynamicDoubleArray = TDynArray<double>;
using TDynamicDateArray = TDynArray<TDateTime>;
using TDynamicStringArray = TDynArray<std::string>;
using TDynamicBooleanArray = TDynArray<bool>;
using TDynamicPointArray = TDynArray<TScreenPoint>;
using TDynamicDoubleIntegerArray = TDynArray<TDynamicIntegerArray>;
using TDynamicDoubleDoublearray = TDynArray<TDynamicDoubleArray>;
using TDynamicDoubleDateArray = TDynArray<TDynamicDateArray>;
using TDynamicTripleIntegerArray = TDynArray<TDynamicDoubleIntegerArray>;

// Number of elements (0 for an empty array).
int ArrayLength(const TDynamicIntegerArray& a);

// --- Sentinels ---------------------------------------------------------------
// A missing value inside arrays; readers compare exactly.
constexpr double MissingValue = -99998;
// An undefined confidence limit of a Sen slope.
constexpr double UndefinedLimit = -99.99;
// A contour grid value at or below this marks a missing corner.
constexpr double MissingCorner = -1e9;

// --- Boxed integer -----------------------------------------------------------
// The kind of a result-log line, the grid column of a column-list entry.
class TInteger : public TObject {
public:
  TInteger() = default;
  explicit TInteger(int32_t value) : Value(value) {}
  int32_t Value = 0;
};

// A new TInteger holding value; the caller or the receiving list owns it.
TInteger* NewInteger(int32_t value);

// An owning list of TInteger: removing an entry or clearing frees it.
class TIntegerList {
public:
  TIntegerList() = default;
  virtual ~TIntegerList() = default;
  TIntegerList(const TIntegerList&) = delete;
  TIntegerList& operator=(const TIntegerList&) = delete;
  void Add(int32_t value);
  // The Value at index; an index outside the list throws EListError.
  int32_t GetValue(int index) const;
  TInteger* Items(int index) const;
  void Delete(int index);
  virtual void Clear();
  int Count() const { return static_cast<int>(List.size()); }

private:
  std::vector<std::unique_ptr<TInteger>> List;
};

// --- Streamable pair ---------------------------------------------------------
class TReader;
class TWriter;

// Registered with the component stream's class registry as "TPairValues".
class TPairValues : public TObject {
public:
  double X = 0;
  double Y = 0;
  // X, then Y, each as a floating-point value.
  void ReadValues(TReader& reader);
  void WriteValues(TWriter& writer) const;
};

// --- Transformation record ---------------------------------------------------
// How each analysed variable was transformed before a model fit; one entry
// per analysed variable in each array.
class TTransformdata : public TObject {
public:
  TDynamicDoubleArray Mean;
  TDynamicDoubleArray Minimum;
  TDynamicDoubleArray Maximum;
  TDynamicDoubleArray SD;
  // Sets the length of all four arrays to n (new entries 0).
  void Resize(int n);
};

// --- Settings and shared state -----------------------------------------------
// The program's help system (src/app), made and freed by the main window.
class TAppHelpSystem;

extern TAppHelpSystem* HelpSystem;
extern double UpperLimitFactor;  // 1.1 at every start, never stored
extern double LowerLimitFactor;  // 0.9 at every start, never stored
extern std::string DataPath;     // ends with the path separator after reading
extern std::string SavePath;
extern std::string ImportFileType;
extern std::string SaveFileType;
extern int Decimals;
extern int ResultTextStyle;
extern int DefaultAxesFontSize;
extern int DefaultTitleFontSize;
extern int DefaultLegendFontSize;
extern bool DelimiterOption;
extern std::array<TColor, 18> SeriesLineColors;
extern std::array<TColor, 18> SeriesFillColors;
extern std::string OpenFilter;
// The process-wide short date format: the date-format preference, "d/mm/yy"
// (day first, the default) or "mm/d/yy" (month first); kept as read from
// the settings even when it is neither. Date parsing reads it.
extern std::string ShortDateFormat;
// The date separator that DateToStr writes and that date texts without
// another separator are read with; reading a date never changes it.
extern char DateSeparator;

// Restores every variable above (the short date format to "d/mm/yy" and
// the separator to "/") to its value at start, as after start-up
// with nothing stored (HelpSystem is left alone). DataPath and SavePath
// become the current folder with a trailing separator.
void ResetSharedSettings();

// --- Constant tables ---------------------------------------------------------
extern const std::array<TColor, 18> DefaultSeriesColors;
extern const std::array<const char*, 11> MarkerNames;
constexpr int DesignScreenWidth = 800;
constexpr int DesignScreenHeight = 600;
extern const char* const DelimitedOpenFilter;
extern const char* const ExcelOpenFilter;
// The data file name while no data set is loaded.
extern const char* const NoFileName;
