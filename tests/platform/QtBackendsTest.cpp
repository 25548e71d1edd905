#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QFontMetrics>
#include <QRect>
#include <QTextLayout>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "GuiApp.h"
#include "QtCanvas.h"
#include "QtModalUI.h"
#include "QtSettingsStore.h"
#include "TempPath.h"

TEST(QtSettingsStore, RoundTripThroughIniFile) {
  const auto path = TempTestPath("settings_test.ini");
  std::filesystem::remove(path);
  {
    TQtSettingsStore s(path.string());
    s.WriteString("\\Software\\Quillorane\\Paths\\", "Data path", "/home/user/data/");
    s.WriteInteger("\\Software\\Quillorane\\Display", "Decimals", 14);
    s.WriteBool("\\Software\\Quillorane\\Display", "GroupSort", true);
    s.Flush();
  }
  TQtSettingsStore s(path.string());
  EXPECT_EQ(s.ReadString("\\Software\\Quillorane\\Paths", "Data path"), "/home/user/data/");
  EXPECT_EQ(s.ReadInteger("\\Software\\Quillorane\\Display", "Decimals"), 14);
  EXPECT_EQ(s.ReadBool("\\Software\\Quillorane\\Display", "GroupSort"), true);
  EXPECT_TRUE(s.KeyExists("\\Software\\Quillorane\\Display"));
  EXPECT_FALSE(s.KeyExists("\\Software\\Quillorane\\Nothing"));
  EXPECT_FALSE(s.ReadInteger("\\Software\\Quillorane\\Paths", "Data path").has_value());
  std::filesystem::remove(path);
}

// A settings file that cannot be written is told by Flush, with its name.
TEST(QtSettingsStore, AFileThatCannotBeWrittenFailsItsFlush) {
  const auto blocker = TempTestPath("settings_blocker");
  std::filesystem::remove_all(blocker);
  { std::ofstream(blocker) << "a file where the folder should be"; }
  const std::string path = (blocker / "Quillorane.ini").string();
  TQtSettingsStore s(path);
  s.WriteInteger("\\Software\\Quillorane\\Display", "Decimals", 3);
  EXPECT_FALSE(s.Flush());
  EXPECT_EQ(s.Location(), path);
  std::filesystem::remove_all(blocker);

  const auto good = TempTestPath("settings_flush.ini");
  TQtSettingsStore written(good.string());
  written.WriteInteger("\\Software\\Quillorane\\Display", "Decimals", 3);
  EXPECT_TRUE(written.Flush());
  std::filesystem::remove(good);
}

// A settings file that could not be parsed (random bytes, a damaged line)
// is written anew at exit, yet its Flush said it could not be written, so
// the user was warned at every exit of a failure that had not happened.
TEST(QtSettingsStore, AFileWithAFormatErrorIsWrittenAnewAndItsFlushSucceeds) {
  const auto path = TempTestPath("settings_format_error.ini");
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  for (const std::string& content : {garbage, std::string("[Display\nDecimals=\"3\n\xff\xfe=\\x\n")}) {
    { std::ofstream(path, std::ios::binary) << content; }
    {
      TQtSettingsStore s(path.string());
      s.WriteInteger("\\Software\\Quillorane\\Display", "Decimals", 4);
      EXPECT_TRUE(s.Flush());
    }
    TQtSettingsStore again(path.string());
    EXPECT_EQ(again.ReadInteger("\\Software\\Quillorane\\Display", "Decimals"), 4);
  }
  std::filesystem::remove(path);
}

// The interface promises that letter case does not matter in keys and value
// names; the INI file under it is case-sensitive, so a value written as
// "Display/Decimals" was not found as "display/DECIMALS", and writing it so
// added a second copy.
TEST(QtSettingsStore, LetterCaseDoesNotMatter) {
  const auto path = TempTestPath("settings_case.ini");
  std::filesystem::remove(path);
  {
    TQtSettingsStore s(path.string());
    s.WriteInteger("\\Software\\Quillorane\\Display", "Decimals", 14);
    EXPECT_EQ(s.ReadInteger("\\SOFTWARE\\quillorane\\display", "DECIMALS"), 14);
    EXPECT_TRUE(s.ValueExists("software\\Quillorane\\DISPLAY", "decimals"));
    EXPECT_TRUE(s.KeyExists("\\software\\QUILLORANE"));
    s.WriteInteger("\\software\\quillorane\\display", "DECIMALS", 3);  // the same value
    EXPECT_EQ(s.ValueNames("\\Software\\Quillorane\\Display"), std::vector<std::string>{"Decimals"});
    s.DeleteValue("\\SOFTWARE\\Quillorane\\Display", "decimals");
    EXPECT_FALSE(s.ValueExists("\\Software\\Quillorane\\Display", "Decimals"));
    s.Flush();
  }
  std::filesystem::remove(path);
}

namespace {
// Bounding box of the non-white pixels, or an empty rectangle.
QRect InkBox(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
  return box;
}
}  // namespace

TEST(QtCanvas, FillsAndDrawsOnImage) {
  EnsureGuiApp();
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    canvas.Brush.Color = clRed;
    canvas.FillRect(Rect(0, 0, 10, 10));
    canvas.Brush.Color = clNone;  // no colour: paints nothing
    canvas.FillRect(Rect(10, 10, 20, 20));
    canvas.Pen.Color = clBlue;
    canvas.MoveTo(0, 15);
    canvas.LineTo(20, 15);
    EXPECT_GT(canvas.TextWidth("Quillorane"), 0);
  }
  EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(9, 9), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(255, 255, 255));
  EXPECT_EQ(image.pixelColor(15, 12), QColor(255, 255, 255));
  EXPECT_EQ(image.pixelColor(5, 15), QColor(0, 0, 255));
}

