// The LOESS command through the main window with the scripted modal
// interface: its summary against R's loess (tests/reference/models/loess/
// loess_command.R), the model it stores, and saving, adding to and merging
// model libraries.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "CommandFixture.h"
#include "CsvFixture.h"
#include "Loess.h"
#include "LoessDlg.h"
#include "MemorySettingsStore.h"
#include "ModelList.h"
#include "NumberFormat.h"
#include "QuilloraneMain.h"
#include "StartUp.h"
#include "Streams.h"
#include "TestModalUI.h"
#include "ui_LoessDlg.h"

namespace fs = std::filesystem;

namespace {

// The results with the program's default 2 decimals, as a user sees them.
class LoessCommands : public TCommandTest {
protected:
  LoessCommands() : TCommandTest("models/loess/", 2) {}
  void SetUp() override {
    TCommandTest::SetUp();
    OpenCopy("models/loess/airquality.csv");
  }
  // Runs the command with Ozone on the given predictors and the dialog's
  // other choices as they stand.
  // A weight names the Weight column.
  void RunLoess(const std::vector<std::string>& predictors, const std::string& weight = "") {
    ui.AnswerModal([predictors, weight](TModalForm& form) {
      Ui::TLoessDlg& f = *static_cast<TLoessDlg&>(form).Form();
      Select(f.VarList, {"Ozone"});
      f.IncludeYBtn->click();
      Select(f.VarList, predictors);
      f.IncludeXbtn->click();
      if (!weight.empty()) {
        Select(f.VarList, {weight});
        f.IncWBtn->click();
      }
      return int(mrOk);
    });
    Main->Loess1->trigger();
  }
  // Runs the command again with the dialog's variables as they stand and
  // this span: another fit of the same variables.
  void RunLoessWithSpan(int percent) {
    ui.AnswerModal([percent](TModalForm& form) {
      static_cast<TLoessDlg&>(form).Form()->AlphaEdit->setValue(percent);
      return int(mrOk);
    });
    Main->Loess1->trigger();
  }
  std::string File(const std::string& name) { return WorkPath(name); }
};

}  // namespace

TEST_F(LoessCommands, SummaryAgainstRAndTheStoredModel) {
  ASSERT_TRUE(Main->Loess1->isEnabled());
  EXPECT_EQ(LoessDlg->windowTitle().toStdString(), "Local regression (LOESS)");  // was "Dialog"
  RunLoess({"Temp", "Wind"});
  const TCsvTable r = ReadCsvFixture("models/loess/command_summary.csv");
  const auto& v = r.Rows.at(0);
  const std::string expected = "Number of observations: 111\rEquivalent number of parameters: " +
                               FormatNumber(v[1], Decimals, 8) + "\rResidual scale estimate: " +
                               FormatNumber(v[2], Decimals, 8) + "\r% Variance explained: " +
                               FormatNumber(v[3] * 100, Decimals, 8);
  ASSERT_FALSE(ui.Messages.empty());
  EXPECT_EQ(ui.Messages.back().Text, expected);
  EXPECT_EQ(ui.Messages.back().Kind, TMsgDlgType::mtInformation);
  ASSERT_EQ(Main->ModelList->Count(), 1);
  TModel& m = *Main->ModelList->Items(0);
  EXPECT_EQ(m.Kind, TModel::LoessKind);
  EXPECT_EQ(m.NTerms, 2);
  EXPECT_EQ(m.PredictorNames, (std::vector<std::string>{"Temp", "Wind"}));  // the independent list's order
  EXPECT_EQ(m.ResponseNames, std::vector<std::string>{"Ozone"});
  EXPECT_NEAR(m.Loess->ENP, v[1], 1e-10);
  EXPECT_NEAR(m.Loess->ResidualScale, v[2], 1e-10);
  EXPECT_TRUE(Main->Savemodel1->isEnabled());
}

