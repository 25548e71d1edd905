#pragma once
// A fixture for tests that run the main window's commands end to end: the
// start-up forms made over in-memory settings with the scripted modal
// interface, six decimals (so golden logs show enough digits to check;
// a test may ask for others), fixture files opened from one folder of
// tests/data or, for commands that write beside their data, from a copy in
// a folder of the test's own, and the result log compared with golden
// files in that folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QList>
#include <QListWidget>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AllDefs.h"
#include "Graph.h"
#include "MemorySettingsStore.h"
#include "QuilloraneMain.h"
#include "StartUp.h"
#include "TestModalUI.h"
#include "Tolerance.h"

class TCommandTest : public ::testing::Test {
protected:
  // folder: the fixtures' folder under tests/data, ending with "/";
  // decimals: the decimal places of the results while the test runs.
  explicit TCommandTest(std::string folder, int decimals = 6) : Folder(std::move(folder)), TestDecimals(decimals) {}

  void SetUp() override {
    ResetSharedSettings();
    CreateStartupForms(forms);
    SavedDecimals = Decimals;
    Decimals = TestDecimals;
  }
  void TearDown() override {
    forms.FreeAll();
    Decimals = SavedDecimals;
    if (!WorkFolder.empty()) std::filesystem::remove_all(WorkFolder);
  }

  // Opens a copy of a fixture (a path under tests/data) in the test's own
  // folder, which the test may also write to (WorkPath) and which is removed
  // at its end. No message may be shown.
  void OpenCopy(const std::string& fixture) {
    const std::filesystem::path copy = WorkPath(std::filesystem::path(fixture).filename().string());
    std::filesystem::copy_file(TestDataPath(fixture), copy, std::filesystem::copy_options::overwrite_existing);
    OpenFile(copy.string());
  }
  // Opens a file through File > Open; no message may be shown.
  void OpenFile(const std::string& path) {
    ui.AnswerOpen(path);
    Main->OpenItem->trigger();
    ASSERT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
  }
  // A path in the test's own folder (made at the first call).
  std::string WorkPath(const std::string& name) {
    if (WorkFolder.empty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      WorkFolder = std::filesystem::temp_directory_path() /
                   ("quill_" + std::string(info->test_suite_name()) + "_" + std::to_string(::getpid()));
      std::filesystem::remove_all(WorkFolder);
      std::filesystem::create_directories(WorkFolder);
    }
    return (WorkFolder / name).string();
  }

  // Opens a fixture through File > Open; no message may be shown.
  void Open(const std::string& fixture) {
    ui.AnswerOpen(TestDataPath(Folder + fixture));
    Main->OpenItem->trigger();
    ASSERT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
  }
  std::string ReadFixture(const std::string& name) const {
    std::ifstream in(TestDataPath(Folder + name));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The result log, one "<kind> <line>" entry per line.
  static std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (int i = 0; i < Main->ResultLog->Count(); ++i)
      lines.push_back(std::to_string(Main->ResultLog->Kind(i)) + " " + (*Main->ResultLog)[i]);
    return lines;
  }
  // Compares the log with a golden file, line by line; a differing log is
  // written beside the test program for review.
  void ExpectLog(const std::string& name) const {
    std::ifstream in(TestDataPath(Folder + name));
    std::vector<std::string> golden;
    for (std::string line; std::getline(in, line);) golden.push_back(line);
    const std::vector<std::string> actual = Log();
    EXPECT_EQ(actual, golden) << name;
    if (actual != golden) {
      std::ofstream out(name + ".actual");
      for (const auto& line : actual) out << line << "\n";
    }
  }
  // Compares text with a golden file; differing text is written beside the
  // test program for review.
  void ExpectGolden(const std::string& text, const std::string& name) const {
    const std::string golden = ReadFixture(name);
    EXPECT_EQ(text, golden) << name;
    if (text != golden) std::ofstream(name + ".actual") << text;
  }

  // Selects the entries of a list with these texts, and only them.
  static void Select(QListWidget* list, const std::vector<std::string>& texts) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      for (const std::string& text : texts)
        if (list->item(i)->text().toStdString() == text) list->item(i)->setSelected(true);
  }
  static std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }
  // The graphs of the Scatter Plot page, in the order they were made.
  static std::vector<TGraph*> Graphs() {
    const QList<TGraph*> list = Main->ScatterSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
    return std::vector<TGraph*>(list.begin(), list.end());
  }

  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
  std::string Folder;
  int TestDecimals = 6;
  int SavedDecimals = 2;
  std::filesystem::path WorkFolder;
};
