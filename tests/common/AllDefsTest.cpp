// The shared types: shared-reference arrays, boxed integers and their owning
// list, the transformation record and the settings at start.
#include "AllDefs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Colors.h"
#include "Exceptions.h"

TEST(DynArray, AssignmentSharesAndSetLengthKeepsAndZeroFills) {
  TDynamicIntegerArray empty;
  EXPECT_EQ(ArrayLength(empty), 0);

  TDynamicDoubleArray a{3.0, 1.0, 2.0};
  TDynamicDoubleArray b = a;  // the same storage, no copy on write
  b[0] = 9.0;
  EXPECT_EQ(a[0], 9.0);
  EXPECT_TRUE(a.SameAs(b));

  TDynamicDoubleArray c = a.Copy();
  c[1] = 7.0;
  EXPECT_EQ(a[1], 1.0);

  TDynamicBooleanArray flags(2);
  flags[1] = true;
  flags.SetLength(4);
  EXPECT_EQ(flags.Length(), 4);
  EXPECT_TRUE(flags[1]);
  EXPECT_FALSE(flags[3]);

  TDynamicStringArray names{"a", "b"};
  names.SetLength(1);
  names.SetLength(3);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], "");  // a shrunk-away element comes back empty
}

TEST(IntegerList, OwnsItsValues) {
  TIntegerList list;
  list.Add(5);
  EXPECT_EQ(list.GetValue(0), 5);
  EXPECT_THROW(list.GetValue(1), EListError);
  list.Add(6);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  TInteger* boxed = NewInteger(-3);
  EXPECT_EQ(boxed->Value, -3);
  delete boxed;
}

TEST(Transformdata, ResizeKeepsEntriesAndAddsZeros) {
  TTransformdata t;
  t.Resize(1);
  t.Mean[0] = 2.5;
  t.SD[0] = 1.5;
  t.Resize(3);
  for (const auto* a : {&t.Mean, &t.Minimum, &t.Maximum, &t.SD}) EXPECT_EQ(a->Length(), 3);
  EXPECT_EQ(t.Mean[0], 2.5);
  EXPECT_EQ(t.SD[0], 1.5);
  EXPECT_EQ(t.Mean[2], 0.0);
  t.Resize(0);
  for (const auto* a : {&t.Mean, &t.Minimum, &t.Maximum, &t.SD}) EXPECT_EQ(a->Length(), 0);
}

namespace {
// Every shared setting, as one comparable value.
struct TSharedSettings {
  double UpperLimitFactor, LowerLimitFactor;
  std::string DataPath, SavePath, ImportFileType, SaveFileType;
  int Decimals, ResultTextStyle, DefaultAxesFontSize, DefaultTitleFontSize, DefaultLegendFontSize;
  bool DelimiterOption;
  std::array<TColor, 18> SeriesLineColors, SeriesFillColors;
  std::string OpenFilter, ShortDateFormat;
  char DateSeparator;
  bool operator==(const TSharedSettings&) const = default;

  static TSharedSettings Now() {
    return {::UpperLimitFactor, ::LowerLimitFactor,    ::DataPath,           ::SavePath,
            ::ImportFileType,   ::SaveFileType,        ::Decimals,           ::ResultTextStyle,
            ::DefaultAxesFontSize, ::DefaultTitleFontSize, ::DefaultLegendFontSize, ::DelimiterOption,
            ::SeriesLineColors, ::SeriesFillColors,    ::OpenFilter,         ::ShortDateFormat,
            ::DateSeparator};
  }
};

// The settings as the program starts, taken before any test can change them.
TSharedSettings AtStart;
class TRecordStartSettings : public ::testing::Environment {
  void SetUp() override { AtStart = TSharedSettings::Now(); }
};
const auto* const RecordStartSettings = ::testing::AddGlobalTestEnvironment(new TRecordStartSettings);
}  // namespace

// A reset brings back every setting as the program starts with it, except
// the two folders, which become the current folder.
TEST(SharedSettings, ResetRestoresEverySettingToItsValueAtStart) {
  UpperLimitFactor = LowerLimitFactor = 5;
  DataPath = SavePath = ImportFileType = SaveFileType = "x";
  Decimals = ResultTextStyle = DefaultAxesFontSize = DefaultTitleFontSize = DefaultLegendFontSize = 99;
  DelimiterOption = !AtStart.DelimiterOption;
  SeriesLineColors.fill(clRed);
  SeriesFillColors.fill(clRed);
  OpenFilter = ShortDateFormat = "x";
  DateSeparator = '-';
  ResetSharedSettings();

  TSharedSettings expected = AtStart;
  expected.DataPath = expected.SavePath = std::filesystem::current_path().string() + "/";
  EXPECT_TRUE(TSharedSettings::Now() == expected);
  EXPECT_EQ(SeriesLineColors, DefaultSeriesColors);
  EXPECT_EQ(ShortDateFormat, "d/mm/yy");
  EXPECT_EQ(DateSeparator, '/');
}
