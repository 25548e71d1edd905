// A network share that stops answering: a file-system call on it can wait
// for good. The program must never wait for one on the window's thread:
// not at the start (stored folders), nor when a recently used file or a
// typed path is opened. A hook stands in for the share: its calls wait
// until the test lets them go.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "CellPropGrid.h"
#include "FileAccessJob.h"
#include "MemorySettingsStore.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "ReOpenMenu.h"
#include "ScopedSwap.h"
#include "Streams.h"
#include "FileNames.h"
#include "StartUp.h"
#include "TestModalUI.h"
#include "Tolerance.h"

namespace fs = std::filesystem;
using THook = std::function<void(const std::string&)>;

namespace {
// What the progress window of a job was shown; Cancel is pressed at its
// fifth poll.
struct TSeen {
  std::vector<std::string> Captions, Descriptions;
  bool Cancellable = false;
  int Polls = 0;
};
class TCancellingProgress : public TProgressWindow {
public:
  explicit TCancellingProgress(TSeen& seen) : Seen(seen) {}
  void SetCaption(const std::string& caption) override { Seen.Captions.push_back(caption); }
  void SetDescription(const std::string& text) override { Seen.Descriptions.push_back(text); }
  void SetRange(int, int) override {}
  void SetPosition(int) override {}
  void Show() override {}
  void SetCancellable(bool cancellable) override { Seen.Cancellable = Seen.Cancellable || cancellable; }
  void Poll() override {
    if (++Seen.Polls == 5) RequestJobCancel();
  }

private:
  TSeen& Seen;
};

class UnansweringShare : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    Folder = fs::temp_directory_path() / ("quill_share_" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder / "share");
    fs::copy_file(TestDataPath("dataset/river.csv"), Folder / "river.csv");
    fs::copy_file(TestDataPath("dataset/river.csv"), Folder / "share" / "river.csv");
    CreateStartupForms(forms);
  }
  void TearDown() override {
    forms.FreeAll();
    // The calls that waited on the share go on (and end) on their own.
    Release.set_value();
    fs::remove_all(Folder);
  }
  std::string File(const std::string& name) const { return (Folder / name).string(); }
  void Open(const std::string& name) {
    ui.AnswerOpen(File(name));
    Main->OpenItem->trigger();
  }
  // Calls on paths under Folder/share wait until the test ends.
  THook DeadShare() {
    const std::string share = File("share");
    return [share, released = Released](const std::string& path) {
      if (path.rfind(share, 0) == 0) released.wait();
    };
  }

  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
  fs::path Folder;
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
};
}  // namespace

// A click on a recently used file on a share that no longer answers hung
// before "Save modified data?", so the edits were lost when the user ended
// the program. The question comes first; the file is then looked for away
// from the window, under the progress window, whose Cancel leaves the data
// set and its edits as they were.
TEST_F(UnansweringShare, ARecentFileAsksAboutEditsFirstAndItsReadCanBeCancelled) {
  Open("river.csv");
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "edited");
  ASSERT_TRUE(Main->DataIsModified());
  Main->ReOpenMenu1->Add(File("share/river.csv"));
  TScopedSwap<THook> share(SetFileAccessHook, DeadShare());
  TSeen seen;
  TScopedSwap<TProgressFactory> progress(SetProgressFactory,
                                         TProgressFactory([&seen] { return std::make_unique<TCancellingProgress>(seen); }));
  ui.Messages.clear();
  ui.AnswerMessage(mrNo);  // not saved, but kept while the load does not happen
  Main->ReOpenMenu1Click(nullptr, File("share/river.csv"));
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
  EXPECT_EQ(seen.Captions, std::vector<std::string>{"Reading data file " + File("share/river.csv")});
  EXPECT_TRUE(seen.Cancellable);
  EXPECT_GE(seen.Polls, 5);
  // Cancelled: the data set, its edits and the list are as they were.
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
  EXPECT_EQ(Main->DataGrid->Cells(1, 1), "edited");
  EXPECT_TRUE(Main->DataIsModified());
  EXPECT_EQ(Main->ReOpenMenu1->Items().front(), File("share/river.csv"));

  // A recent file that is gone is told after the question too, and leaves
  // the list; one that answers loads.
  fs::remove(File("share/river.csv"));
  TScopedSwap<THook> answering(SetFileAccessHook, THook());
  ui.Messages.clear();
  ui.AnswerMessage(mrNo);
  ui.AnswerMessage(mrOk);
  Main->ReOpenMenu1Click(nullptr, File("share/river.csv"));
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Save modified data?",
                                                          "Cannot find file " + File("share/river.csv") +
                                                              "\rIt is removed from the recently used files."}));
  EXPECT_EQ(Main->ReOpenMenu1->Items(), std::vector<std::string>{File("river.csv")});
  EXPECT_EQ(Main->DataGrid->Cells(1, 1), "edited");
  ui.Messages.clear();
  ui.AnswerMessage(mrNo);
  Main->ReOpenMenu1Click(nullptr, File("river.csv"));
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
  EXPECT_EQ(Main->DataGrid->Cells(1, 1), "Waipa");
  EXPECT_FALSE(Main->DataIsModified());
}

