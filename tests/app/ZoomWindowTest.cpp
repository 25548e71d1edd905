// The zoom window through the main window: opening by a double-click,
// stepping, Copy, Add graph, printing, options copied back to the page
// graph, and the contour page's options; with the scripted modal
// interface, the test clipboard and the recording printer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "Axes.h"
#include "ColorPickers.h"
#include "ContourOptionsDlg.h"
#include "FileSizeLimit.h"
#include "GamOptionsDlg.h"
#include "Graph.h"
#include "GraphPages.h"
#include "MemorySettingsStore.h"
#include "Metafile.h"
#include "MetafilePlayer.h"
#include "Printer.h"
#include "QuilloraneMain.h"
#include "StartUp.h"
#include "TempPictures.h"
#include "TestCanvas.h"
#include "TestClipboard.h"
#include "TestModalUI.h"
#include "ZoomGraph.h"
#include "ui_ContourOptionsDlg.h"

namespace fs = std::filesystem;

namespace {
std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ZoomWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    CreateStartupForms(forms);
    Main->resize(900, 700);
    Main->DataFileName = "river.csv";
    Main->UpdateAnalysisMenus();
  }
  void TearDown() override { forms.FreeAll(); }

  static TGraph* AddGraph(QWidget* page, TGraphKind kind, const std::string& name, int x) {
    auto* graph = new TGraph(page);
    TAxes& a = *graph->Axes;
    a.GraphKind = kind;
    a.SetXTitle("Flow");
    a.SetYTitle(name);
    a.SetTitle(name);
    a.XValues = TDynamicDoubleArray(4);
    a.YSeries = TDynamicDoubleDoublearray(1);
    a.YSeries[0] = TDynamicDoubleArray(4);
    for (int i = 0; i < 4; ++i) {
      a.XValues[i] = i + 1;
      a.YSeries[0][i] = 2.5 * (i + 1) + x;
    }
    a.AddSeries(name, a.SeriesLineColor(0), a.SeriesFillColor(0), 0);
    a.AutoScale();
    graph->setGeometry(x, 0, 280, 200);
    graph->show();
    return graph;
  }
  // A 5 x 5 surface z = x + y with levels 0, 2, .., 8.
  static TGraph* AddContourGraph() {
    auto* graph = new TGraph(Main->ContourSheet);
    TAxes& a = *graph->Axes;
    a.GraphKind = gkContour;
    a.XValues = TDynamicDoubleArray(5);
    a.YValues = TDynamicDoubleArray(5);
    a.YSeries = TDynamicDoubleDoublearray(5);
    for (int i = 0; i < 5; ++i) {
      a.XValues[i] = i;
      a.YValues[i] = i;
      a.YSeries[i] = TDynamicDoubleArray(5);
      for (int j = 0; j < 5; ++j) a.YSeries[i][j] = i + j;
    }
    a.XMin = a.YMin = 0;
    a.XMax = a.YMax = 4;
    a.XTick = a.YTick = 5;
    a.ShowContours = true;
    a.MakeContours(4, 1, 8, 0);
    graph->setGeometry(0, 0, 400, 400);
    graph->show();
    return graph;
  }
  // Opens the zoom window on graph by a double-click; the answer runs
  // inside its modal loop.
  void DoubleClick(TGraph* graph, std::function<void(TZoomGraph&)> inside) {
    ui.AnswerModal([inside](TModalForm& form) {
      auto& zoom = dynamic_cast<TZoomGraph&>(form);
      EXPECT_EQ(ZoomGraph, &zoom);
      inside(zoom);
      return static_cast<int>(mrCancel);
    });
    QTest::mouseDClick(graph, Qt::LeftButton, {}, QPoint(50, 50));
  }

  TScopedMemorySettings settings;
  TTestModalUI ui;
  TTestClipboard clipboard;
  TRecordingPrinter printer;
  TPrinter* previousPrinter = SetPrinter(&printer);
  TApplicationForms forms;

public:
  ~ZoomWindow() override { SetPrinter(previousPrinter); }
};

