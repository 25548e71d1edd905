// Attribute lists, link targets, selected-text collectors and image maps.
#include "Attributes.h"

#include <gtest/gtest.h>

#include "HtmlReader.h"

namespace {

// Reads a single symbol, so the text must begin with the tag; the list is returned by value and
// outlives the local reader.
TAttributeList AttributesOf(const std::string& tag) {
  THtmlReader r;
  r.Begin(tag);
  r.NextSymbol();
  return r.Attributes;
}

// Class names come back lower-cased, sorted and joined with a dot, so " Beta  alpha " and "alpha
// beta" both give "alpha.beta". The ID is lower-cased too, while the title and the name-value list
// keep the text as written.
TEST(Attributes, ClassIdTitleAndLines) {
  TAttributeList a = AttributesOf("<p class=\" Beta  alpha \" id=Main title=\"T\">");
  EXPECT_EQ(a.GetClass(), "alpha.beta");
  EXPECT_EQ(AttributesOf("<p class=\"alpha beta\">").GetClass(), "alpha.beta");
  EXPECT_EQ(AttributesOf("<p class=Only>").GetClass(), "only");
  EXPECT_EQ(a.GetID(), "main");
  EXPECT_EQ(a.GetTitle(), "T");
  EXPECT_EQ(a.AsNameValueList(), (std::vector<std::string>{"CLASS= Beta  alpha ", "ID=Main", "TITLE=T"}));
  ASSERT_NE(a.Find(sym::ID), nullptr);
  EXPECT_EQ(a.Find(sym::Href), nullptr);
  EXPECT_EQ(a.GetStyle(), nullptr);  // no STYLE attribute
  a.Clear();
  EXPECT_EQ(a.GetID(), "");
}

// Copies of a target keep its ID, and SetLast picks the runs by that ID: run1 and run2 get 42,
// while other, with the next ID, stays at -1.
TEST(Attributes, LinkTargetsShareTheirLastPosition) {
  TAttributeList attrs = AttributesOf("<a href=x target=_top>");
  TUrlTarget link, other;
  link.Assign("x", "_top", 5, &attrs);
  other.Assign("y", "", 9, nullptr);
  EXPECT_EQ(link.Attributes, "HREF=x\r\nTARGET=_top\r\n");
  EXPECT_EQ(other.ID, link.ID + 1);
  TUrlTarget run1 = link, run2 = link;
  std::vector<TUrlTarget*> runs{&other, &run1, &run2};
  link.SetLast(runs, 42);
  EXPECT_EQ(run1.Last, 42);
  EXPECT_EQ(run2.Last, 42);
  EXPECT_EQ(other.Last, -1);
}

TEST(Attributes, SelectedTextCollectors) {
  // The literal is split because a hex escape takes every hex digit after it, and "cdef" would be
  // read as part of \x02.
  const char16_t text[] = u"ab\x02" u"cdef\x08";
  SelTextCount count;
  count.AddText(text, 8);
  EXPECT_EQ(count.Terminate(), 7);  // 2 and 4 are objects; 8 counts but is not copied
  // Five units hold four characters and the closing zero, so the copy stops at "abcd".
  char16_t buffer[5];
  SelTextBuf buf(buffer, 5);
  buf.AddText(text, 8);
  EXPECT_EQ(buf.Terminate(), 5);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
}

TEST(Attributes, ImageMaps) {
  // Areas are tried in the order added and the first that contains the point decides. Only five of
  // the six count, since a circle with two coordinates is dropped; the polygon's odd seventh
  // number does no harm.
  TMapItem map;
  map.AddArea(AttributesOf("<area shape=RECT coords=\"10 , 20,30 ,40\" href=r title=Box>"));
  map.AddArea(AttributesOf("<area shape=CiRcLe coords=\"100,100,10\" href=c>"));
  map.AddArea(AttributesOf("<area shape=polygon coords=\"200,0,220,0,210,20,5\" href=p>"));
  map.AddArea(AttributesOf("<area shape=rect coords=\"0,0,5,5\" nohref>"));
  map.AddArea(AttributesOf("<area shape=rect coords=\"0,0,50,50\" href=hidden>"));
  map.AddArea(AttributesOf("<area shape=circle coords=\"1,2\" href=short>"));
  EXPECT_EQ(map.AreaCount(), 5);
  std::unique_ptr<TUrlTarget> t;
  std::string title;
  struct THit {
    int X, Y;
    const char* Url;  // null: no link
  };
  // Rectangle edges belong to the area: (30,40) is still "r", while (31,40) falls through to
  // "hidden". (3,3) gives no link because the nohref area comes before "hidden" and ends the
  // search.
  const THit hits[] = {{10, 20, "r"}, {30, 40, "r"}, {31, 40, "hidden"}, {100, 109, "c"}, {100, 111, nullptr},
                       {210, 5, "p"}, {3, 3, nullptr}, {60, 60, nullptr}};
  for (const THit& h : hits) {
    t.reset();
    bool hit = map.HitTest(h.X, h.Y, t, title);
    EXPECT_EQ(hit, h.Url != nullptr) << h.X << "," << h.Y;
    if (hit) {
      EXPECT_EQ(t->Url, h.Url) << h.X << "," << h.Y;
    }
  }
  map.HitTest(15, 25, t, title);
  EXPECT_EQ(title, "Box");
}

}  // namespace