// A save onto a share that no longer answers froze the window for good
// before the file was written (its checks of the name looked at the file
// on the window's thread), and the edits were lost with the program. The
// checks run away from the window, under the progress window, whose Cancel
// leaves the data unsaved, still marked modified, and the program usable.
TEST_F(UnansweringShare, ASaveWhoseFileDoesNotAnswerCanBeCancelled) {
  Open("river.csv");
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "edited");
  ASSERT_TRUE(Main->DataIsModified());
  const std::string target = File("share/river.csv");
  TScopedSwap<THook> share(SetFileAccessHook, DeadShare());
  {
    TSeen seen;
    TScopedSwap<TProgressFactory> progress(
        SetProgressFactory, TProgressFactory([&seen] { return std::make_unique<TCancellingProgress>(seen); }));
    ui.Messages.clear();
    ui.AnswerSave(target);
    Main->SaveModifiedData();
    // Looks that answer show no window, unless a busy machine keeps them
    // past a moment: the last window is the look that waited.
    ASSERT_FALSE(seen.Captions.empty());
    EXPECT_EQ(seen.Captions.back(), "Checking " + target);
    EXPECT_TRUE(seen.Cancellable);
    EXPECT_GE(seen.Polls, 5);
    EXPECT_TRUE(ui.MessageTexts().empty());
  }
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
  EXPECT_EQ(Main->DataGrid->Cells(1, 1), "edited");
  EXPECT_TRUE(Main->DataIsModified());

  // Still usable: a save to a file that answers goes through, with the
  // usual question before the file is replaced.
  ui.Messages.clear();
  ui.AnswerSave(File("river.csv"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"river.csv already exists.\rDo you want to replace it?"});
  EXPECT_FALSE(Main->DataIsModified());
  std::ifstream saved(File("river.csv"));
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("edited"), std::string::npos);
}

// Saving the data with the data file on a share that no longer answers
// froze the window before "Save to file" appeared: the dialog looks at its
// folder on the window's thread. That folder is looked at away from the
// window first; Cancel shows no dialog and leaves the data unsaved and
// still marked modified.
TEST_F(UnansweringShare, TheSaveDialogsFolderIsLookedAtAwayFromTheWindow) {
  Open("share/river.csv");
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "edited");
  TScopedSwap<THook> share(SetFileAccessHook, DeadShare());
  TSeen seen;
  TScopedSwap<TProgressFactory> progress(SetProgressFactory,
                                         TProgressFactory([&seen] { return std::make_unique<TCancellingProgress>(seen); }));
  ui.Log.clear();
  ui.Messages.clear();
  Main->Save1->trigger();
  EXPECT_TRUE(ui.MessageTexts().empty());
  EXPECT_NE(std::find(seen.Captions.begin(), seen.Captions.end(), "Checking " + File("share/")), seen.Captions.end());
  EXPECT_TRUE(seen.Cancellable);
  // No dialog was shown.
  for (const std::string& asked : ui.Log) EXPECT_EQ(asked.rfind("Save", 0), std::string::npos) << asked;
  EXPECT_EQ(Main->DataFileName, File("share/river.csv"));
  EXPECT_TRUE(Main->DataIsModified());

  // The next save does not wait on that folder again: its dialog opens in
  // the home folder, and the data can be saved elsewhere.
  ui.Messages.clear();
  ui.AnswerSave(File("river.csv"));
  ui.AnswerMessage(mrYes);  // replace it
  Main->Save1->trigger();
  ASSERT_FALSE(ui.FileRequests.empty());
  EXPECT_EQ(ui.FileRequests.back().FileName, "river.csv");
  const char* home = std::getenv("HOME");
  EXPECT_EQ(fs::path(ui.FileRequests.back().InitialDir), fs::path(std::string(home ? home : "/") + "/"));
  EXPECT_FALSE(Main->DataIsModified());
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
}