// A link other than identity: no summary box, and the stored surface is
// the loess fit of the transformed response, its predictions turned back by
// the inverse link, as R's loess on the transformed values
// (tests/reference/models/loess/loess_links.R).
TEST_F(LoessCommands, LinkFunctionsFitTheTransformedResponse) {
  struct TCase {
    const char* Name;
    const char* File;
    std::string Response;
    std::vector<std::string> Predictors;
    int Span;
    QRadioButton* Ui::TLoessDlg::*Link;
  };
  const TCase cases[] = {
      {"logarithmic", "models/loess/airquality.csv", "Ozone", {"Temp", "Wind"}, 30, &Ui::TLoessDlg::LogarithmicBtn},
      {"inverse", "models/loess/airquality.csv", "Ozone", {"Temp", "Wind"}, 30, &Ui::TLoessDlg::InverseBtn},
      // Many shares are 0 or 1, so the clamps of the logistic transform act.
      {"logistic", "models/loess/esoph_shares.csv", "share", {"age", "alc"}, 75, &Ui::TLoessDlg::LogisticBtn},
  };
  const TCsvTable fitted = ReadCsvFixture("models/loess/links_fitted.csv");
  const TCsvTable predicted = ReadCsvFixture("models/loess/links_predicted.csv");
  for (int c = 0; c < 3; ++c) {
    const TCase& k = cases[c];
    SCOPED_TRACE(k.Name);
    OpenCopy(k.File);
    ui.Messages.clear();
    ui.AnswerModal([&k](TModalForm& form) {
      Ui::TLoessDlg& f = *static_cast<TLoessDlg&>(form).Form();
      Select(f.VarList, {k.Response});
      f.IncludeYBtn->click();
      Select(f.VarList, k.Predictors);
      f.IncludeXbtn->click();
      f.AlphaEdit->setValue(k.Span);
      (f.*k.Link)->click();
      return int(mrOk);
    });
    Main->Loess1->trigger();
    EXPECT_TRUE(ui.MessageTexts().empty());
    ASSERT_EQ(Main->ModelList->Count(), 1);
    TModel& m = *Main->ModelList->Items(0);
    std::vector<double> expected;
    for (const auto& row : fitted.Rows)
      if (row[0] == c + 1) expected.push_back(row[1]);
    ASSERT_EQ(m.Loess->Fitted.Length(), static_cast<int>(expected.size()));
    for (int i = 0; i < m.Loess->Fitted.Length(); ++i)
      EXPECT_NEAR_REL(m.Loess->Fitted[i], expected[static_cast<size_t>(i)], 1e-9) << i;
    for (const auto& row : predicted.Rows) {
      if (row[0] != c + 1) continue;
      // The model takes its inputs in the independent list's order.
      TDynamicDoubleArray in(2), out{0};
      for (int j = 0; j < 2; ++j) in[j] = m.PredictorNames[static_cast<size_t>(j)] == k.Predictors[0] ? row[1] : row[2];
      m.Predict(in, out);
      EXPECT_NEAR_REL(out[0], row[3], 1e-9) << row[1] << " " << row[2];
    }
  }
}

// The Weight column weights the fit and its statistics as R's
// loess(weights = Solar.R) does, for both families; the % of variance
// explained counts each observation with its weight. The fit used to be
// the unweighted one.
TEST_F(LoessCommands, WeightColumnWeightsTheFitAsR) {
  const TCsvTable r = ReadCsvFixture("models/loess/command_weighted_summary.csv");
  for (const auto& v : r.Rows) {
    const bool symmetric = v[r.Column("symmetric")] != 0;
    SCOPED_TRACE(symmetric ? "symmetric" : "gaussian");
    ui.Messages.clear();
    OpenCopy("models/loess/airquality.csv");
    LoessDlg->Form()->SymmetricBtn->setChecked(symmetric);
    LoessDlg->Form()->GaussianBtn->setChecked(!symmetric);
    RunLoess({"Temp", "Wind"}, "Solar.R");
    const double enp = v[r.Column("enp")], scale = v[r.Column("s")], r2 = v[r.Column("r2")];
    const std::string expected =
        "Number of observations: 111\rEquivalent number of parameters: " + FormatNumber(enp, Decimals, 8) +
        (symmetric ? "\rResidual scale estimate: " + FormatNumber(scale, Decimals, 8) + "\r% Variance explained: " +
                         FormatNumber(r2 * 100, Decimals, 8)
                   : "\rResidual standard error: " + FormatNumber(scale, Decimals, 8));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages.back().Text, expected);
    ASSERT_EQ(Main->ModelList->Count(), 1);
    const TLoess& lo = *Main->ModelList->Items(0)->Loess;
    EXPECT_NEAR(lo.ENP, enp, 1e-10);
    EXPECT_NEAR(lo.ResidualScale, scale, 1e-9);
    EXPECT_EQ(lo.Weights[0], 190);  // the first row's Solar.R, kept with the model
  }
}

