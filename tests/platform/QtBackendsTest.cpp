#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>

#include "QtCanvas.h"
#include "QtModalUI.h"
#include "QtSettingsStore.h"

TEST(QtSettingsStore, RoundTripThroughIniFile) {
  const auto path = std::filesystem::temp_directory_path() / "quill_settings_test.ini";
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

TEST(QtCanvas, FillsAndDrawsOnImage) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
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

TEST(QtModalUI, FileFilterConversion) {
  EXPECT_EQ(QtFileFilter("Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|").toStdString(),
            "Delimited text file (*.csv, *.txt, *.dat) (*.csv *.txt *.dat)");
}