TEST_F(ZoomWindow, ADoubleClickOpensACopyThatStepsThroughThePage) {
  QWidget* page = Main->ScatterSheet;
  std::vector<TGraph*> graphs = {AddGraph(page, gkXY, "Zinc", 0), AddGraph(page, gkXY, "Copper", 290),
                                 AddGraph(page, gkXY, "Lead", 580)};
  graphs[2]->Axes->ZTitle = "Flow 2";
  graphs[2]->Axes->ZSeries = TDynamicDoubleDoublearray(1);
  graphs[2]->Axes->ZSeries[0] = TDynamicDoubleArray(4);
  Main->ActivateSheet(page);
  TZoomGraph* const startup = ZoomGraph;
  ASSERT_NE(startup, nullptr);
  bool ran = false;
  DoubleClick(graphs[1], [&](TZoomGraph& z) {
    ran = true;
    EXPECT_EQ(z.windowTitle(), "Zoom");
    EXPECT_EQ(z.GraphIndexes, (std::vector<int>{0, 1, 2}));
    ASSERT_NE(z.Graph, nullptr);
    EXPECT_EQ(z.Graph->Axes->YTitle, "Copper");
    EXPECT_TRUE(z.LastBtn->isEnabled());
    EXPECT_TRUE(z.NextBtn->isEnabled());
    // The copy owns its arrays.
    EXPECT_NE(&z.Graph->Axes->YSeries[0][0], &graphs[1]->Axes->YSeries[0][0]);
    EXPECT_EQ(z.Graph->Axes->YSeries[0][3], graphs[1]->Axes->YSeries[0][3]);
    z.NextBtn->click();
    EXPECT_EQ(z.Graph->Axes->YTitle, "Lead");
    EXPECT_EQ(z.Graph->Axes->ZSeries.Length(), 1);
    EXPECT_FALSE(z.NextBtn->isEnabled());
    z.LastBtn->click();
    z.LastBtn->click();
    EXPECT_EQ(z.Graph->Axes->YTitle, "Zinc");
    EXPECT_EQ(z.Graph->Axes->ZSeries.Length(), 0);  // no right axis from the graph before
    EXPECT_FALSE(z.LastBtn->isEnabled());
    EXPECT_TRUE(z.NextBtn->isEnabled());
    EXPECT_TRUE(z.Copycurvecordinates1->isVisible());
    // The copy opens no further window.
    const size_t asked = ui.Log.size();
    QTest::mouseDClick(z.Graph, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(ui.Log.size(), asked);
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(ZoomGraph, startup);

  // A page of one graph has both buttons off.
  TGraph* alone = AddGraph(Main->GAMSheet, gkGamPartial, "Zinc", 0);
  Main->ActivateSheet(Main->GAMSheet);
  DoubleClick(alone, [](TZoomGraph& z) {
    EXPECT_FALSE(z.LastBtn->isEnabled());
    EXPECT_FALSE(z.NextBtn->isEnabled());
  });
}

// Add graph to Results page of the zoom window put a picture line in the
// results for a picture the temporary folder could not take (full; here a
// file size limit), and the failure left the command as a program fault.
TEST_F(ZoomWindow, APictureThatCannotBeWrittenIsNotAddedToTheResults) {
  TGraph* graph = AddGraph(Main->ScatterSheet, gkXY, "Zinc", 0);
  Main->ActivateSheet(Main->ScatterSheet);
  const int lines = Main->ResultLog->Count();
  bool escaped = false;
  DoubleClick(graph, [&](TZoomGraph& z) {
    const TFileSizeLimit limit(1024);  // below any picture
    ASSERT_TRUE(limit.IsActive());
    ui.Messages.clear();
    try {
      z.AddgraphtoResultspage1->trigger();
    } catch (const std::exception&) {
      escaped = true;
    }
  });
  EXPECT_FALSE(escaped);
  EXPECT_EQ(Main->ResultLog->Count(), lines);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("File too large"), std::string::npos) << ui.MessageTexts()[0];
}

// The window's Save as listed "Windows metafile (*.wmf)" and gave a plain
// name ".wmf", though it writes an enhanced metafile: it offers and names
// that format.
TEST_F(ZoomWindow, SaveAsOffersAndNamesAnEnhancedMetafile) {
  TGraph* graph = AddGraph(Main->ScatterSheet, gkXY, "Zinc", 0);
  Main->ActivateSheet(Main->ScatterSheet);
  const fs::path folder = fs::temp_directory_path() / ("quill_zoomsave_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  DoubleClick(graph, [&](TZoomGraph& z) {
    z.Graph->setGeometry(0, 0, 400, 200);
    ui.AnswerSave((folder / "zinc").string());  // typed without an extension
    z.Save1->trigger();
  });
  ASSERT_FALSE(ui.FileRequests.empty());
  EXPECT_EQ(ui.FileRequests.back().Filter, "Enhanced metafile (*.emf)|*.emf|");
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
  ASSERT_TRUE(fs::exists(folder / "zinc.emf"));
  EXPECT_FALSE(fs::exists(folder / "zinc.wmf"));
  TMetafile saved;
  saved.LoadFromFile((folder / "zinc.emf").string());
  EXPECT_GT(saved.Width, 0);
  fs::remove_all(folder);
}

TEST_F(ZoomWindow, CopyAddAndPrintShareThePagesPictureRoutines) {
  TGraph* graph = AddGraph(Main->ScatterSheet, gkXY, "Zinc", 0);
  Main->ActivateSheet(Main->ScatterSheet);
  DoubleClick(graph, [&](TZoomGraph& z) {
    z.Graph->setGeometry(0, 0, 400, 200);
    clipboard.Log.clear();
    z.Copy1->trigger();
    ASSERT_GE(clipboard.Log.size(), 2u);
    EXPECT_EQ(clipboard.Log[0], "Set Enhanced Metafile,PNG");
    const std::string pngBytes = clipboard.GetFormat(TClipboardFormat::Png);
    EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(pngBytes.data()), int(pngBytes.size()), "PNG").size(),
              QSize(400, 200));
    EXPECT_EQ(clipboard.Log[1], "Add HTML Format");
    const std::string temp = TempPictureFiles().back();
    const std::string fragment = GraphPictureFragment(temp, 400, 200);
    const std::string html = clipboard.GetFormat(TClipboardFormat::Html);
    // The one header routine of every copied picture: the end offset is
    // the length of the whole text.
    char end[11];
    std::snprintf(end, sizeof end, "%010zu", html.size());
    EXPECT_EQ(html.substr(0, 89), "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:0000000089\r\nEndFragment:" +
                                      std::string(end) + "\r\n");
    EXPECT_EQ(html.substr(89), fragment + "\r\n");
    // The temporary file holds the picture, which our player reads back.
    EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::EnhMetaFile), FileBytes(temp));
    TMetafile copied;
    copied.LoadFromFile(temp);
    EXPECT_EQ(copied.Width, 400);
    EXPECT_EQ(copied.Height, 200);
    EXPECT_EQ(copied.Header()->Description, "GAM curves");
    TTestCanvas played;
    EXPECT_TRUE(PlayMetafile(played, copied, Rect(0, 0, 400, 200)));
    EXPECT_GT(played.Calls.size(), 20u);

    // Add graph: one picture line of a new temporary file.
    const int before = Main->ResultLog->Count();
    z.AddgraphtoResultspage1->trigger();
    ASSERT_EQ(Main->ResultLog->Count(), before + 1);
    EXPECT_EQ(Main->ResultLog->Kind(before), rlPicture);
    const std::string added = TempPictureFiles().back();
    EXPECT_NE(added, temp);
    EXPECT_EQ((*Main->ResultLog)[before], PictureLine(added, " Quillorane graph").Str());
    EXPECT_TRUE(fs::exists(added));

    // Print: a 2:1 graph spans 0.9 by 0.45 page widths from 5 % margins.
    ui.AnswerPrint([](TPrintDialogRequest&) { return true; });
    z.Print1->trigger();
    EXPECT_EQ(printer.Documents, 1);
    const TPageGeometry g = printer.Geometry();
    const TAxes& a = *z.Graph->Axes;
    const int tl = a.Ticklength;
    EXPECT_EQ(a.BoxLeft - 2 * tl, static_cast<int>(std::nearbyint(0.05 * g.PageWidth)));
    EXPECT_EQ(a.BoxTop - 2 * tl, static_cast<int>(std::nearbyint(0.05 * g.PageHeight)));
    EXPECT_EQ(a.BoxWidth + 4 * tl, static_cast<int>(std::nearbyint(0.9 * g.PageWidth)));
    EXPECT_EQ(a.BoxHeight + 4 * tl, static_cast<int>(std::nearbyint(0.45 * g.PageWidth)));
    EXPECT_TRUE(z.isEnabled());

    // Save as: the main window's save dialog, the picture in the file.
    const std::string saved = (fs::temp_directory_path() / "quill_zoom_saved.emf").string();
    ui.AnswerSave(saved);
    z.FileSave->trigger();
    EXPECT_EQ(FileBytes(saved), FileBytes(added));
    fs::remove(saved);

    // The data of an X-Y graph as text.
    z.FileCopyData->trigger();
    EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text).substr(0, 20), "Flow\tZinc\n1.00\t2.50\n");
  });

  // A box plot has no data table: the pop-up item is hidden, the File
  // menu's copies an empty text.
  TGraph* box = AddGraph(Main->GAMSheet, gkBoxPlot, "Zinc", 0);
  Main->ActivateSheet(Main->GAMSheet);
  DoubleClick(box, [&](TZoomGraph& z) {
    EXPECT_FALSE(z.Copycurvecordinates1->isVisible());
    z.FileCopyData->trigger();
    EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text), "");
  });
}

