// The record of the window system's facts: cutting texts, publishing and
// reading it (also while another thread publishes), and the header values
// made from it.
#include "report/UiFacts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace crashreport {
namespace {

TEST(UiFacts, TextsAreCutAtTwoHundredFiftySixCharactersAndWholeCharacters) {
  TUiFacts facts;
  SetUiText(facts.FormText, std::string(300, 'x'));
  EXPECT_EQ(std::strlen(facts.FormText), 256u);
  std::string umlauts;
  for (int i = 0; i < 300; ++i) umlauts += "\xc3\xa4";  // 600 bytes, 300 characters
  SetUiText(facts.FormText, umlauts);
  // The cut falls after 256 characters, which are 512 bytes here, and not after 256 bytes.
  EXPECT_EQ(std::string(facts.FormText), umlauts.substr(0, 512));
  char small[6];
  SetUiText(small, "ab\xe2\x82\xac" "cd");  // five bytes and the terminator
  EXPECT_STREQ(small, "ab\xe2\x82\xac");
  // One byte less: after "ab" and the terminator only two bytes remain, so the three-byte euro
  // sign is left out whole.
  char smaller[5];
  SetUiText(smaller, "ab\xe2\x82\xac" "cd");
  EXPECT_STREQ(smaller, "ab");
}

TEST(UiFacts, ReadGivesTheLastPublishedRecordAndNothingAfterClearing) {
  ClearUiFacts();
  TUiFacts read;
  // A leftover value shows that a failed read resets the caller's record instead of leaving it as
  // it was.
  read.Dpi = 7;
  EXPECT_FALSE(ReadUiFacts(read));
  EXPECT_EQ(read.Dpi, 0);
  TUiFacts facts;
  facts.Dpi = 96;
  SetUiText(facts.ControlText, "first");
  PublishUiFacts(facts);
  facts.Dpi = 120;
  SetUiText(facts.ControlText, "second");
  PublishUiFacts(facts);
  ASSERT_TRUE(ReadUiFacts(read));
  EXPECT_EQ(read.Dpi, 120);
  EXPECT_STREQ(read.ControlText, "second");
  ClearUiFacts();
  EXPECT_FALSE(ReadUiFacts(read));
}

// Each record carries one letter both in ScreenWidth and in the first 1000 bytes of FormText. A
// read that mixed two records would show differing letters or a wrong length.
TEST(UiFacts, AReaderNeverSeesAHalfWrittenRecord) {
  ClearUiFacts();
  {
    TUiFacts first;
    first.ScreenWidth = 'z';
    // No terminator is written here, so the length of 1000 rests on a new record being zeroed.
    std::memset(first.FormText, 'z', 1000);
    PublishUiFacts(first);
  }
  std::atomic<bool> stop{false};
  std::thread publisher([&stop] {
    TUiFacts facts;
    for (int i = 0; !stop.load(); ++i) {
      // The letter runs from a to z and starts again, so i = 27 gives "b" and neighbouring records
      // always differ.
      const char letter = char('a' + i % 26);
      facts.ScreenWidth = letter;
      std::memset(facts.FormText, letter, 1000);
      facts.FormText[1000] = '\0';
      PublishUiFacts(facts);
    }
  });
  // A reader gives up after a few retries while publishers race it; the
  // check is that whatever it returns is whole.
  int whole = 0;
  // Ends after 2000 whole reads or 200000 tries, so a busy publisher cannot keep the test running
  // forever.
  for (int i = 0; i < 200000 && whole < 2000; ++i) {
    TUiFacts read;
    if (!ReadUiFacts(read)) continue;
    ++whole;
    ASSERT_EQ(std::strlen(read.FormText), 1000u);
    ASSERT_EQ(read.FormText[0], char(read.ScreenWidth));
    ASSERT_EQ(read.FormText[999], char(read.ScreenWidth));
  }
  // The flag must be set before the join, since the publisher loops until it sees it.
  stop = true;
  publisher.join();
  // With no successful read the checks in the loop would have tested nothing.
  EXPECT_GT(whole, 0);
  ClearUiFacts();
}

TEST(UiFacts, HeaderValuesComeFromTheRecord) {
  TUiFacts facts;
  facts.ScreenWidth = 1920;
  facts.ScreenHeight = 1080;
  facts.BitsPerPixel = 24;
  facts.Dpi = 96;
  SetUiText(facts.Printer, "HP LaserJet 4 (driver )");
  SetUiText(facts.Locale, "de_DE");
  SetUiText(facts.FormClass, "TFilterDlg");
  SetUiText(facts.FormText, "Filter\r\n\tdata\x01");
  SetUiText(facts.ControlClass, "QLineEdit");
  SetUiText(facts.ControlText, "a\nb");
  std::array<std::string, 47> values;
  // An entry that does not belong to the window system's facts, to show that it is left alone.
  values[0] = "kept";
  SetUiHeaderValues(facts, values);
  EXPECT_EQ(values[0], "kept");
  EXPECT_EQ(values[21], "TFilterDlg");
  // The run of CR, LF and tab becomes one space, and the control character at the end becomes
  // another.
  EXPECT_EQ(values[22], "Filter data ");
  EXPECT_EQ(values[23], "QLineEdit");
  EXPECT_EQ(values[24], "a b");
  EXPECT_EQ(values[32], "1920 x 1080, 24 bit");
  EXPECT_EQ(values[33], "96");
  EXPECT_EQ(values[35], "HP LaserJet 4 (driver )");
  EXPECT_EQ(values[39], "German");

  // The array still holds the values from above, so unknown facts must overwrite them with empty
  // text and not merely be skipped.
  SetUiHeaderValues(TUiFacts(), values);  // nothing known: nothing shown
  for (size_t i : {21, 22, 23, 24, 32, 33, 35, 39}) EXPECT_EQ(values[i], "") << i;
}

}  // namespace
}  // namespace crashreport
