// The shared types: shared-reference arrays, boxed integers and their owning
// list, the transformation record and the settings at start.
#include "AllDefs.h"

#include <gtest/gtest.h>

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

TEST(SharedSettings, ValuesAtStartAndConstantTables) {
  ResetSharedSettings();
  EXPECT_EQ(Decimals, 2);
  EXPECT_EQ(UpperLimitFactor, 1.1);
  EXPECT_EQ(LowerLimitFactor, 0.9);
  EXPECT_EQ(DefaultAxesFontSize, 10);
  EXPECT_EQ(DefaultTitleFontSize, 12);
  EXPECT_EQ(DefaultLegendFontSize, 7);
  EXPECT_EQ(SeriesLineColors, DefaultSeriesColors);
  EXPECT_EQ(DataPath.back(), '/');
  // blue*65536 + green*256 + red
  EXPECT_EQ(DefaultSeriesColors[1], 0xFF0000);
  EXPECT_EQ(DefaultSeriesColors[13], 0x808000);
  EXPECT_EQ(DefaultSeriesColors[16], 0x00FFFF);
  EXPECT_STREQ(MarkerNames[1], "inverted triangle");
  EXPECT_STREQ(MarkerNames[10], "none");
}