// The canvas keeps what it measured: every answer must still be the font
// metrics' own, whichever fonts were measured between, and after the kept
// texts were forgotten.
TEST(QtCanvas, KeptTextExtentsAreTheFontMetrics) {
  EnsureGuiApp();
  QImage image(20, 20, QImage::Format_RGB32);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  const TFont fonts[] = {{"Liberation Serif", 10, clBlack, 0, 0, 0},
                         {"Liberation Serif", 10, clBlack, fsBold, 0, 0},
                         {"Liberation Sans", 10, clBlack, fsItalic, 0, -13},
                         {"Liberation Sans", 10, clBlack, 0, 0, 13},
                         {"Liberation Mono", 14, clBlack, fsUnderline, 0, 0}};
  const std::string texts[] = {"Kendall statistic", "-0.0041", "", "Median annual Sen slope", "W"};
  const auto check = [&] {
    for (const TFont& font : fonts)
      for (const std::string& text : texts) {
        canvas.Font = font;
        const QFontMetrics fm(ToQFont(font, canvas.PixelsPerInch()));
        const TSize extent = canvas.TextExtent(text);
        EXPECT_EQ(extent.cx, fm.horizontalAdvance(QString::fromStdString(text))) << font.Name << ' ' << text;
        EXPECT_EQ(extent.cy, fm.height());
        EXPECT_EQ(canvas.FontAscent(), fm.ascent());
        EXPECT_EQ(canvas.FontDescent(), fm.descent());
      }
  };
  check();
  check();
  canvas.Font = fonts[0];
  for (int i = 0; i < 70000; ++i) canvas.TextWidth(std::to_string(i));
  check();
}

// Result pages place each run of text where the measured width of the run
// before it ends: the measure must be the advance the painter draws with on
// the pages' images, in every face, size and style they use.
TEST(QtCanvas, MeasuredWidthIsThePaintedAdvance) {
  EnsureGuiApp();
  QImage image(20, 20, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);  // 96 pixels per inch, as the viewer's images
  image.setDotsPerMeterY(3780);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  for (const char* face : {"Arial", "Times New Roman", "Liberation Sans"})
    for (int size : {7, 8, 10, 12})
      for (unsigned style : {0u, unsigned{fsBold}, unsigned{fsItalic}, unsigned{fsBold | fsItalic}})
        for (const char* text : {"15/01/05", "28 observations from 15/01/05 to 15/10/11", "mg/L", "0.0041"}) {
          canvas.Font = TFont{face, size, clBlack, style, 0, 0};
          QTextLayout layout(QString::fromUtf8(text), ToQFont(canvas.Font, canvas.PixelsPerInch()), &image);
          layout.beginLayout();
          const QTextLine line = layout.createLine();
          layout.endLayout();
          EXPECT_EQ(canvas.TextWidth(text), std::lround(line.horizontalAdvance()))
              << face << ' ' << size << ' ' << style << ' ' << text;
        }
}

TEST(QtModalUI, FileFilterConversion) {
  EXPECT_EQ(QtFileFilter("Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|").toStdString(),
            "Delimited text file (*.csv, *.txt, *.dat) (*.csv *.txt *.dat)");
}

TEST(QtCanvas, TextAlignmentAndTransparentBackground) {
  EnsureGuiApp();
  QImage image(200, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    canvas.Font.Size = 14;
    canvas.Brush.Color = clYellow;
    canvas.BkMode = TBkMode::bmTransparent;
    canvas.TextAlign = TA_RIGHT | TA_BOTTOM;
    canvas.TextOut(150, 50, "Wide text");
  }
  const QRect ink = InkBox(image);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_LE(ink.right(), 150);
  EXPECT_LE(ink.bottom(), 50);
  EXPECT_GT(ink.right(), 140);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ASSERT_NE(image.pixelColor(x, y), QColor(255, 255, 0)) << "background painted at " << x << "," << y;
}

TEST(QtCanvas, MappingScalesDrawingButNotTheClip) {
  EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    canvas.SetMapping({{0, 0}, {10, 10}, {20, 0}, {40, 40}});  // four device pixels a unit
    canvas.SetClipRect(Rect(0, 0, 50, 100));                    // device pixels
    canvas.Brush.Color = clRed;
    canvas.FillRect(Rect(0, 0, 10, 10));  // device 20..60, clipped at 50
  }
  EXPECT_EQ(InkBox(image), QRect(QPoint(20, 0), QPoint(49, 39)));
}

TEST(QtCanvas, NotXorTwiceRestores) {
  EnsureGuiApp();
  QImage image(30, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  canvas.Brush.Color = clBlue;
  canvas.FillRect(Rect(0, 0, 15, 30));
  painter.end();
  const QImage before = image.copy();
  painter.begin(&image);
  canvas.Pen.Mode = TPenMode::pmNotXor;
  canvas.DrawLine(0, 10, 30, 10);
  painter.end();
  EXPECT_NE(image, before);
  painter.begin(&image);
  canvas.DrawLine(0, 10, 30, 10);
  painter.end();
  EXPECT_EQ(image, before);
}
