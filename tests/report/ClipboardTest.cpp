/*
 * Pins the byte layout of the HTML clipboard header, then the behaviour of the test clipboard that
 * other tests rely on. Constructing a TTestClipboard makes Clipboard() return it, so free
 * functions such as SetHtmlClipboard reach it. Its destruction puts the previous one back.
 */
#include "Clipboard.h"

#include <gtest/gtest.h>

#include "TestClipboard.h"

TEST(HtmlClipboardHeader, OffsetsCountBytes) {
  const std::string abc = BuildHtmlClipboardHeader("abc");
  EXPECT_EQ(abc,
            "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:0000000089\r\nEndFragment:0000000094\r\n"
            "abc\r\n");
  // The header takes 89 bytes, so "abc" and its line end finish at 94; the end offset counts that
  // closing line end.
  EXPECT_EQ(abc.size(), 94u);
  // Offsets count bytes, not characters: "é" is two bytes in UTF-8.
  const std::string fragment = std::string(1000, 'x') + "\xC3\xA9";
  const std::string text = BuildHtmlClipboardHeader(fragment);
  // 89 + 1000 + 2 + 2 = 1093; the ten-digit padding keeps the header's length fixed as offsets
  // grow.
  EXPECT_EQ(text.substr(65, 24), "EndFragment:0000001093\r\n");
  EXPECT_EQ(text.size(), 1093u);
  EXPECT_EQ(text.substr(89, fragment.size()), fragment);
  EXPECT_EQ(HtmlClipboardFragment(text), fragment);
  EXPECT_EQ(HtmlClipboardFragment("<b>no header</b>"), "<b>no header</b>");
}

TEST(TestClipboard, RecordsCallsAndKeepsOtherFormatsOnAdd) {
  TTestClipboard clip;
  EXPECT_EQ(&Clipboard(), &clip);
  // Placed directly, so it leaves no entry in Log.
  clip.SetFormatBytes(TClipboardFormat::EnhMetaFile, "EMF bytes");
  SetHtmlClipboard("<img>");  // a graph copy: picture first, then its HTML
  EXPECT_EQ(clip.GetFormat(TClipboardFormat::EnhMetaFile), "EMF bytes");
  EXPECT_EQ(clip.GetFormat(TClipboardFormat::Html), BuildHtmlClipboardHeader("<img>"));
  Clipboard().SetContent({{TClipboardFormat::Text, "t"}, {TClipboardFormat::Rtf, "r"}});
  EXPECT_FALSE(clip.HasFormat(TClipboardFormat::EnhMetaFile));
  EXPECT_EQ(clip.Log, (std::vector<std::string>{"Add HTML Format", "Get Enhanced Metafile", "Get HTML Format",
                                                 "Set Text,Rich Text Format", "Has Enhanced Metafile"}));
  clip.FailNextCall(1418);
  try {
    Clipboard().AddFormat(TClipboardFormat::Text, "x");
    FAIL() << "no failure";
  } catch (const EClipboardError& e) {
    EXPECT_EQ(e.Code, 1418);
  }
  // The failure is used up by one call, so this read succeeds.
  EXPECT_EQ(clip.GetFormat(TClipboardFormat::Text), "t");  // the failed call changed nothing
}

TEST(TestClipboard, InstallsForItsLifetime) {
  IClipboard* standIn = &Clipboard();
  {
    TTestClipboard clip;
    EXPECT_NE(&Clipboard(), standIn);
  }
  EXPECT_EQ(&Clipboard(), standIn);
}
