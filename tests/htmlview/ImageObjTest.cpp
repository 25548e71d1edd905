// Image objects: attributes, sizes, the alternative box and drawing.
#include <gtest/gtest.h>

#include "Attributes.h"
#include "ImageObj.h"
#include "SectionList.h"
#include "TestCanvas.h"

namespace {
TAttribute Attr(THtmlSymbol symbol, const std::string& value, int number = 0) {
  TAttribute a;
  a.Symbol = symbol;
  a.Value = value;
  a.Number = number;
  a.CodePage = 1252;
  return a;
}

struct TImageDoc {
  TSectionList Document;
  TTestCanvas Canvas;
  TImageDoc() { Document.PicturesOn = true; }
  std::unique_ptr<TImageObj> Make(std::initializer_list<TAttribute> attributes, int available = 400) {
    TAttributeList list;
    for (const auto& a : attributes) list.Add(a);
    auto obj = std::make_unique<TImageObj>(&Document, list, 0);
    obj->CalcSize(&Document, Canvas, nullptr, available, 300);
    return obj;
  }
};
}  // namespace

TEST(ImageObj, FailedLoadsTakeTheAltBox) {
  TImageDoc doc;
  // No picture, no size, no text: 24 x 24 with the error picture.
  auto bare = doc.Make({Attr(sym::Src, "/no/such/picture.emf")});
  EXPECT_TRUE(bare->Missing());
  EXPECT_EQ(bare->BoxWidth, 24);
  EXPECT_EQ(bare->BoxHeight, 24);
  // With a text: the text's width in Arial 8 (5 pixels a character on the
  // test canvas, 11 high) plus 26, at least 24 high.
  auto alt = doc.Make({Attr(sym::Src, "/no/such/picture.emf"), Attr(sym::Alt, "Graph\r\n")});
  EXPECT_EQ(alt->AltText, "Graph");
  EXPECT_EQ(alt->BoxWidth, 5 * 5 + 26);
  EXPECT_EQ(alt->BoxHeight, 24);
  // A requested size is the box.
  auto sized = doc.Make({Attr(sym::Src, "/no/such.bmp"), Attr(sym::Width, "40", 40), Attr(sym::Height, "30", 30)});
  EXPECT_EQ(sized->BoxWidth, 40);
  EXPECT_EQ(sized->BoxHeight, 30);
}

TEST(ImageObj, AttributesAndLimits) {
  TImageDoc doc;
  auto wide = doc.Make({Attr(sym::Width, "150%", 150), Attr(sym::HSpace, "100", 100), Attr(sym::Border, "25", 25)});
  EXPECT_FALSE(wide->WidthInPercent);  // over 100 percent is ignored
  EXPECT_EQ(wide->WantedWidth, -1);
  EXPECT_EQ(wide->SpaceLeft, 40);
  EXPECT_EQ(wide->SpaceRight, 40);
  EXPECT_EQ(wide->BorderWidth, 10);
  auto left = doc.Make({Attr(sym::Align, "left")});
  EXPECT_EQ(left->FloatAlign, oaLeft);
  EXPECT_EQ(left->SpaceLeft, 3);
  EXPECT_EQ(left->SpaceRight, 3);
  auto half = doc.Make({Attr(sym::Width, "50%", 50), Attr(sym::Height, "20", 20)}, 400);
  EXPECT_EQ(half->ImageWidth, 200);
  auto map = doc.Make({Attr(sym::UseMap, " #chart "), Attr(sym::Transp, "")});
  EXPECT_EQ(map->MapName, "CHART");
  EXPECT_EQ(map->Transparent, itLowerLeft);
}
