// Image objects: attributes, sizes, the alternative box and drawing.
#include <gtest/gtest.h>

#include <climits>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Attributes.h"
#include "FontRuns.h"
#include "ImageCache.h"
#include "ImageObj.h"
#include "ImageSupport.h"
#include "MetafileCanvas.h"
#include "QtPictureServices.h"
#include "SectionList.h"
#include "Streams.h"
#include "StyleProperties.h"
#include "TempPath.h"
#include "TestCanvas.h"

namespace {
// Builds an attribute as the tokenizer would hand it over. Nothing is parsed here, so value and
// number must be given to match, as in "50%" with 50.
TAttribute Attr(THtmlSymbol symbol, const std::string& value, int number = 0) {
  TAttribute a;
  a.Symbol = symbol;
  a.Value = value;
  a.Number = number;
  a.CodePage = 1252;
  return a;
}

// Gives the form in which the picture cache keys its sources. The cast matters because toupper is
// undefined for negative values, which a plain char above 127 can have.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A document with a canvas for measuring. Image objects hold a pointer to Document and give up
// their use of a cached picture when they go, so this must be declared before them and outlive
// them.
struct TImageDoc {
  TSectionList Document;
  TTestCanvas Canvas;
  TImageDoc() {
    InstallQtPictureServices();
    Document.PicturesOn = true;
  }
  // Constructs the object and runs CalcSize at once, because the box sizes the tests read are set
  // there. The null argument stands for the font, so objects made here are not inside a link.
  // Percent widths are taken from available.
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
  // The trailing line break is cut before measuring, so only the five letters count: 25 + 26 gives
  // a width of 51.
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
  // Values over a limit are treated in two ways: a percentage above 100 is dropped as if absent,
  // while spaces are cut to 40 and the border to 10.
  auto wide = doc.Make({Attr(sym::Width, "150%", 150), Attr(sym::HSpace, "100", 100), Attr(sym::Border, "25", 25)});
  EXPECT_FALSE(wide->WidthInPercent);  // over 100 percent is ignored
  EXPECT_EQ(wide->WantedWidth, -1);
  EXPECT_EQ(wide->SpaceLeft, 40);
  EXPECT_EQ(wide->SpaceRight, 40);
  EXPECT_EQ(wide->BorderWidth, 10);
  // INT_MIN has no positive counterpart in an int, so negating it would overflow. It must end at
  // the same limit of 40 as a space that is too large.
  auto negative = doc.Make({Attr(sym::HSpace, "-2147483648", INT_MIN), Attr(sym::VSpace, "-2147483648", INT_MIN)});
  EXPECT_EQ(negative->SpaceLeft, 40);
  EXPECT_EQ(negative->SpaceBottom, 40);
  auto left = doc.Make({Attr(sym::Align, "left")});
  EXPECT_EQ(left->FloatAlign, oaLeft);
  // No HSPACE is given: a floating picture gets 3 pixels on either side by itself.
  EXPECT_EQ(left->SpaceLeft, 3);
  EXPECT_EQ(left->SpaceRight, 3);
  auto half = doc.Make({Attr(sym::Width, "50%", 50), Attr(sym::Height, "20", 20)}, 400);
  EXPECT_EQ(half->ImageWidth, 200);
  auto map = doc.Make({Attr(sym::UseMap, " #chart "), Attr(sym::Transp, "")});
  // The blanks and the leading # are removed and the name is upper-cased, so a lookup by this name
  // has to use upper case.
  EXPECT_EQ(map->MapName, "CHART");
  EXPECT_EQ(map->Transparent, itLowerLeft);
}

TEST(ImageObj, MissingPictureDrawsItsIconInsideASunkenBevel) {
  TImageDoc doc;
  auto img = doc.Make({Attr(sym::Src, "/no/such/picture.jpg")});
  // A second canvas, so that Calls holds only what Draw does and nothing from the measuring in
  // Make.
  TTestCanvas canvas;
  img->Draw(canvas, 10, 0, 30, nullptr);
  // Bottom-aligned on the baseline at 30: the 24 x 24 box from (10, 6),
  // the 16 x 16 icon 4 pixels inside it.
  EXPECT_EQ(img->PlacedTop, 6);
  ASSERT_FALSE(canvas.Calls.empty());
  EXPECT_EQ(canvas.Calls[0], "Image 14,10,30,26 16x16");
  bool bevel = false;
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix: a
  // line that begins at the box's left edge, x = 10.
  for (const auto& c : canvas.Calls) bevel = bevel || c.rfind("Line 10,", 0) == 0;
  EXPECT_TRUE(bevel) << canvas.Dump();
}

TEST(ImageObj, LinkedPicturesGetABorderUnlessBorderZero) {
  TImageDoc doc;
  htmlview::TMyFont font;
  font.Name = "Arial";
  font.Height = -12;
  TFontObj link(0, font);
  // The target's Url is what makes this font a link. The objects below are sized by hand because
  // Make passes no font.
  link.OwnTarget().Url = "a.htm";
  TAttributeList plain, zero;
  plain.Add(Attr(sym::Src, "/no/such.bmp"));
  zero.Add(Attr(sym::Src, "/no/such.bmp"));
  // An explicit zero differs from a missing attribute: without BORDER the link adds one pixel on
  // each side, 24 + 2 = 26, and with 0 the box stays at 24.
  zero.Add(Attr(sym::Border, "0", 0));
  TImageObj a(&doc.Document, plain, 0), b(&doc.Document, zero, 0);
  a.CalcSize(&doc.Document, doc.Canvas, &link, 400, 300);
  b.CalcSize(&doc.Document, doc.Canvas, &link, 400, 300);
  EXPECT_EQ(a.BorderWidth, 1);
  EXPECT_EQ(a.BoxWidth, 26);
  EXPECT_EQ(b.BorderWidth, 0);
  EXPECT_EQ(b.BoxWidth, 24);
}

namespace {
// A 120 x 80 graph, teal inside a 10-pixel margin.
std::string TealGraph(const std::string& name) { return WriteGraph(name, 120, 80, clTeal, true); }
}  // namespace

TEST(ImageObj, GraphsShowAtTheirNaturalSizeThroughTheCache) {
  TImageDoc doc;
  // Set before any object is made, since the objects look their pictures up while they are being
  // sized.
  doc.Document.PictureCache = std::make_shared<TStringBitmapList>();
  const std::string file = TealGraph("quill_graph_natural.emf");
  {
    auto first = doc.Make({Attr(sym::Src, file), Attr(sym::Alt, "Trend graph")});
    auto second = doc.Make({Attr(sym::Src, file)});
    ASSERT_FALSE(first->Missing());
    EXPECT_NE(dynamic_cast<ThtMetaFile*>(first->Image.get()), nullptr);
    EXPECT_EQ(first->BoxWidth, 120);
    EXPECT_EQ(first->BoxHeight, 80);
    EXPECT_EQ(second->Image, first->Image);  // decoded once, shared
    // The cache is searched by the upper-cased source. Each living object counts as one user of
    // the entry.
    const int i = doc.Document.PictureCache->IndexOf(Upper(file));
    ASSERT_GE(i, 0);
    EXPECT_EQ(doc.Document.PictureCache->Item(i).UserCount, 2);
    TTestCanvas canvas;
    first->Draw(canvas, 0, 0, 80, nullptr);
    ASSERT_FALSE(canvas.Calls.empty());
    // The graph's margin of 10 leaves 10 to 110 across and 10 to 70 down, so these coordinates
    // show that nothing was scaled.
    EXPECT_EQ(canvas.Calls[0], "FillRect 10,10,110,70 brush=808000") << canvas.Dump();  // teal, replayed 1:1
  }
  // The objects went; their uses went with them.
  EXPECT_EQ(doc.Document.PictureCache->Item(0).UserCount, 0);
  // A deleted file shows the error picture with its caption box.
  std::filesystem::remove(file);
  // The entry outlives its users, as the count of 0 above shows. Without clearing it, the picture
  // could still come from the cache although its file is gone.
  doc.Document.PictureCache->Clear();
  auto gone = doc.Make({Attr(sym::Src, file), Attr(sym::Alt, "Trend graph")});
  EXPECT_TRUE(gone->Missing());
  EXPECT_EQ(gone->BoxWidth, 11 * 5 + 26);
}

TEST(ImageObj, AFailingDecoderGivesTheErrorPicture) {
  TImageDoc doc;
  // The services are shared by the whole program, so they are copied here and put back below;
  // otherwise later tests would run with the throwing decoder. The swap comes after doc is built
  // because its constructor installs the services.
  const TPictureServices saved = PictureServices();
  PictureServices().DecodeBmp = [](const uint8_t*, size_t, TBitmap&) -> bool {
    throw std::runtime_error("decoder failure");
  };
  const std::string file = TempTestPath("throwing.bmp").string();
  // The letters BM make the loader take the data for a BMP and call the decoder. The temporary
  // stream closes at the end of the statement, so the file is complete before it is read.
  std::ofstream(file, std::ios::binary) << "BM" << std::string(100, '\0');
  TImageTransparency t = itNone;
  std::shared_ptr<TBitmap> mask;
  // The exception must not leave the loader: the caller sees a null picture, as for any other
  // failed load.
  EXPECT_EQ(ReadImageFile(file, t, mask), nullptr);
  auto img = doc.Make({Attr(sym::Src, file)});
  PictureServices() = saved;
  std::filesystem::remove(file);
  // Compares pointers, not pixels: the object must hold the shared error picture itself.
  EXPECT_EQ(img->Image, std::static_pointer_cast<TPicture>(ErrorBitmap()));
  EXPECT_EQ(img->Mask, ErrorMaskBitmap());
}

TEST(ImageObj, PendingPicturesWaitWithThePlaceholder) {
  TImageDoc doc;
  int asked = 0;
  doc.Document.GetImage = [&](const std::string&, TMemoryStream*& stream) {
    ++asked;
    // This special stream tells the loader that the picture will come later, as opposed to a null
    // stream or real data.
    stream = PendingImageStream();
  };
  auto first = doc.Make({Attr(sym::Src, "later.png")});
  auto second = doc.Make({Attr(sym::Src, "LATER.PNG")});
  EXPECT_EQ(asked, 1);  // the second waits without asking again
  for (auto* img : {first.get(), second.get()}) {
    EXPECT_TRUE(img->Pending);
    EXPECT_EQ(img->Image, std::static_pointer_cast<TPicture>(PlaceholderBitmap()));
    EXPECT_EQ(img->BoxWidth, 24);
    EXPECT_EQ(img->BoxHeight, 24);
  }
  // Both objects are on the waiting list although the host was asked once, and their sources
  // differ only in case.
  EXPECT_EQ(doc.Document.PendingSources.size(), 2u);
}

TEST(ImageObj, StyleSetsAlignmentSpacesAndSize) {
  TImageDoc doc;
  TAttributeList none;
  // Neither attributes nor CalcSize are involved, so the values checked below come from ApplyStyle
  // and the defaults alone.
  TImageObj img(&doc.Document, none, 0);
  TProperties style;
  style.AssignStringByName("vertical-align", "middle");
  style.AssignStringByName("float", "right");
  style.AssignStringByName("margin-top", "5px");
  style.AssignStringByName("border-style", "solid");
  for (const char* side : {"border-top-width", "border-right-width", "border-bottom-width", "border-left-width"})
    style.AssignStringByName(side, "2px");
  style.AssignStringByName("width", "50%");
  style.PropTitle = "From the title";
  img.ApplyStyle(style);
  EXPECT_EQ(img.FloatAlign, oaRight);  // float wins over vertical-align
  EXPECT_EQ(img.SpaceLeft, 3 + 2);     // a float's 3, plus the border
  // The top space is the margin of 5 plus the border of 2. The bottom has no margin, so only its
  // border is left.
  EXPECT_EQ(img.SpaceTop, 5 + 2);
  EXPECT_EQ(img.SpaceBottom, 0 + 2);
  EXPECT_TRUE(img.WidthInPercent);
  EXPECT_EQ(img.WantedWidth, 50);
  EXPECT_TRUE(img.Borderless);  // the style's border replaces the HTML one
  EXPECT_EQ(img.BorderWidth, 0);
  // The title serves as the text here because the object has no ALT of its own.
  EXPECT_EQ(img.AltText, "From the title");
}

TEST(ImageObj, PrintCopiesShareThePictureAndDrawForPaper) {
  TImageDoc doc;
  doc.Document.PictureCache = std::make_shared<TStringBitmapList>();
  const std::string file = TealGraph("quill_graph_print.emf");
  auto screen = doc.Make({Attr(sym::Src, file), Attr(sym::Width, "60", 60)});
  ASSERT_FALSE(screen->Missing());
  EXPECT_EQ(screen->BoxHeight, 40);  // 60 wide keeps 120 x 80's proportions
  // The document is copied first, since the copied object needs it as its owner. It is declared
  // before printed and therefore destroyed after it.
  auto copy = TSectionList::CreateCopy(doc.Document);
  auto printed = screen->CreateCopy(copy.get());
  auto* image = dynamic_cast<TImageObj*>(printed.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Image, screen->Image);
  EXPECT_EQ(image->ImageWidth, 60);
  EXPECT_EQ(copy->PictureCache, doc.Document.PictureCache);
  // On paper the graph is replayed into the drawn size; no focus frame.
  TTestCanvas canvas;
  image->Draw(canvas, 0, 0, 40, nullptr);
  ASSERT_FALSE(canvas.Calls.empty());
  // Drawn at 60 x 40, half the natural size, the rectangle 10,10,110,70 becomes 5,5,55,35.
  EXPECT_EQ(canvas.Calls[0], "FillRect 5,5,55,35 brush=808000") << canvas.Dump();
  // The copy goes without touching the cache's count of users.
  printed.reset();
  const int i = doc.Document.PictureCache->IndexOf(Upper(file));
  // The one user left is screen. Had the copy released a use it never took, the count would be 0
  // and the picture would seem free while still shown.
  EXPECT_EQ(doc.Document.PictureCache->Item(i).UserCount, 1);
  std::filesystem::remove(file);
}
