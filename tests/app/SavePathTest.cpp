// The save path of the data set: the file named is the one written, saves
// run as jobs with their limits checked first, and a file changed on disk
// since it was read is replaced only when the user says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "CellPropGrid.h"
#include "FileNames.h"
#include "MemorySettingsStore.h"
#include "ModalUI.h"
#include "QtModalUI.h"
#include "QuilloraneMain.h"
#include "StartUp.h"
#include "Streams.h"
#include "TempPath.h"
#include "TestModalUI.h"

namespace fs = std::filesystem;

namespace {
// Plays the user at the real dialogs while `run` shows them: a file dialog
// is answered with Return in its name box (after typing Typed there, when
// given; else the name it proposes), a message box with Yes. Records the
// names shown and the messages, in order.
struct TDialogUser {
  QString Typed;
  std::vector<std::string> NamesShown;
  std::vector<std::string> Messages;

  void Play(const std::function<void()>& run) {
    QTimer timer;
    timer.setInterval(10);
    QWidget* answered = nullptr;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == answered) return;
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) return;
        answered = modal;
        NamesShown.push_back(edit->text().toStdString());
        if (!Typed.isEmpty()) {
          edit->setFocus();
          edit->selectAll();
          QTest::keyClicks(edit, Typed);
        }
        QTest::keyClick(edit, Qt::Key_Return);
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        answered = modal;
        Messages.push_back(box->text().toStdString());
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
        else box->button(QMessageBox::Ok)->click();
      }
      // A dialog shown again gets its answer again.
      QTimer::singleShot(0, [&] { answered = nullptr; });
    });
    timer.start();
    run();
  }
};

class QtFileDialog : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = TempTestPath("savepath");
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    previous = SetModalUI(&ui);
  }
  void TearDown() override {
    SetModalUI(previous);
    fs::remove_all(Folder);
  }
  std::string File(const std::string& name) const { return (Folder / name).string(); }

  TQtModalUI ui;
  IModalUI* previous = nullptr;
  fs::path Folder;
};

// The main window with the scripted dialogs, on files of a folder of its own.
class DataSave : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    Folder = TempTestPath("datasave");
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    CreateStartupForms(forms);
  }
  void TearDown() override {
    forms.FreeAll();
    fs::remove_all(Folder);
  }
  std::string File(const std::string& name) const { return (Folder / name).string(); }
  void Open(const std::string& name) {
    ui.AnswerOpen(File(name));
    Main->OpenItem->trigger();
  }

  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
  fs::path Folder;
};

std::string ChangedOnDisk(const std::string& name) {
  return name + " has changed on disk since it was read: another program (or another copy of this one) saved it."
                "\rReplace it with the data here? What was saved to it since would be lost."
                "\rNo keeps it as it is, and the data can be saved under another name.";
}
}  // namespace

TEST_F(QtFileDialog, TheFileNamedIsTheFileChosenWhateverItsName) {
  // A name holding double quotes was read as a list of quoted names:
  // `station "B" 2024.csv` chose B.txt beside it (replaced after "B.txt
  // already exists") and left the named file as it was. Blanks at either
  // end and a line break belong to a name too.
  const std::vector<std::string> names = {"station \"B\" 2024.csv", "\"B\".csv", "a\"b.txt", " lead and trail .csv",
                                          "two\nlines.csv", "plain name.csv"};
  WriteFileBytes(File("B.txt"), "untouched\n");
  WriteFileBytes(File("B"), "untouched\n");
  const std::string filter = "Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Saved over, as the data file is at "Save modified data?".
    WriteFileBytes(File(name), "old\n");
    TFileDialogRequest save;
    save.Filter = filter;
    save.DefaultExt = "txt";
    save.InitialDir = Folder.string();
    save.FileName = File(name);
    save.OverwritePrompt = true;
    TDialogUser user;
    bool chosen = false;
    user.Play([&] { chosen = AskSaveFileName(save); });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(save.FileName, File(name));
    EXPECT_EQ(user.Messages, std::vector<std::string>{FileNamePart(File(name)) + " already exists.\nDo you want to replace it?"});
    // The same file through the Open dialog.
    TFileDialogRequest open;
    open.Filter = filter;
    open.InitialDir = Folder.string();
    open.FileName = File(name);
    TDialogUser opener;
    opener.Play([&] { chosen = ui.OpenDialog(open); });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(open.FileName, File(name));
  }
  EXPECT_EQ(ReadFileBytes(File("B.txt")), "untouched\n");
  // A new name typed with quotes, without an extension: it gets the
  // dialog's, and nothing is asked about B.txt.
  TFileDialogRequest save;
  save.Filter = filter;
  save.DefaultExt = "txt";
  save.InitialDir = Folder.string();
  save.OverwritePrompt = true;
  TDialogUser user;
  user.Typed = "new \"B\" 2025";
  bool chosen = false;
  user.Play([&] { chosen = AskSaveFileName(save); });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(save.FileName, File("new \"B\" 2025.txt"));
  EXPECT_TRUE(user.Messages.empty());
}

TEST_F(DataSave, ASaveOverAFileChangedOnDiskSinceItWasReadSaysSoAndLetsTheUserChoose) {
  // Another program (or a second copy) saved the file after it was read:
  // the only question was the usual "already exists", and Yes dropped
  // its changes without a word.
  WriteFileBytes(File("river.csv"), "Site,Conc\r\nA,1.5\r\nB,2.5\r\n");
  Open("river.csv");
  Main->DataGrid->SetCells(2, 1, "1.75");
  const std::string theirs = "Site,Conc\r\nA,1.5\r\nB,2.5\r\nC,3.5\r\n";
  WriteFileBytes(File("river.csv"), theirs);

  // No keeps their file; the dialog comes again for another name.
  ui.AnswerSave(File("river.csv"));
  ui.AnswerMessage(mrNo);
  ui.AnswerSave(File("mine.csv"));
  Main->SaveModifiedData();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, ChangedOnDisk("river.csv"));
  EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtWarning);
  EXPECT_EQ(ui.Messages[0].DefaultButton, mbNo);
  EXPECT_EQ(ReadFileBytes(File("river.csv")), theirs);
  EXPECT_EQ(ReadFileBytes(File("mine.csv")), "Site,Conc\r\nA,1.75\r\nB,2.5\r\n");
  EXPECT_EQ(Main->DataFileName, File("mine.csv"));

  // The data's own save is no change by another: the usual question.
  Main->DataGrid->SetCells(2, 2, "2.75");
  ui.Messages.clear();
  ui.AnswerSave(File("mine.csv"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"mine.csv already exists.\rDo you want to replace it?"});

  // Yes replaces a changed file, as asked. The dialog, which reports and
  // graphs share, forgets the data file afterwards.
  WriteFileBytes(File("mine.csv"), theirs);
  Main->DataGrid->SetCells(2, 1, "1.25");
  ui.Messages.clear();
  ui.AnswerSave(File("mine.csv"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{ChangedOnDisk("mine.csv")});
  EXPECT_EQ(ReadFileBytes(File("mine.csv")), "Site,Conc\r\nA,1.25\r\nB,2.75\r\n");
  EXPECT_FALSE(Main->DataIsModified());
  EXPECT_TRUE(Main->SaveDialog.ReadFile.empty());
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
