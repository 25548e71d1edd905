// A worksheet part cut into its head, the items between and within its
// rows, and its tail, however its bytes come in pieces; what it cannot cut
// up is refused with a reason.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "SheetSplitter.h"

namespace {
// What one run handed out. The flag beside each item is true for a row element and false for the
// white space, comments and processing instructions between rows. Ok needs every Feed and the
// Finish to succeed.
struct TSplit {
  std::string Head, Tail, Error;
  std::vector<std::pair<std::string, bool>> Items;
  bool Ok = false;
};

// Splits `xml` fed in pieces of the sizes `piece` gives, in turn.
template <typename F>
TSplit Split(const std::string& xml, F piece) {
  TSplit out;
  TSheetSplitter split;
  // Each callback copies its view into `out`, then returns true through the comma operator so that
  // the splitting goes on.
  split.OnHead = [&](std::string_view head) { return out.Head = head, true; };
  split.OnItem = [&](std::string_view item, bool element) { return out.Items.emplace_back(item, element), true; };
  split.OnTail = [&](std::string_view tail) { return out.Tail = tail, true; };
  bool ok = true;
  for (size_t at = 0; ok && at < xml.size();) {
    // A size of 0 is raised to 1, or the loop would never advance; the last piece is cut to the
    // bytes that remain.
    const size_t n = std::min(xml.size() - at, std::max<size_t>(1, piece()));
    ok = split.Feed(xml.data() + at, n);
    at += n;
  }
  // Finish runs only if no Feed was refused. Error is read after it because input that merely
  // stops too early can be told only at the end; for an empty text the loop does not run at all.
  out.Ok = ok && split.Finish();
  out.Error = split.Error;
  return out;
}

TSplit Whole(const std::string& xml) {
  return Split(xml, [&] { return xml.size(); });
}

// Full of markup that a plain search for tags would trip over: a row tag inside an entity,
// sheetData named in a comment, a '>' within a quoted attribute, and a closing row tag inside
// CDATA. The byte order mark and the "x:" prefix must come through unchanged.
const std::string kSheet =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE worksheet [<!ENTITY x \"<row>\">]>"
    "<!-- <sheetData> in a comment --><x:worksheet xmlns:x=\"urn:s\" note='a > b'>"
    "<x:sheetPr><x:tabColor rgb=\"FF0000\"/></x:sheetPr><x:sheetData>\n  "
    "<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t><![CDATA[</x:row> & <x:c>]]></x:t></x:is></x:c></x:row>"
    "<!-- between --><?keep it?>"
    "<x:row r=\"2\" spans=\"1:2\"><x:c r=\"A2\" s=\"3\"><x:v>1.5</x:v></x:c><x:c r=\"B2\"/></x:row>"
    "<x:row r=\"3\"/>\n</x:sheetData><x:mergeCells count=\"1\"><x:mergeCell ref=\"A1:B1\"/></x:mergeCells>"
    "</x:worksheet>\n";
}  // namespace

TEST(SheetSplitter, PiecesOfAnySizeGiveTheSameSplit) {
  const TSplit whole = Whole(kSheet);
  ASSERT_TRUE(whole.Ok) << whole.Error;
  EXPECT_EQ(whole.Head.substr(whole.Head.size() - 13), "<x:sheetData>");
  EXPECT_EQ(whole.Tail.substr(0, 14), "</x:sheetData>");
  const std::vector<std::pair<std::string, bool>> items = {
      {"\n  ", false},
      {"<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t><![CDATA[</x:row> & <x:c>]]></x:t></x:is></x:c></x:row>",
       true},
      {"<!-- between -->", false},
      {"<?keep it?>", false},
      {"<x:row r=\"2\" spans=\"1:2\"><x:c r=\"A2\" s=\"3\"><x:v>1.5</x:v></x:c><x:c r=\"B2\"/></x:row>", true},
      {"<x:row r=\"3\"/>", true},
      {"\n", false}};
  EXPECT_EQ(whole.Items, items);
  // Head, items and tail joined in order must give back the input byte for byte, so nothing is
  // dropped or handed out twice.
  std::string joined = whole.Head;
  for (const auto& item : whole.Items) joined += item.first;
  EXPECT_EQ(joined + whole.Tail, kSheet);

  // One byte at a time puts a piece boundary inside every tag, quote and CDATA mark.
  const TSplit bytes = Split(kSheet, [] { return 1; });
  EXPECT_TRUE(bytes.Ok) << bytes.Error;
  EXPECT_EQ(bytes.Head, whole.Head);
  EXPECT_EQ(bytes.Items, whole.Items);
  EXPECT_EQ(bytes.Tail, whole.Tail);
  std::mt19937 random(3);
  for (int round = 0; round < 50; ++round) {
    // Sizes run from 0 to 39, with 0 taken as 1; the fixed seed makes a failing round repeatable.
    const TSplit pieces = Split(kSheet, [&] { return random() % 40; });
    ASSERT_TRUE(pieces.Ok) << pieces.Error;
    EXPECT_EQ(pieces.Items, whole.Items);
    EXPECT_EQ(pieces.Head + pieces.Tail, whole.Head + whole.Tail);
  }
}

// A long run of rows is handed out as it comes, not kept.
TEST(SheetSplitter, RowsOfALargeSheetGoAsTheyCome) {
  TSheetSplitter split;
  size_t rows = 0, longest = 0;
  split.OnItem = [&](std::string_view item, bool element) {
    // The flag adds 1 for a row and 0 for anything else.
    rows += element;
    longest = std::max(longest, item.size());
    return true;
  };
  const std::string head = "<worksheet><sheetData>";
  ASSERT_TRUE(split.Feed(head.data(), head.size()));
  std::string block;
  // The rows hold 0 to 999, so the longest, with three digits, is 28 characters. Feeding the block
  // 200 times gives 200 * 1000 = 200000 rows.
  for (int r = 0; r < 1000; ++r) block += "<row><c><v>" + std::to_string(r) + "</v></c></row>";
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(split.Feed(block.data(), block.size()));
  const std::string tail = "</sheetData></worksheet>";
  ASSERT_TRUE(split.Feed(tail.data(), tail.size()));
  ASSERT_TRUE(split.Finish()) << split.Error;
  EXPECT_EQ(rows, 200000u);
  // Two of the shortest rows together take 52 characters, so a limit of 40 fails as soon as rows
  // are handed out joined.
  EXPECT_LT(longest, 40u);
}

TEST(SheetSplitter, WhatCannotBeCutUpIsRefused) {
  // An empty sheetData element is expected back as a start tag that ends the head and an end tag
  // that begins the tail, which leaves a place for rows between them. A sheetData nested in cols
  // does not count as cell data.
  const struct {
    const char* Xml;
    const char* Error;  // empty: split
    const char* Head;
    const char* Tail;
  } cases[] = {
      {"<worksheet><sheetData/><cols/></worksheet>", "", "<worksheet><sheetData>", "</sheetData><cols/></worksheet>"},
      {"<worksheet a=\"/>\"><sheetData a='x/'></sheetData></worksheet>", "", "<worksheet a=\"/>\"><sheetData a='x/'>",
       "</sheetData></worksheet>"},
      {"<worksheet><cols><sheetData/></cols></worksheet>", "The worksheet has no cell data (no sheetData element)", "", ""},
      {"<worksheet/>", "The worksheet has no cell data (no sheetData element)", "", ""},
      {"<worksheet><sheetData><row><c><v>1</v></c>", "The worksheet ends inside its cell data", "", ""},
      {"<worksheet><sheetData><row r=\"1", "The worksheet ends inside its markup", "", ""},
      {"<worksheet><sheetData><!-- open", "The worksheet ends inside its markup", "", ""},
      {"", "The worksheet has no cell data (no sheetData element)", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Xml);
    const TSplit split = Whole(c.Xml);
    EXPECT_EQ(split.Error, c.Error);
    EXPECT_EQ(split.Ok, *c.Error == '\0');
    // A refused case lists empty strings for head and tail only as fillers, so they are not
    // compared.
    if (split.Ok) {
      EXPECT_EQ(split.Head, c.Head);
      EXPECT_EQ(split.Tail, c.Tail);
    }
  }
}
