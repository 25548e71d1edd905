/*
 * Checks TStringList through its visible results: who frees the attached objects, where equal
 * strings go in a sorted list, how text is cut into lines, and how lookups treat case and bad
 * indexes.
 */
#include "StringList.h"

#include <gtest/gtest.h>

#include "Exceptions.h"

namespace {
// Counts its living instances in the caller's int, which must outlive them all; hence `alive`
// stands outside the list's block.
class TCounted : public TObject {
public:
  explicit TCounted(int& alive) : Alive(alive) { ++Alive; }
  ~TCounted() override { --Alive; }
  int& Alive;
};
}  // namespace

TEST(StringList, OwningListFreesObjectsOnDeleteClearAndDestruction) {
  int alive = 0;
  {
    TStringList list(true);
    list.AddObject("a", new TCounted(alive));
    list.AddObject("b", new TCounted(alive));
    list.AddObject("c", new TCounted(alive));
    EXPECT_EQ(alive, 3);
    list.Delete(1);
    EXPECT_EQ(alive, 2);
    // Extract hands the object to the caller: the count stays at 2 until the test deletes it.
    TObject* kept = list.Extract(0);
    EXPECT_EQ(alive, 2);
    delete kept;
    list.Clear();
    EXPECT_EQ(alive, 0);
    // Left in the list on purpose, so that the destructor has something to free.
    list.AddObject("d", new TCounted(alive));
  }
  EXPECT_EQ(alive, 0);
}

TEST(StringList, SortedListKeepsAddingOrderOfEqualStrings) {
  TStringList list;
  list.Duplicates = TDuplicates::dupAccept;
  list.SetSorted(true);
  // These live on the stack, which works only because a list made without `true` does not own its
  // objects.
  TObject first, second;
  list.AddObject("b", &first);
  list.Add("a");
  list.AddObject("B", &second);  // equal to "b" without regard to case
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "a");
  EXPECT_EQ(list.Objects(1), &first);
  EXPECT_EQ(list.Objects(2), &second);

  TStringList unique;
  unique.SetSorted(true);
  unique.Add("x");
  // By default a duplicate is not added, and Add returns the index of the string already there.
  EXPECT_EQ(unique.Add("X"), 0);
  EXPECT_EQ(unique.Count(), 1);
  unique.Duplicates = TDuplicates::dupError;
  EXPECT_THROW(unique.Add("x"), EListError);
}

TEST(StringList, TextSplitsEveryLineEnd) {
  TStringList list;
  list.SetText("one\r\ntwo\nthree\rfour");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[3], "four");
  // Text writes each line end as "\r\n" and puts one after the last line too.
  EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
  list.SetText("a\r\n\r\nb\r\n");
  EXPECT_EQ(list.Count(), 3);  // the empty line stays, the final break adds none
}

TEST(StringList, IndexErrorsAndNameValues) {
  TStringList list;
  EXPECT_THROW(list.Strings(0), EListError);
  list.Add("Decimals=3");
  EXPECT_EQ(list.Values("decimals"), "3");
  EXPECT_EQ(list.Names(0), "Decimals");
  EXPECT_EQ(list.IndexOf("DECIMALS=3"), 0);
  list.CaseSensitive = true;
  EXPECT_EQ(list.IndexOf("DECIMALS=3"), -1);
}
