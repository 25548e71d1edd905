#pragma once
// A started program with a data set loaded, for the regression commands'
// and dialogs' tests, and helpers that work the variable lists as a user
// does.
#include <gtest/gtest.h>

#include <QListWidget>
#include <fstream>
#include <string>
#include <vector>

#include "MemorySettingsStore.h"
#include "QuilloraneMain.h"
#include "RegressionFixtures.h"
#include "StartUp.h"
#include "TestModalUI.h"
#include "Tolerance.h"

class TRegressionProgram : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    CreateStartupForms(forms);
  }
  void TearDown() override { forms.FreeAll(); }
  void Open(const std::string& fixture) {
    ui.AnswerOpen(TestDataPath("models/regression/" + fixture));
    Main->OpenItem->trigger();
    ASSERT_TRUE(ui.Messages.empty());
  }
  // The result log as "kind text" lines.
  std::vector<std::string> Log() const { return Lines(*Main->ResultLog); }
  static std::vector<std::string> Golden(const std::string& name) {
    std::ifstream in(TestDataPath("models/regression/" + name));
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Selects exactly the entries with these texts.
  static void Select(QListWidget* list, const std::vector<std::string>& texts) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      for (const auto& t : texts)
        if (list->item(i)->text().toStdString() == t) list->item(i)->setSelected(true);
  }
  static std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }

  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
};

