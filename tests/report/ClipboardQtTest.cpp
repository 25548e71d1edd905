/*
 * Checks the Qt clipboard by writing through TQtClipboard and reading the result back both from
 * Qt's own mime data and through GetFormat. HTML goes out twice, whole with its header and as the
 * bare fragment. The second test needs no QGuiApplication alive, which holds because the first
 * keeps its own local.
 */
#include "QtClipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
// QGuiApplication keeps references to these, so they must outlive it.
int argc = 1;
char name[] = "ClipboardQtTest";
char* argv[] = {name, nullptr};
}  // namespace

TEST(QtClipboard, OffersEachFormatUnderItsMimeTypes) {
  QGuiApplication app(argc, argv);
  TQtClipboard clip;
  const std::string html = BuildHtmlClipboardHeader("<p>caf&eacute;</p>");
  clip.SetContent({{TClipboardFormat::Html, html},
                   {TClipboardFormat::Text, "caf\xC3\xA9\tx\r\n"},
                   {TClipboardFormat::Rtf, "{\\rtf1 x}"}});
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data("application/x-qt-windows-mime;value=\"HTML Format\"").toStdString(), html);
  EXPECT_EQ(data->data("text/html").toStdString(), "<p>caf&eacute;</p>");
  EXPECT_EQ(data->data("text/rtf").toStdString(), "{\\rtf1 x}");
  EXPECT_EQ(data->text(), QString::fromUtf8("caf\xC3\xA9\tx\r\n"));

  EXPECT_EQ(clip.GetFormat(TClipboardFormat::Text), "caf\xC3\xA9\tx\r\n");
  EXPECT_EQ(clip.GetFormat(TClipboardFormat::Html), html);
  EXPECT_FALSE(clip.HasFormat(TClipboardFormat::EnhMetaFile));

  // Adding keeps what is there; replacing does not.
  clip.AddFormat(TClipboardFormat::EnhMetaFile, std::string("EMF\0bytes", 9));
  // The explicit length 9 (3 + 1 + 5) carries the zero byte, where a plain literal would stop at
  // "EMF".
  EXPECT_EQ(clip.GetFormat(TClipboardFormat::EnhMetaFile), std::string("EMF\0bytes", 9));
  EXPECT_EQ(clip.GetFormat(TClipboardFormat::Rtf), "{\\rtf1 x}");
  clip.SetContent({{TClipboardFormat::Text, "only"}});
  EXPECT_FALSE(clip.HasFormat(TClipboardFormat::Rtf));
  EXPECT_TRUE(clip.HasFormat(TClipboardFormat::Text));

  // Another program's plain text/html gets the header built around it.
  auto* foreign = new QMimeData;
  foreign->setData("text/html", "<b>x</b>");
  // The clipboard takes ownership of the mime data, so the test must not delete it.
  QGuiApplication::clipboard()->setMimeData(foreign);
  EXPECT_EQ(clip.GetFormat(TClipboardFormat::Html), BuildHtmlClipboardHeader("<b>x</b>"));
}

TEST(QtClipboard, FailsWithoutAnApplication) {
  TQtClipboard clip;
  // Even an empty list throws, while constructing the object above does not.
  EXPECT_THROW(clip.SetContent({}), EClipboardError);
}