// Weights below 0, or 0 throughout, are refused before a fit; a row without
// a weight is left out as one without a value.
TEST_F(LoessCommands, WeightsBelowZeroOrAllZeroAreRefused) {
  const TCsvTable aq = ReadCsvFixture("models/loess/airquality.csv");
  auto write = [&](const std::string& name, const std::function<std::string(int)>& weight) {
    std::ofstream out(File(name));
    out << "Ozone,Temp,Wind,W\n";
    for (size_t i = 0; i < aq.Rows.size(); ++i)
      out << aq.Rows[i][aq.Column("Ozone")] << "," << aq.Rows[i][aq.Column("Temp")] << ","
          << aq.Rows[i][aq.Column("Wind")] << "," << weight(static_cast<int>(i)) << "\n";
  };
  struct TCase {
    const char* Name;
    std::function<std::string(int)> Weight;
    std::string Message;  // empty: fitted
  };
  const TCase cases[] = {
      {"negative.csv", [](int i) { return i == 40 ? std::string("-1") : std::string("2"); },
       "Weight variable W has negative values: weights must be at least 0"},
      {"zero.csv", [](int) { return std::string("0"); }, "Weight variable W is 0 for every observation: nothing to fit"},
      {"blank.csv", [](int i) { return i < 3 ? std::string() : std::to_string(1 + i % 4); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    write(c.Name, c.Weight);
    ui.Messages.clear();
    OpenFile(File(c.Name));
    Main->ModelList->Clear();
    RunLoess({"Temp", "Wind"}, "W");
    ASSERT_FALSE(ui.Messages.empty());
    if (c.Message.empty()) {
      EXPECT_EQ(ui.Messages.back().Text.substr(0, 27), "Number of observations: 108");
      ASSERT_EQ(Main->ModelList->Count(), 1);
      EXPECT_EQ(Main->ModelList->Items(0)->Loess->Weights.Length(), 108);
    } else {
      EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{c.Message});
      EXPECT_EQ(Main->ModelList->Count(), 0);
    }
  }
}

TEST_F(LoessCommands, RefusalsLeaveTheModelList) {
  // No independent variable: the dialog stays open with its error.
  ui.AnswerModal([](TModalForm& form) {
    Ui::TLoessDlg& f = *static_cast<TLoessDlg&>(form).Form();
    Select(f.VarList, {"Ozone"});
    f.IncludeYBtn->click();
    EXPECT_FALSE(form.CloseQuery(mrOk));
    return int(mrCancel);
  });
  Main->Loess1->trigger();
  EXPECT_EQ(ui.MessageTexts().back(), "No variables selected for analysis");
  // A logistic link needs a response inside 0..1.
  ui.AnswerModal([](TModalForm& form) {
    Ui::TLoessDlg& f = *static_cast<TLoessDlg&>(form).Form();
    f.LogisticBtn->click();
    EXPECT_FALSE(f.RadioGroup3->isEnabled());
    Select(f.VarList, {"Temp"});
    f.IncludeXbtn->click();
    return int(mrOk);
  });
  Main->Loess1->trigger();
  EXPECT_EQ(ui.MessageTexts().back(), "Dependent variable must be between 0 and 1");
  EXPECT_EQ(Main->ModelList->Count(), 0);
}

TEST_F(LoessCommands, SaveAddToAndMergeLibraries) {
  RunLoess({"Temp", "Wind"});
  // A new name creates the library: the open dialog used to refuse it with
  // "File not found". The dialog asks nothing itself about replacing.
  const std::string library = File("models.mod");
  ui.AnswerSave(library);
  Main->Savemodel1->trigger();
  ASSERT_TRUE(fs::exists(library));
  EXPECT_FALSE(ui.FileRequests.back().OverwritePrompt);

  // Adding the same fitted model to it again adds nothing: each "add to"
  // used to double the library (1, 2, 4 models).
  const std::string once = ReadFileBytes(library);
  const auto addTo = [&] {
    ui.AnswerSave(library);
    ui.AnswerModal(int(mrYes));
    Main->Savemodel1->trigger();
  };
  for (int i = 0; i < 2; ++i) {
    addTo();
    EXPECT_EQ(Main->ModelList->Count(), 1);
    EXPECT_TRUE(ReadFileBytes(library) == once) << "saved " << i + 2 << " times";
  }
  // Another fit added puts the library's model ahead of the current one, in
  // the list and in the file, each once however often it is added.
  RunLoessWithSpan(50);
  ASSERT_EQ(Main->ModelList->Count(), 1);
  TModelList reread;
  for (int i = 0; i < 2; ++i) {
    addTo();
    EXPECT_EQ(Main->ModelList->Count(), 2);
    reread.Clear();
    reread.LoadFromFile(library);
    EXPECT_EQ(reread.Count(), 2);
  }

  // Merging a library whose model predicts the same variable is refused,
  // in one box however many models clash (there was a box for every pair).
  ui.Messages.clear();
  ui.AnswerOpen(library);
  Main->Mergemodels1Click();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Output variable Ozone occurs in both models"});
  EXPECT_EQ(Main->ModelList->Count(), 2);
  // Overwrite replaces the file with the current list alone.
  Main->ModelList->Delete(0);
  ui.AnswerSave(library);
  ui.AnswerModal(int(mrNo));
  Main->Savemodel1->trigger();
  TModelList overwritten;
  overwritten.LoadFromFile(library);
  EXPECT_EQ(overwritten.Count(), 1);
}

// "m1" typed in the dialog became "m1.MOD", which the "*.mod" list of the
// next dialog did not show; and every Save model opened in the data's
// folder again.
TEST_F(LoessCommands, SaveModelWritesModInLowerCaseAndComesBackToTheLibrarysFolder) {
  RunLoess({"Temp", "Wind"});
  fs::create_directories(File("library"));
  const std::string library = File("library/m1.mod");
  ui.AnswerSave(library);
  Main->Savemodel1->trigger();
  ASSERT_TRUE(fs::exists(library));
  const TFileDialogRequest& first = ui.FileRequests.back();
  // The extension the dialog gives a name typed without one, and the list
  // shows libraries of either case.
  EXPECT_EQ(DefaultExtensionFor(first.Filter, first.FilterIndex, first.DefaultExt), "mod");
  EXPECT_NE(first.Filter.find("*.mod"), std::string::npos);
  EXPECT_NE(first.Filter.find("*.MOD"), std::string::npos);

  ui.AnswerSave(File("library/m2.mod"));
  Main->Savemodel1->trigger();
  const TFileDialogRequest& second = ui.FileRequests.back();
  EXPECT_EQ(fs::path(second.FileName).parent_path(), fs::path(library).parent_path());
  EXPECT_EQ(fs::path(second.InitialDir), fs::path(library).parent_path());
  EXPECT_EQ(fs::path(second.FileName).filename(), fs::path(Main->DataFileName).replace_extension(".mod").filename());
}

// An existing library was replaced without a word in two ways: a name typed
// without ".mod" was checked for existence as typed while ".mod" was then
// added and that file written; and "Yes" (add to the library) on a file that
// could not be read showed its error and then wrote the current models over
// it. The prompt now asks about the file written, and a library that cannot
// be read is left as it is.
TEST_F(LoessCommands, AnExistingLibraryIsNotReplacedUnasked) {
  RunLoess({"Temp", "Wind"});
  const std::string library = File("lib.mod");
  ui.AnswerSave(library);
  Main->Savemodel1->trigger();
  ASSERT_TRUE(fs::exists(library));

  RunLoessWithSpan(50);  // a model the library does not hold
  ui.Log.clear();
  ui.AnswerSave(File("lib"));
  ui.AnswerModal(int(mrYes));
  Main->Savemodel1->trigger();
  EXPECT_EQ(std::count_if(ui.Log.begin(), ui.Log.end(), [](const std::string& l) { return l.rfind("ShowModal", 0) == 0; }), 1);
  TModelList added;
  added.LoadFromFile(library);
  EXPECT_EQ(added.Count(), 2);
  EXPECT_FALSE(fs::exists(File("lib")));

  const std::vector<std::pair<std::string, std::string>> unreadable = {
      {"File corrupted - recreate model", "my notes on the Waipa models\n"},
      {"Model created by old program version\rPlease rebuild model", ReadFileBytes(library).substr(0, 200)},
  };
  for (const auto& [message, bytes] : unreadable) {
    SCOPED_TRACE(message);
    WriteFileBytes(File("other.mod"), bytes);
    const int models = Main->ModelList->Count();
    ui.Messages.clear();
    ui.AnswerSave(File("other.mod"));
    ui.AnswerModal(int(mrYes));
    Main->Savemodel1->trigger();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{message});
    EXPECT_TRUE(ReadFileBytes(File("other.mod")) == bytes) << "the file was replaced";
    EXPECT_EQ(Main->ModelList->Count(), models);
  }
}

