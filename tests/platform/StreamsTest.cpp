#include "Streams.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Exceptions.h"
#include "StringList.h"
#include "TempPath.h"

TEST(Streams, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream m;
  m.WriteString("hello");
  m.SetPosition(1);
  m.WriteString("EL");
  EXPECT_EQ(m.DataString(), "hELlo");
  m.Seek(-2, TStream::soEnd);
  EXPECT_EQ(m.ReadRest(), "lo");
  char c;
  EXPECT_EQ(m.Read(&c, 1), 0);
  EXPECT_THROW(m.ReadBuffer(&c, 1), EStreamError);
}

TEST(Streams, FileRoundTripAndMissingFile) {
  const auto path = TempTestPath("streams_test.txt");
  TStringList list;
  list.Add("a");
  list.Add("b");
  list.SaveToFile(path.string());
  EXPECT_EQ(ReadFileBytes(path.string()), "a\r\nb\r\n");
  TStringList back;
  back.LoadFromFile(path.string());
  EXPECT_EQ(back.Count(), 2);
  std::filesystem::remove(path);
  EXPECT_THROW(ReadFileBytes(path.string()), EStreamError);
}