// File > Open with the data folder on a share that no longer answers froze
// the window before "Import data" appeared (the dialog looks at its folder
// on the window's thread), and so did the model library's open dialog.
// Their folder is looked at away from the window first: Cancel shows no
// dialog and leaves the data set as it was; the next open dialog opens in
// the home folder and loads from elsewhere.
TEST_F(UnansweringShare, OpenDialogsLookAtTheirFolderAwayFromTheWindow) {
  const char* home = std::getenv("HOME");
  const fs::path homeFolder = std::string(home ? home : "/") + "/";
  // A folder given up stays so for the run: each command has its own.
  const struct {
    const char* Command;
    const char* Folder;
    std::function<void()> Run;
  } commands[] = {{"File > Open", "share/a", [] { Main->OpenItem->trigger(); }},
                  {"Merge models", "share/b", [] { Main->Mergemodels1Click(); }}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.Command);
    fs::create_directories(File(c.Folder));
    fs::copy_file(File("river.csv"), File(std::string(c.Folder) + "/river.csv"));
    if (Main->DataIsModified()) ui.AnswerMessage(mrNo);  // the last case's edit
    Open(std::string(c.Folder) + "/river.csv");
    Main->DataGrid->FocusCell(1, 1);
    Main->DataGrid->SetEditText(1, 1, "edited");
    {
      TScopedSwap<THook> share(SetFileAccessHook, DeadShare());
      TSeen seen;
      TScopedSwap<TProgressFactory> progress(
          SetProgressFactory, TProgressFactory([&seen] { return std::make_unique<TCancellingProgress>(seen); }));
      ui.Log.clear();
      ui.FileRequests.clear();
      c.Run();
      ASSERT_FALSE(seen.Captions.empty());
      EXPECT_EQ(seen.Captions.back().rfind("Checking " + File(c.Folder), 0), 0u) << seen.Captions.back();
      EXPECT_TRUE(seen.Cancellable);
      EXPECT_GE(seen.Polls, 5);
      // No dialog, no question: the data set and its edits stay.
      EXPECT_TRUE(ui.FileRequests.empty());
      EXPECT_TRUE(ui.Log.empty()) << ui.Log.front();
      EXPECT_EQ(Main->DataFileName, File(std::string(c.Folder) + "/river.csv"));
      EXPECT_EQ(Main->DataGrid->Cells(1, 1), "edited");
    }
    // The share still does not answer; the next dialog opens at home.
    TScopedSwap<THook> share(SetFileAccessHook, DeadShare());
    ui.FileRequests.clear();
    ui.AnswerOpen("");
    c.Run();
    ASSERT_EQ(ui.FileRequests.size(), 1u);
    EXPECT_EQ(fs::path(ui.FileRequests.back().InitialDir), homeFolder);
  }
}

namespace {
// A share whose folder answers but whose files stop answering once the
// save has begun (at its first "Saving data" window): the save's own
// writing then waits on it. Each window opened after that is recorded,
// and Cancel is pressed at its fifth poll.
struct TDyingShare {
  std::shared_ptr<std::atomic<bool>> Dead = std::make_shared<std::atomic<bool>>(false);
  struct TWindow {
    std::string Caption, Description;
    bool Cancellable = false;
  };
  std::vector<TWindow> AfterDeath;
};
class TDyingShareProgress : public TProgressWindow {
public:
  explicit TDyingShareProgress(TDyingShare& share) : Share(share) {}
  void SetCaption(const std::string& caption) override {
    if (Share.Dead->load()) {
      At = static_cast<int>(Share.AfterDeath.size());
      Share.AfterDeath.push_back({caption, "", false});
    } else if (caption == "Saving data") {
      Share.Dead->store(true);
    }
  }
  void SetDescription(const std::string& text) override {
    if (At >= 0) Share.AfterDeath[At].Description = text;
  }
  void SetRange(int, int) override {}
  void SetPosition(int) override {}
  void Show() override {}
  void SetCancellable(bool cancellable) override {
    if (At >= 0) Share.AfterDeath[At].Cancellable = cancellable;
  }
  void Poll() override {
    if (At >= 0 && ++Polls == 5) RequestJobCancel();
  }

private:
  TDyingShare& Share;
  int At = -1;
  int Polls = 0;
};
}  // namespace

