/*
 * Checks a settings store held in memory, then the checked readers laid over such a store. The
 * first test writes through the store that SettingsStore() returns and reads back under other
 * spellings of the same path. The second fills a store of its own with unsuitable values and
 * expects ReadIntegerIn to give its last argument instead.
 */
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include "CheckedSettings.h"
#include "MemorySettingsStore.h"

TEST(MemorySettingsStore, KeysAndValuesIgnoreCaseAndSlashes) {
  TScopedMemorySettings scoped;
  ISettingsStore& s = SettingsStore();
  s.WriteInteger("\\Software\\Quillorane\\Display\\", "Decimals", 4);
  s.WriteString("\\Software\\Quillorane\\Font", "Text font", "Arial");
  s.WriteBool("\\Software\\Quillorane\\Display", "GroupSort", true);
  EXPECT_EQ(s.ReadInteger("Software\\quillorane\\display", "decimals"), 4);
  EXPECT_EQ(s.ReadBool("\\Software\\Quillorane\\Display", "GroupSort"), true);
  // A value answers only to the kind it was written as: "Decimals" is there as the integer 4, yet
  // read as a string it gives nothing, not "4".
  EXPECT_FALSE(s.ReadString("\\Software\\Quillorane\\Display", "Decimals").has_value());
  EXPECT_FALSE(s.ReadInteger("\\Software\\Quillorane\\Display", "Absent").has_value());
  EXPECT_EQ(s.ValueNames("\\Software\\Quillorane\\Display"),
            (std::vector<std::string>{"Decimals", "GroupSort"}));
  // Deleting a key takes its subkeys along, so Font goes too.
  s.DeleteKey("\\Software\\Quillorane");
  EXPECT_FALSE(s.KeyExists("\\Software\\Quillorane\\Font"));
  EXPECT_EQ(NormaliseKeyPath("\\\\a\\b\\"), "a\\b");
}

// Stored values are outside input: only a value of its kind and range is
// taken, anything else gives the default.
TEST(CheckedSettings, ValuesOutsideTheirKindOrRangeGiveTheDefault) {
  TMemorySettingsStore store;
  store.WriteString("K", "Text", "abc");
  store.WriteInteger("K", "Big", 99999999);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus sign
  // applies.
  store.WriteInteger("K", "Low", -2147483647 - 1);
  store.WriteInteger("K", "Edge", 14);
  EXPECT_EQ(ReadIntegerIn(store, "K", "Text", 0, 14, 2), 2);
  EXPECT_EQ(ReadIntegerIn(store, "K", "Big", 0, 14, 2), 2);
  EXPECT_EQ(ReadIntegerIn(store, "K", "Low", 0, 14, 2), 2);
  EXPECT_EQ(ReadIntegerIn(store, "K", "Missing", 0, 14, 2), 2);
  // 14 is the upper bound itself: the range includes its end.
  EXPECT_EQ(ReadIntegerIn(store, "K", "Edge", 0, 14, 2), 14);

  const struct {
    const char* Format;
    bool Valid;
  } formats[] = {{"d/mm/yy", true}, {"mm/d/yy", true}, {"yyyy-MM-dd", true}, {"dd.mm.yyyy", true},
                 {"d/mm", false},   {"d/mm/yy/", false}, {"d/m-y", false},   {"d/d/yy", false},
                 {"ddddd/mm/yy", false}, {"", false},   {"d/mm/yy hh", false}, {"zqzq", false}};
  for (const auto& f : formats) EXPECT_EQ(IsDateFormatSetting(f.Format), f.Valid) << f.Format;
  EXPECT_FALSE(IsFontNameSetting(std::string(64, 'A')));
  EXPECT_FALSE(IsFontNameSetting("Ari\nal"));
  EXPECT_TRUE(IsFontNameSetting("Liberation Sans"));
}
