/*
 * Holds the program's shared settings with their defaults, and the small integer and value-pair
 * types used across it. The settings are plain globals that any code can read or change;
 * ResetSharedSettings puts most of them back to their starting values and points both paths at the
 * working directory. The integer list owns its objects and checks indices in one place, Items.
 */
#include "AllDefs.h"

#include <filesystem>

#include "ComponentStream.h"
#include "Exceptions.h"

int ArrayLength(const TDynamicIntegerArray& a) { return a.Length(); }

// The caller owns the object returned.
TInteger* NewInteger(int32_t value) { return new TInteger(value); }

void TIntegerList::Add(int32_t value) { List.push_back(std::make_unique<TInteger>(value)); }

// The pointer stays owned by the list: later additions leave it valid, but Delete or Clear of its
// entry ends it.
TInteger* TIntegerList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError::IndexOutOfBounds(index);
  return List[index].get();
}

int32_t TIntegerList::GetValue(int index) const { return Items(index)->Value; }

void TIntegerList::Delete(int index) {
  // Called only for its range check, which throws before erase could get a bad position.
  Items(index);
  List.erase(List.begin() + index);
}

void TIntegerList::Clear() { List.clear(); }

// X comes before Y, in the order WriteValues writes them; change both together.
void TPairValues::ReadValues(TReader& reader) {
  X = reader.ReadFloat();
  Y = reader.ReadFloat();
}

void TPairValues::WriteValues(TWriter& writer) const {
  writer.WriteFloat(X);
  writer.WriteFloat(Y);
}

namespace {
// Streams that name the class can create it.
const bool PairValuesRegistered = [] {
  // Runs while the program's static objects are initialised; the constant exists only to trigger
  // it.
  RegisterClass("TPairValues", [] { return std::make_unique<TPairValues>(); });
  return true;
}();
}  // namespace

void TTransformdata::Resize(int n) {
  Mean.SetLength(n);
  Minimum.SetLength(n);
  Maximum.SetLength(n);
  SD.SetLength(n);
}

const std::array<TColor, 18> DefaultSeriesColors = {
    clBlack, clBlue,   clGray,   clFuchsia, clGreen, clLime,  clSilver, clMaroon, clNavy,
    clOlive, clPurple, clRed,    clSilver,  clTeal,  clWhite, clAqua,   clYellow, clGray,
};

const std::array<const char*, 11> MarkerNames = {
    "square",    "inverted triangle", "circle",       "plus",     "cross", "asterisk",
    "square/plus", "circle/plus",     "square/cross", "triangle", "none",
};

const char* const DelimitedOpenFilter = "Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|";
const char* const ExcelOpenFilter =
    "Delimited text or Excel file (*.csv, *.txt, *.dat, *.xls, *.xlsx) |*.csv;*.txt;*.dat;*.xls;*.xlsx|";
const char* const NoFileName = "No File";

TAppHelpSystem* HelpSystem = nullptr;
double UpperLimitFactor = 1.1;
double LowerLimitFactor = 0.9;
std::string DataPath;
std::string SavePath;
std::string ImportFileType;
std::string SaveFileType;
int Decimals = 2;
int ResultTextStyle = 0;
int DefaultAxesFontSize = 10;
int DefaultTitleFontSize = 12;
int DefaultLegendFontSize = 7;
bool DelimiterOption = false;
std::array<TColor, 18> SeriesLineColors = DefaultSeriesColors;
std::array<TColor, 18> SeriesFillColors = DefaultSeriesColors;
std::string OpenFilter = DelimitedOpenFilter;
std::string ShortDateFormat = "d/mm/yy";
char DateSeparator = '/';

// Repeats the initial values above, so a changed default must be changed in both places.
// HelpSystem is left as it is.
void ResetSharedSettings() {
  std::error_code ec;
  // With an error code given, a failed lookup yields an empty path instead of throwing, and the
  // next line turns that into "/". A directory "/data" becomes "/data/", while "/" stays single.
  std::string here = std::filesystem::current_path(ec).string();
  if (here.empty() || here.back() != '/') here += '/';
  UpperLimitFactor = 1.1;
  LowerLimitFactor = 0.9;
  DataPath = here;
  SavePath = here;
  ImportFileType.clear();
  SaveFileType.clear();
  Decimals = 2;
  ResultTextStyle = 0;
  DefaultAxesFontSize = 10;
  DefaultTitleFontSize = 12;
  DefaultLegendFontSize = 7;
  DelimiterOption = false;
  SeriesLineColors = DefaultSeriesColors;
  SeriesFillColors = DefaultSeriesColors;
  OpenFilter = DelimitedOpenFilter;
  ShortDateFormat = "d/mm/yy";
  DateSeparator = '/';
}