TEST_F(ZoomWindow, OptionsChangedInTheWindowReachThePageGraph) {
  TGraph* graph = AddGraph(Main->ScatterSheet, gkXY, "Zinc", 0);
  Main->ActivateSheet(Main->ScatterSheet);
  DoubleClick(graph, [&](TZoomGraph& z) {
    // Cancel changes nothing.
    ui.AnswerModal(mrCancel);
    z.Displayoptions1->trigger();
    EXPECT_FALSE(graph->Axes->ShowLinear);
    ui.AnswerModal([](TModalForm& form) {
      auto& dlg = dynamic_cast<TGamOptionsDlg&>(form);
      EXPECT_EQ(dlg.GraphCount, 1);
      dlg.LinChk->setChecked(true);
      dlg.QuantileChk->setChecked(true);
      dlg.XAxisAngledChk->setChecked(true);
      dlg.ColorPickAxes->SetActiveColor(clMaroon);
      dlg.FunctionEdit->setText("2*x");
      dlg.TitleEdit->setText("Zinc at the weir");
      return static_cast<int>(mrOk);
    });
    z.EditOptions->trigger();
    EXPECT_TRUE(z.Graph->Axes->ShowLinear);
  });
  const TAxes& a = *graph->Axes;
  EXPECT_TRUE(a.ShowLinear);
  EXPECT_TRUE(a.ShowQuantile);
  EXPECT_TRUE(a.AngledXLabels);
  EXPECT_EQ(a.AxesColor, clMaroon);
  EXPECT_EQ(a.FunctionText, "2*x");
  EXPECT_EQ(a.Title, "Zinc at the weir");
}

