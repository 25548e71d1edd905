/*
 * Drives graphs with synthetic mouse events and off-screen painting, then checks the axis ranges,
 * readout text, messages and pixels that result. A graph maps data to pixels by the layout of its
 * last drawing, so the tests paint it first and only then turn data values into mouse positions or
 * read the plot frame. Drawing goes three ways: through the widget's own paint, through a QPainter
 * canvas onto an image, and through a test canvas that records its calls as text. A QApplication
 * has to exist before the first widget, which is why the tests that build graphs start it through
 * one shared helper.
 */
#include "Graph.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "DateTime.h"
#include "QtCanvas.h"
#include "QuantileRegression.h"
#include "TestCanvas.h"
#include "TestModalUI.h"

namespace {
// Creates the application on the first call and hands back the same object afterwards.
// QApplication keeps references to argc and argv, so they are static and live as long as it does.
// It is never deleted, which keeps it alive for widgets in later tests.
QApplication& App() {
  static int argc = 1;
  static char name[] = "GraphTest";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A graph of 800 x 500 that has been painted once, so its layout is known.
std::unique_ptr<TGraph> PaintedGraph(std::function<void(TAxes&)> fill = nullptr) {
  App();
  auto g = std::make_unique<TGraph>();
  g->resize(800, 500);
  // Filled before the grab, so the layout worked out by the paint already belongs to the caller's
  // graph kind and settings.
  if (fill) fill(*g->Axes);
  g->grab();
  return g;
}

// Holds for the layout of the last paint; resizing or rescaling without painting again would make
// the position stale. The result is in whole pixels, so converting it back gives a value near x or
// y, not exactly it.
QPoint PixelOf(TGraph& g, double x, double y) { return {g.Axes->XToPixel(x), g.Axes->YToPixel(y)}; }

TEST(Graph, NewGraphDefaults) {
  auto g = PaintedGraph();
  EXPECT_EQ(g->Axes->XTitle, "Predicted");
  EXPECT_EQ(g->Axes->YTitle, "Observed");
  EXPECT_TRUE(g->Axes->ShowColor);
  EXPECT_EQ(g->Axes->AxesFontSize, DefaultAxesFontSize);
  EXPECT_EQ(g->Axes->Barwidth, -1);
  EXPECT_FALSE(g->ZoomMode);
  EXPECT_TRUE(g->Unzoomed);
  // Still null after the paint in PaintedGraph, so no pointer to a canvas outlives the drawing
  // that used it.
  EXPECT_EQ(g->Axes->PlotCanvas, nullptr);
}

TEST(Graph, ReadoutOnlyInsideThePlot) {
  auto g = PaintedGraph();
  // The point (3, 3) lies in the margin outside the frame, where a press gives neither text nor
  // crosshair.
  QTest::mousePress(g.get(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(g->Readout().empty());
  EXPECT_FALSE(g->CrosshairShown());
  QTest::mouseRelease(g.get(), Qt::LeftButton, {}, QPoint(3, 3));

  QTest::mousePress(g.get(), Qt::LeftButton, {}, PixelOf(*g, 0.5, 0.25));
  EXPECT_TRUE(g->CrosshairShown());
  // Eleven characters are the nine of "Predicted" and two blanks. The x value after them is left
  // unchecked, because the pixel rounding may shift its last digits.
  EXPECT_EQ(g->Readout().substr(0, 11), "Predicted  ");
  // A carriage return parts the two lines of the readout. Searching for the beginning of the
  // number also accepts further digits after 0.25.
  EXPECT_NE(g->Readout().find("\rObserved  0.25"), std::string::npos);
  QTest::mouseRelease(g.get(), Qt::LeftButton, {}, PixelOf(*g, 0.5, 0.25));
  EXPECT_FALSE(g->CrosshairShown());
  EXPECT_TRUE(g->Readout().empty());
}

TEST(Graph, DailyDateReadoutHasHoursAndMinutes) {
  TAxes a;
  a.XTitle = "Date";
  a.YTitle = "Flow";
  a.DateAxis = true;
  a.DateStep = dsDays;
  // The fraction 0.75 of a day is 18:00. The year 2003 is cut to two digits while 1875 in the next
  // check keeps four, since "75" would not tell the century.
  EXPECT_EQ(a.ReadoutText(EncodeDate(2003, 7, 4) + 0.75, 1.234), "Date  4/7/03 18:00\rFlow  1.23");
  EXPECT_EQ(a.ReadoutText(EncodeDate(1875, 7, 4) + 0.75, 1.234), "Date  4/7/1875 18:00\rFlow  1.23");
  a.GraphKind = gkBoxPlot;
  // A box plot has categories along x, so the date line disappears and the value line stands
  // alone.
  EXPECT_EQ(a.ReadoutText(0, 1.234), "Flow  1.23");
}

// Plays one complete zoom gesture in widget pixels. ZoomMode is switched on for each drag because
// the release ends it again, whether or not a zoom came of it.
void Drag(TGraph& g, QPoint from, QPoint to) {
  g.ZoomMode = true;
  QTest::mousePress(&g, Qt::LeftButton, {}, from);
  QTest::mouseMove(&g, to);
  QTest::mouseRelease(&g, Qt::LeftButton, {}, to);
}

TEST(Graph, RubberBandZoom) {
  {
    auto g = PaintedGraph();
    // Pixel rows count downwards, so a, with the larger y value, is the upper left corner and b
    // the lower right.
    const QPoint a = PixelOf(*g, 0.2, 0.8), b = PixelOf(*g, 0.6, 0.4);
    Drag(*g, a, b);
    EXPECT_FALSE(g->ZoomMode);
    EXPECT_FALSE(g->Dragging);
    EXPECT_FALSE(g->Unzoomed);
    const double x0 = g->Axes->XMin, x1 = g->Axes->XMax, y0 = g->Axes->YMin, y1 = g->Axes->YMax;
    // The unzoomed ranges run from 0 to 1 across less than 800 by 500 pixels, so 0.005 is under 4
    // pixels across and under 2.5 down. That covers the rounding to whole pixels.
    EXPECT_NEAR(x0, 0.2, 0.005);
    EXPECT_NEAR(x1, 0.6, 0.005);
    EXPECT_NEAR(y0, 0.4, 0.005);
    EXPECT_NEAR(y1, 0.8, 0.005);
    // The other way round gives the same ranges.
    auto h = PaintedGraph();
    Drag(*h, b, a);
    // Compared exactly, not with a tolerance: both drags use the same two pixels, so putting the
    // corners in order must lead to identical limits.
    EXPECT_EQ(h->Axes->XMin, x0);
    EXPECT_EQ(h->Axes->XMax, x1);
    EXPECT_EQ(h->Axes->YMin, y0);
    EXPECT_EQ(h->Axes->YMax, y1);
  }
  {
    // Three pixels or less in either direction: no zoom, but the mode ends.
    auto g = PaintedGraph();
    const QPoint a = PixelOf(*g, 0.2, 0.8);
    // 200 pixels across would be plenty, but 3 down is too few; the smaller extent decides.
    Drag(*g, a, a + QPoint(200, 3));
    EXPECT_FALSE(g->ZoomMode);
    EXPECT_EQ(g->Axes->XMax, 1);
    EXPECT_EQ(g->Axes->YMin, 0);
  }
  {
    auto g = PaintedGraph([](TAxes& a) { a.GraphKind = gkBoxPlot; });
    Drag(*g, PixelOf(*g, 0.2, 0.8), PixelOf(*g, 0.6, 0.4));
    EXPECT_EQ(g->Axes->XMin, 0);  // a box plot zooms its values only
    EXPECT_EQ(g->Axes->XMax, 1);
    EXPECT_NEAR(g->Axes->YMax, 0.8, 0.005);
  }
}

TEST(Graph, MessagesOfAPaintAreShownOnceAfterIt) {
  TTestModalUI ui;
  // The open bracket makes the function text impossible to evaluate, so each paint runs into the
  // same error.
  auto g = PaintedGraph([](TAxes& a) { a.FunctionText = "SIN("; });
  g->grab();
  g->grab();
  EXPECT_TRUE(ui.Messages.empty());  // nothing from inside the paints
  // The message waits for the event loop, because a dialog opened inside a paint event could cause
  // another paint. Three paints have run by now, yet one message is expected.
  QCoreApplication::processEvents();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtError);
  // A further paint with the same faulty text must not queue the message again.
  g->grab();
  QCoreApplication::processEvents();
  EXPECT_EQ(ui.Messages.size(), 1u);
}

// Each kind of graph drawn through the QPainter backend into a PNG in the
// build folder, for a person to look at; the test checks that the plot
// area received the series colour.
TEST(Graph, RendersEveryKindToPng) {
  App();
  // Done before the drawing loop because the overlays case turns on ShowQuantile.
  InstallQuantileLineFit();
  struct Kind {
    const char* name;
    std::function<void(TAxes&)> fill;
  };
  // Fills two series over one shared x array. Undated x runs in steps of 0.5, so 40 points reach
  // 19.5; dated x steps by 30.4 days, about a month, so 120 points span nearly ten years.
  // AddSeries is called in the order of YSeries, so that names and colours meet the right values.
  auto series = [](TAxes& a, int n, bool dated) {
    a.XValues.SetLength(n);
    a.YSeries.SetLength(2);
    a.YSeries[0].SetLength(n);
    a.YSeries[1].SetLength(n);
    for (int i = 0; i < n; ++i) {
      a.XValues[i] = dated ? EncodeDate(1995, 1, 1) + i * 30.4 : i * 0.5;
      a.YSeries[0][i] = 3 + std::sin(i * 0.4) + 0.02 * i;
      a.YSeries[1][i] = 2 + std::cos(i * 0.3);
    }
    a.AddSeries("Nitrate", SeriesLineColors[0], SeriesFillColors[0], 0);
    a.AddSeries("Ammonia", SeriesLineColors[1], SeriesFillColors[1], 2);
  };
  // Sets up four categories, the last with MissingValue as its centre and zeros for the rest, so
  // the drawing also meets a category without data.
  auto boxes = [](TAxes& a) {
    a.Categories = {"Jan-Mar", "Apr-Jun", "Jul-Sep", "Oct-Dec"};
    a.YValues = {3, 4.5, 6, MissingValue};
    a.BoxLowerQuartile = {2, 3.5, 5, 0};
    a.BoxUpperQuartile = {4, 5.5, 7.5, 0};
    a.BoxMin = {1, 2, 4, 0};
    a.BoxMax = {5, 7, 9, 0};
    a.Xlabel = true;
    a.Legend = false;
  };
  // The fill functions hold series and boxes by reference, so the list must not outlive this test.
  // Those that call AutoScale do so after setting their data, because the limits come from it.
  const std::vector<Kind> kinds = {
      {"xy", [&](TAxes& a) {
         series(a, 40, false);
         a.ShowPoints = true;
         a.Title = "Scatter of two series";
         a.FunctionText = "3+SIN(X/3)";
         a.AutoScale();
       }},
      {"overlays", [&](TAxes& a) {
         // Every fitted curve over two noisy series and a right-hand one.
         const int n = 60;
         a.XValues.SetLength(n);
         a.YSeries.SetLength(2);
         a.YSeries[0].SetLength(n);
         a.YSeries[1].SetLength(n);
         a.ZSeries.SetLength(1);
         a.ZSeries[0].SetLength(n);
         for (int i = 0; i < n; ++i) {
           // The shift of up to 0.3 either way on a step of 0.8 leaves at least 0.2 between
           // neighbours, so x is uneven but still rising. It starts at 1, and the y values stay
           // positive too, so logarithms exist for each point.
           const double x = 1 + i * 0.8 + 0.3 * std::sin(i * 7.1);
           a.XValues[i] = x;
           // The fast sine stands in for noise and gives the same picture on each run, which
           // random numbers would not.
           a.YSeries[0][i] = 3 + 0.2 * x + 2 * std::sin(x / 6) + 0.8 * std::sin(i * 12.9);
           a.YSeries[1][i] = 10 - 0.1 * x + 1.2 * std::cos(i * 5.3);
           a.ZSeries[0][i] = 20 + 0.3 * x + 2 * std::sin(i * 3.7);
         }
         a.AddSeries("Nitrate", SeriesLineColors[0], SeriesFillColors[0], 0);
         a.AddSeries("Ammonia", SeriesLineColors[1], SeriesFillColors[1], 2);
         // Added after the two left-hand series, as its values are in ZSeries and not in YSeries.
         a.AddSeries("Flow", clTeal, clTeal, 9);
         a.ZTitle = "Flow";
         a.XTitle = "Temperature";
         a.YTitle = "Concentration";
         a.Title = "Every fitted curve";
         a.ShowPoints = true;
         a.ShowLinear = a.ShowQuantile = a.ShowLogLog = a.ShowLowess = a.ShowLoess = a.ShowGam = true;
         a.Showsd = true;
         a.SortByX();
         a.AutoScale();
       }},
      {"dated", [&](TAxes& a) {
         series(a, 120, true);
         a.DateAxis = true;
         a.ShowPoints = true;
         a.ShowTrendLine = true;
         a.TrendLineSlope = 0.1;
         a.Title = "Monthly values with trend";
         a.ZTitle = "Flow";
         a.ZSeries.SetLength(1);
         // Repeats the second series' values on the right-hand axis.
         a.ZSeries[0] = a.YSeries[1].Copy();
         a.AddSeries("Flow", clTeal, clTeal, 9);
         a.AutoScale();
       }},
      {"box", [&](TAxes& a) {
         a.GraphKind = gkBoxPlot;
         boxes(a);
         a.Title = "Seasonal box plot";
         a.AutoScale();
       }},
      {"event", [&](TAxes& a) {
         a.GraphKind = gkEvent;
         boxes(a);
         a.AutoScale();
       }},
      {"seasonal", [&](TAxes& a) {
         a.GraphKind = gkSeasonal;
         a.DateAxis = true;
         a.Categories = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
         a.XValues.SetLength(12);
         a.YSeries.SetLength(1);
         a.YSeries[0].SetLength(12);
         for (int i = 0; i < 12; ++i) {
           a.XValues[i] = EncodeDate(2001, i + 1, 1);
           a.YSeries[0][i] = 5 + 3 * std::sin(i * 0.52);
         }
         a.AddSeries("Seasonal variation", SeriesLineColors[0], SeriesFillColors[0], 2);
         a.ShowPoints = true;
         a.AutoScale();
       }},
      {"seasonal_gam", [&](TAxes& a) {
         // Observations and, after the drawing, their deseasonalised values.
         a.GraphKind = gkSeasonal;
         const int n = 48;
         a.XValues.SetLength(n);
         a.YSeries.SetLength(2);
         a.YSeries[0].SetLength(n);
         a.YSeries[1].SetLength(n);
         for (int i = 0; i < n; ++i) {
           // The 48 points give four values at each of twelve places, from 0.5 to 11.5, in the
           // middle of each month's unit. Equal x values are therefore part of the case.
           a.XValues[i] = (i % 12) + 0.5;
           a.YSeries[0][i] = 5 + 3 * std::sin((i % 12) * 0.52) + 0.7 * std::sin(i * 2.3) + 0.02 * i;
         }
         a.SortByX();
         a.AddSeries("Observed", SeriesLineColors[0], SeriesFillColors[0], 2);
         a.AddSeries("Adjusted", SeriesLineColors[1], SeriesFillColors[1], 0);
         a.ShowPoints = true;
         a.ShowGam = true;
         a.AutoScale();
         // Set after AutoScale, which would otherwise replace it with a limit taken from the data.
         a.YMin = -3;
       }},
      {"gam", [&](TAxes& a) {
         a.GraphKind = gkGamPartial;
         const int n = 30;
         a.XValues.SetLength(n);
         a.YValues.SetLength(n);
         a.YErrors.SetLength(n);
         a.CurveX.SetLength(n);
         a.CurveY.SetLength(n);
         a.DataPoints.SetLength(2);
         a.DataPoints[0].SetLength(n);
         a.DataPoints[1].SetLength(n);
         for (int i = 0; i < n; ++i) {
           a.XValues[i] = a.CurveX[i] = i;
           a.YValues[i] = a.CurveY[i] = std::sin(i / 5.0);
           // The error grows from 0.1 at the first point to 0.245 at the last, so the band visibly
           // widens.
           a.YErrors[i] = 0.1 + 0.005 * i;
           a.DataPoints[0][i] = i;
           a.DataPoints[1][i] = a.YValues[i] + 0.3 * std::cos(i * 1.7);
         }
         a.Showlines = true;
         a.Showsd = true;
         a.ShowPoints = true;
         a.Legend = false;
         a.AutoScale();
       }},
  };
  for (const auto& k : kinds) {
    // A fresh graph for each kind, so no setting of one case leaks into the next.
    TGraph g;
    g.Axes->PointSize = 4;
    k.fill(*g.Axes);
    QImage image(800, 600, QImage::Format_RGB32);
    // Black beforehand, so that a white corner later proves the drawing painted the page.
    image.fill(Qt::black);
    {
      // The inner block ends the painter before the image is saved and read; the canvas, declared
      // after it, goes first.
      QPainter painter(&image);
      TQtCanvas canvas(painter);
      DrawGraph(g, canvas, 0, 0, 800, 600);
    }
    const std::string path = std::string(QUILL_TEST_OUTPUT_DIR) + "/graph_" + k.name + ".png";
    EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
    // No events are processed here, so a message from the drawing would still be waiting in the
    // list.
    EXPECT_TRUE(g.Axes->PendingMessages.empty()) << k.name;
    // The page is white and the frame is in the axes colour.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white)) << k.name;
    const TAxes& a = *g.Axes;
    int frame = 0;
    // Each comparison adds 0 or 1, counting navy pixels down the left edge. Half the height is
    // enough, as ticks or curves may cover parts of the line.
    for (int y = a.PlotTop; y <= a.PlotBottom; ++y) frame += image.pixelColor(a.PlotLeft, y) == ToQColor(clNavy);
    EXPECT_GT(frame, (a.PlotBottom - a.PlotTop) / 2) << k.name;
    int coloured = 0;
    for (int y = a.PlotTop + 1; y < a.PlotBottom; ++y)
      for (int x = a.PlotLeft + 1; x < a.PlotRight; ++x) {
        const QColor c = image.pixelColor(x, y);
        // Black, white and greys have three equal channels, so text and smoothed edges in grey do
        // not count. The loops stay inside the frame, whose navy would count as colour.
        if (c.red() != c.green() || c.green() != c.blue()) ++coloured;
      }
    EXPECT_GT(coloured, 200) << k.name;
  }
}
}  // namespace

namespace {
// A page of four tiled graphs and one aligned to a whole page, grabbed to
// PNG in the build folder.
// Marker sizes are screen pixels; a printed graph drew them at that many
// printer pixels, specks on paper. A drawing k times the control's size
// draws them k times as large, on screen nothing changes.
TEST(Graph, MarkersKeepTheirSizeRelativeToTheGraph) {
  App();
  QWidget page;
  page.resize(800, 500);
  // Declared after its parent, so it is destroyed first and leaves the page's child list. The
  // other order would have the page delete an object on the stack.
  TGraph g(&page);
  g.setGeometry(0, 0, 400, 250);
  TAxes& a = *g.Axes;
  // The expected sizes below are worked out from this default.
  ASSERT_EQ(a.PointSize, 3);
  a.XValues = TDynamicDoubleArray{1, 2, 3, 4};
  a.YSeries = TDynamicDoubleDoublearray(1);
  a.YSeries[0] = TDynamicDoubleArray{2, 1, 4, 3};
  a.AddSeries("Zinc", a.SeriesLineColor(0), a.SeriesFillColor(0), 0);  // squares
  a.SetShowPoints(true);
  // A legend could draw a sample marker of its own and upset the count of four.
  a.SetLegend(false);
  a.AutoScale();
  for (const int k : {1, 6}) {
    SCOPED_TRACE(k);
    TTestCanvas c(k == 1 ? 96 : 600);
    DrawGraph(g, c, 0, 0, 400 * k, 250 * k);
    int markers = 0;
    for (const std::string& call : c.Calls) {
      int l, t, r, b;
      // Skips other calls and rectangles that are not square, such as backgrounds in the 400 by
      // 250 shape of the graph.
      if (std::sscanf(call.c_str(), "Rectangle %d,%d,%d,%d", &l, &t, &r, &b) != 4 || r - l != b - t) continue;
      // The side is twice the PointSize of 3, times the scale: 6 pixels at k = 1 and 36 at k = 6.
      EXPECT_EQ(r - l, 2 * 3 * k) << call;
      ++markers;
    }
    EXPECT_EQ(markers, 4);
  }
  // The scale for the large drawing must not stay behind, or the next paint on screen would have
  // oversized markers.
  EXPECT_EQ(a.MarkerScale, 1);
}

TEST(Graph, PagesOfGraphs) {
  App();
  QWidget page;
  page.resize(1000, 700);
  std::vector<TGraph*> graphs;
  for (int i = 0; i < 4; ++i) {
    // Owned by the page, which deletes it; the vector only keeps pointers for the checks.
    auto* g = new TGraph(&page);
    // Fills a grid of two by two row by row: graph 3 goes to column 1, row 1, at (500, 350).
    g->setGeometry((i % 2) * 500, (i / 2) * 350, 500, 350);
    TAxes& a = *g->Axes;
    a.GroupTitle = "Site " + std::to_string(i + 1);
    a.Title = a.GroupTitle;
    a.XValues.SetLength(60);
    a.YSeries.SetLength(1);
    a.YSeries[0].SetLength(60);
    for (int k = 0; k < 60; ++k) {
      a.XValues[k] = EncodeDate(1998, 1, 1) + k * 61;
      a.YSeries[0][k] = 2 + i + std::sin(k / 4.0 + i);
    }
    a.DateAxis = true;
    a.ShowPoints = true;
    a.PointSize = 3;
    a.AddSeries("Conductivity", a.SeriesLineColor(i), a.SeriesFillColor(i), i);
    a.AutoScale();
    g->PageIndex = i;
    g->GroupCount = 4;
    graphs.push_back(g);
  }
  page.show();
  const QImage tiled = page.grab().toImage();
  EXPECT_TRUE(tiled.save(QString(QUILL_TEST_OUTPUT_DIR) + "/graph_page.png"));
  for (auto* g : graphs) EXPECT_GT(g->Axes->PlotRight - g->Axes->PlotLeft, 200);

  QWidget whole;
  whole.resize(300, 200);
  // Shown before the resize below, because Qt holds back the resize event of a hidden widget until
  // it is shown.
  whole.show();
  TGraph g(&whole);
  g.SetAlignClient(true);
  // Aligning takes effect at once, without waiting for the parent's next resize.
  EXPECT_EQ(g.geometry(), QRect(0, 0, 300, 200));
  whole.resize(640, 480);
  EXPECT_EQ(g.geometry(), QRect(0, 0, 640, 480));
}
}  // namespace
