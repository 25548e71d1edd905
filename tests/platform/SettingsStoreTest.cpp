#include "SettingsStore.h"

#include <gtest/gtest.h>

#include "MemorySettingsStore.h"

TEST(MemorySettingsStore, KeysAndValuesIgnoreCaseAndSlashes) {
  TScopedMemorySettings scoped;
  ISettingsStore& s = SettingsStore();
  s.WriteInteger("\\Software\\Quillorane\\Display\\", "Decimals", 4);
  s.WriteString("\\Software\\Quillorane\\Font", "Text font", "Arial");
  s.WriteBool("\\Software\\Quillorane\\Display", "GroupSort", true);
  EXPECT_EQ(s.ReadInteger("Software\\quillorane\\display", "decimals"), 4);
  EXPECT_EQ(s.ReadBool("\\Software\\Quillorane\\Display", "GroupSort"), true);
  EXPECT_FALSE(s.ReadString("\\Software\\Quillorane\\Display", "Decimals").has_value());
  EXPECT_FALSE(s.ReadInteger("\\Software\\Quillorane\\Display", "Absent").has_value());
  EXPECT_EQ(s.ValueNames("\\Software\\Quillorane\\Display"),
            (std::vector<std::string>{"Decimals", "GroupSort"}));
  s.DeleteKey("\\Software\\Quillorane");
  EXPECT_FALSE(s.KeyExists("\\Software\\Quillorane\\Font"));
  EXPECT_EQ(NormaliseKeyPath("\\\\a\\b\\"), "a\\b");
}