TEST_F(ZoomWindow, ContourLevelsAreRebuiltWhenTheirIntervalChangesNotForColours) {
  TGraph* graph = AddContourGraph();
  Main->ActivateSheet(Main->ContourSheet);
  ASSERT_EQ(graph->Axes->ContourLevels.size(), 5u);
  DoubleClick(graph, [&](TZoomGraph& z) {
    EXPECT_EQ(z.Graph->Axes->ContourLevels.size(), 5u);
    // Colours alone keep the levels.
    ui.AnswerModal([](TModalForm& form) {
      auto& dlg = dynamic_cast<TContourOptionsDlg&>(form);
      dlg.Form()->ColorPickAxes->SetActiveColor(clPurple);
      return static_cast<int>(mrOk);
    });
    z.SetOptions();
    EXPECT_EQ(graph->Axes->AxesColor, clPurple);
    EXPECT_EQ(graph->Axes->ContourLevels.size(), 5u);
    ui.AnswerModal([](TModalForm& form) {
      auto& dlg = dynamic_cast<TContourOptionsDlg&>(form);
      dlg.Form()->CIntervaledit->setValue(8);
      return static_cast<int>(mrOk);
    });
    z.SetOptions();
    EXPECT_EQ(z.Graph->Axes->ContourLevels.size(), 9u);
  });
  EXPECT_EQ(graph->Axes->ContourStep, 1);
  EXPECT_EQ(graph->Axes->ContourLevels.size(), 9u);

  // The page's own options: a new range rebuilds the levels over the grid.
  ui.AnswerModal([](TModalForm& form) {
    auto& dlg = dynamic_cast<TContourOptionsDlg&>(form);
    dlg.Form()->CIntervaledit->setValue(2);
    dlg.Form()->XMaxEdit->SetValue(3);
    return static_cast<int>(mrOk);
  });
  Main->AxesBtnClick();
  EXPECT_EQ(ui.Log.back(), "ShowModal TContourOptionsDlg");
  EXPECT_EQ(graph->Axes->XMax, 3);
  EXPECT_EQ(graph->Axes->ContourLevels.size(), 3u);
  EXPECT_EQ(graph->Axes->YSeries.Length(), 5);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