// A save to a share whose folder answered but whose file creation did not
// froze the program ("Writing new.csv..." without Cancel). The save's
// writing runs away from the window, text and workbooks alike; Cancel
// leaves the file as it was and the data unsaved, still marked modified,
// without a word.
TEST_F(UnansweringShare, TheSavesWritingCanBeCancelled) {
  Open("river.csv");
  fs::copy_file(File("river.csv"), File("share/kept.csv"));
  // A workbook of this program's, saved into as a workbook.
  Main->DataGrid->SetCells(1, 1, "to the workbook");
  ui.AnswerSave(File("share/book.xlsx"));
  Main->SaveModifiedData();
  ASSERT_TRUE(fs::exists(File("share/book.xlsx")));
  const std::string book = ReadFileBytes(File("share/book.xlsx"));
  const struct {
    const char* Name;
    bool There;
  } cases[] = {{"share/new.csv", false}, {"share/kept.csv", true}, {"share/new.xlsx", false},
               {"share/new.xls", false}, {"share/book.xlsx", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Main->DataGrid->SetCells(1, 1, std::string("edited for ") + c.Name);
    ASSERT_TRUE(Main->DataIsModified());
    const std::string before = c.There ? ReadFileBytes(File(c.Name)) : std::string();
    const std::string dataFile = Main->DataFileName;
    TDyingShare share;
    const std::string shareFolder = File("share");
    TScopedSwap<THook> hook(SetFileAccessHook, THook([shareFolder, dead = share.Dead, released = Released](
                                                         const std::string& path) {
                              if (dead->load() && path.rfind(shareFolder, 0) == 0) released.wait();
                            }));
    TScopedSwap<TProgressFactory> progress(
        SetProgressFactory, TProgressFactory([&share] { return std::make_unique<TDyingShareProgress>(share); }));
    ui.Messages.clear();
    ui.AnswerSave(File(c.Name));
    if (c.There) ui.AnswerMessage(mrYes);  // replace it
    Main->SaveModifiedData();
    ASSERT_FALSE(share.AfterDeath.empty());
    const TDyingShare::TWindow& last = share.AfterDeath.back();
    EXPECT_EQ(last.Caption, "Saving data");
    EXPECT_EQ(last.Description, "Writing " + FileNamePart(c.Name) + "...");
    EXPECT_TRUE(last.Cancellable);
    EXPECT_EQ(ui.MessageTexts().size(), c.There ? 1u : 0u);
    EXPECT_EQ(c.There ? ReadFileBytes(File(c.Name)) : std::string(), before);
    EXPECT_EQ(fs::exists(File(c.Name)), c.There);
    EXPECT_TRUE(Main->DataIsModified());
    EXPECT_EQ(Main->DataFileName, dataFile);
  }
}

// A stored data or save folder on a share that did not answer at the start
// was replaced in the settings by the current folder, so the user's choice
// was lost once the share was back. This run uses the current folder; the
// settings keep the stored one, unless the user goes elsewhere. A folder
// that is not there (it answered so) is replaced, as before; one that
// answers with another error (here a link to itself) counts as unanswered.
TEST_F(UnansweringShare, StoredFoldersThatDoNotAnswerStayStored) {
  fs::create_directory_symlink(Folder / "loop", Folder / "loop");
  const std::string key = "\\Software\\Quillorane\\Paths";
  const std::string current = fs::current_path().string() + "/";
  const struct {
    const char* Stored;
    bool Kept;
  } cases[] = {{"share/", true}, {"loop/", true}, {"gone/", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    forms.FreeAll();
    settings.Store.WriteString(key, "Data path", File(c.Stored));
    settings.Store.WriteString(key, "Save path", File(c.Stored));
    {
      TScopedSwap<THook> share(SetFileAccessHook, DeadShare());
      const auto start = std::chrono::steady_clock::now();
      CreateStartupForms(forms);
      // Both folders are looked at together, for two seconds at most.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    }
    EXPECT_EQ(DataPath, current);
    EXPECT_EQ(SavePath, current);
    forms.FreeAll();
    const std::string stored = c.Kept ? File(c.Stored) : current;
    EXPECT_EQ(settings.Store.ReadString(key, "Data path"), stored);
    EXPECT_EQ(settings.Store.ReadString(key, "Save path"), stored);
    CreateStartupForms(forms);
  }
  // The user's own choice in the run wins over a stored folder kept so.
  forms.FreeAll();
  settings.Store.WriteString(key, "Data path", File("share/"));
  {
    TScopedSwap<THook> share(SetFileAccessHook, DeadShare());
    CreateStartupForms(forms);
  }
  Open("river.csv");
  forms.FreeAll();
  EXPECT_EQ(settings.Store.ReadString(key, "Data path"), Folder.string() + "/");
  CreateStartupForms(forms);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