// A read-only library was offered "add to" or "overwrite" first: adding put
// its models ahead of the current ones, and only then did the save fail. It
// is refused before that question, as every save refuses it, and neither the
// list nor the file changes.
TEST_F(LoessCommands, AReadOnlyLibraryIsRefusedBeforeAnyQuestion) {
  RunLoess({"Temp", "Wind"});
  const std::string library = File("locked.mod");
  ui.AnswerSave(library);
  Main->Savemodel1->trigger();
  const std::string bytes = ReadFileBytes(library);
  fs::permissions(library, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ui.Log.clear();
  ui.Messages.clear();
  ui.AnswerSave(File("locked"));
  ui.AnswerMessage(mrOk);
  ui.AnswerSave("");
  Main->Savemodel1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot replace file \"" + library + "\". It is read-only"});
  EXPECT_EQ(std::count_if(ui.Log.begin(), ui.Log.end(), [](const std::string& l) { return l.rfind("ShowModal", 0) == 0; }), 0);
  EXPECT_EQ(Main->ModelList->Count(), 1);
  EXPECT_TRUE(ReadFileBytes(library) == bytes) << "the file was replaced";
  EXPECT_TRUE(ui.Unscripted.empty());
}

TEST_F(LoessCommands, MoreThanEightPredictorsAreRefused) {
  // Nine independent variables that no linear combination ties together.
  {
    std::ofstream out(File("wide.csv"));
    out << "y,a,b,c,d,e,f,g,h,i\n";
    for (int r = 1; r <= 40; ++r) {
      out << std::sin(r * 0.37);
      for (int k = 1; k <= 9; ++k) out << "," << std::sin(r * (1.0 + 0.731 * k) + k);
      out << "\n";
    }
  }
  ui.AnswerOpen(File("wide.csv"));
  Main->OpenItem->trigger();
  ui.AnswerModal([](TModalForm& form) {
    Ui::TLoessDlg& f = *static_cast<TLoessDlg&>(form).Form();
    Select(f.VarList, {"y"});
    f.IncludeYBtn->click();
    Select(f.VarList, {"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    f.IncludeXbtn->click();
    return int(mrOk);
  });
  Main->Loess1->trigger();
  EXPECT_EQ(ui.MessageTexts().back(), "LOESS takes at most 8 independent variables");
  EXPECT_EQ(Main->ModelList->Count(), 0);
}

// Another file keeps the variables chosen only where it has them (the same
// name at the same place): the lists show the columns the fit takes, none
// is offered on both sides, and the fit is R's for the columns shown
// (tests/reference/models/loess/two_files.R). The lists used to keep
// pointers to the columns the load freed: y stayed offered beside the
// independents, and the fit took other columns than shown.
TEST_F(LoessCommands, AnotherFileKeepsOnlyTheColumnsItHasAndFitsThem) {
  const TCsvTable r = ReadCsvFixture("models/loess/ore_summary.csv");
  const auto fitIs = [&](int row, const std::vector<std::string>& predictors) {
    ui.Messages.clear();
    ASSERT_EQ(Main->ModelList->Count(), 1);
    const TModel& m = *Main->ModelList->Items(0);
    EXPECT_EQ(m.PredictorNames, predictors);
    EXPECT_EQ(m.ResponseNames, std::vector<std::string>{"z"});
    EXPECT_NEAR(m.Loess->ENP, r.Rows.at(row)[r.Column("enp")], 1e-9);
    EXPECT_NEAR(m.Loess->ResidualScale, r.Rows.at(row)[r.Column("s")], 1e-9);
  };
  // Runs the command; lists checks what the dialog shows before choose
  // moves what it still needs.
  const auto run = [&](std::function<void(Ui::TLoessDlg&)> lists, std::function<void(Ui::TLoessDlg&)> choose) {
    ui.Messages.clear();
    ui.AnswerModal([&](TModalForm& form) {
      Ui::TLoessDlg& f = *static_cast<TLoessDlg&>(form).Form();
      lists(f);
      choose(f);
      return int(mrOk);
    });
    Main->Loess1->trigger();
  };
  const auto zOnXY = [](Ui::TLoessDlg& f) {
    Select(f.VarList, {"z"});
    f.IncludeYBtn->click();
    for (const char* x : {"x", "y"}) {
      Select(f.VarList, {x});
      f.IncludeXbtn->click();
    }
  };
  const auto none = [](Ui::TLoessDlg&) {};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    OpenCopy("models/loess/ore.csv");
    run(none, zOnXY);
    fitIs(0, {"x", "y"});
    // The same data with a weight column after the others: x, y and z keep
    // their places, and only w is offered.
    OpenCopy("models/loess/ore_w.csv");
    run(
        [](Ui::TLoessDlg& f) {
          EXPECT_EQ(Texts(f.Xlist), (std::vector<std::string>{"x", "y"}));
          EXPECT_EQ(Texts(f.YList), std::vector<std::string>{"z"});
          EXPECT_EQ(Texts(f.VarList), std::vector<std::string>{"w"});
          EXPECT_EQ(f.WeightList->count(), 0);
        },
        [](Ui::TLoessDlg& f) {
          Select(f.VarList, {"w"});
          f.IncWBtn->click();
        });
    fitIs(1, {"x", "y"});
    // Columns in another order: no entry names its column any more, so
    // every one goes and all are offered again.
    OpenCopy("models/loess/ore_moved.csv");
    run(
        [](Ui::TLoessDlg& f) {
          EXPECT_EQ(f.Xlist->count(), 0);
          EXPECT_EQ(f.YList->count(), 0);
          EXPECT_EQ(Texts(f.VarList), (std::vector<std::string>{"y", "x", "w", "z"}));
        },
        [](Ui::TLoessDlg& f) {
          Select(f.VarList, {"z"});
          f.IncludeYBtn->click();
          Select(f.VarList, {"x"});
          f.IncludeXbtn->click();
        });
    fitIs(2, {"x"});
  }
  // A kept variable that is singular in the new data is named in the
  // message (it showed "The variable  is singular" when its column was a
  // freed one): here y is twice x.
  OpenCopy("models/loess/ore.csv");
  run(none, zOnXY);
  {
    const TCsvTable ore = ReadCsvFixture("models/loess/ore.csv");
    std::ofstream out(File("twice.csv"));
    out << "x,y,z\n";
    for (const auto& v : ore.Rows) out << v[0] << "," << 2 * v[0] << "," << v[2] << "\n";
  }
  ui.AnswerOpen(File("twice.csv"));
  Main->OpenItem->trigger();
  run(
      [](Ui::TLoessDlg& f) {
        EXPECT_EQ(Texts(f.Xlist), (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(f.VarList->count(), 0);
      },
      none);
  ASSERT_FALSE(ui.Messages.empty());
  EXPECT_EQ(ui.Messages.front().Text, "The variable \ry \r is singular and has been excluded");
  fitIs(2, {"x"});
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
