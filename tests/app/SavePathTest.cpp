// The save path of the data set: the file named is the one written, saves
// run as jobs with their limits checked first, and a file changed on disk
// since it was read is replaced only when the user says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <cmath>
#include <functional>

#include "CellPropGrid.h"
#include "FileNames.h"
#include "MemorySettingsStore.h"
#include "ModalUI.h"
#include "MyExcel.h"
#include "ProgressHook.h"
#include "QtModalUI.h"
#include "QuilloraneMain.h"
#include "StartUp.h"
#include "Streams.h"
#include "TempPath.h"
#include "TestModalUI.h"
#include "Workbook.h"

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
      if (auto* edit = modal->findChild<QLineEdit*>("fileNameEdit"); edit && qobject_cast<QDialog*>(modal)) {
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
  // river.csv opened with one value edited, for a save to write.
  void OpenEditedRiver() {
    WriteFileBytes(File("river.csv"), "Site,Conc\r\nA,1.5\r\nB,2.5\r\n");
    Open("river.csv");
    Main->DataGrid->SetCells(2, 1, "1.75");
  }

  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
  fs::path Folder;
};

// Jobs show the windows factory makes until the end of the scope.
struct TProgressWindowsInstalled {
  explicit TProgressWindowsInstalled(TProgressFactory factory) { SetProgressFactory(std::move(factory)); }
  ~TProgressWindowsInstalled() { SetProgressFactory(nullptr); }
  TProgressWindowsInstalled(const TProgressWindowsInstalled&) = delete;
  TProgressWindowsInstalled& operator=(const TProgressWindowsInstalled&) = delete;
};

// The progress windows of the jobs run, as the program would show them;
// the user presses Cancel at the first chance when StopAtOnce is set.
struct TJobsSeen {
  struct TWindow {
    std::string Caption;
    std::vector<std::string> Descriptions;
    bool Cancellable = false;
    std::string ShownWith;  // the description when the window was shown
  };
  std::vector<TWindow> Windows;
  bool StopAtOnce = false;
  // The windows of the save itself. A look at the file named (the checks
  // before a save, run away from the window) shows a window of its own
  // only when it takes longer than a moment, as it may on a busy machine.
  std::vector<TWindow> Saves() const {
    std::vector<TWindow> saves;
    for (const TWindow& w : Windows)
      if (!IsLook(w)) saves.push_back(w);
    return saves;
  }
  static bool IsLook(const TWindow& w) {
    return w.Caption.rfind("Checking ", 0) == 0 ||
           (!w.Descriptions.empty() && w.Descriptions.front().rfind("Looking at ", 0) == 0);
  }
};

class TRecordedProgress : public TProgressWindow {
public:
  TRecordedProgress(TJobsSeen& seen) : Seen(seen), At(seen.Windows.size()) { seen.Windows.emplace_back(); }
  void SetCaption(const std::string& caption) override { Seen.Windows[At].Caption = caption; }
  void SetDescription(const std::string& text) override { Seen.Windows[At].Descriptions.push_back(text); }
  void SetRange(int, int) override {}
  void SetPosition(int) override {}
  void Show() override {
    const auto& said = Seen.Windows[At].Descriptions;
    Seen.Windows[At].ShownWith = said.empty() ? "(the form's own)" : said.back();
  }
  void SetCancellable(bool cancellable) override { Seen.Windows[At].Cancellable = cancellable; }
  void Poll() override {
    if (Seen.StopAtOnce && !TJobsSeen::IsLook(Seen.Windows[At])) RequestJobCancel();
  }

private:
  TJobsSeen& Seen;
  size_t At;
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
  // A new name typed without an extension, with quotes or without: it
  // gets the filter's first kind, or that of the file whose data are saved
  // when the filter lists it (a plain name for data read from a .csv was
  // given .txt), and nothing is asked about B.txt.
  const struct {
    const char* Typed;
    const char* ReadFile;
    const char* Saved;
  } bare[] = {{"new \"B\" 2025", "", "new \"B\" 2025.csv"},
              {"plainname", "river.csv", "plainname.csv"},
              {"plaintab", "river.txt", "plaintab.txt"}};
  for (const auto& b : bare) {
    SCOPED_TRACE(b.Typed);
    TFileDialogRequest save;
    save.Filter = filter;
    save.DefaultExt = "txt";
    save.InitialDir = Folder.string();
    save.OverwritePrompt = true;
    if (*b.ReadFile) save.ReadFile = File(b.ReadFile);
    TDialogUser user;
    user.Typed = b.Typed;
    bool chosen = false;
    user.Play([&] { chosen = AskSaveFileName(save); });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(save.FileName, File(b.Saved));
    EXPECT_TRUE(user.Messages.empty());
  }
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

TEST_F(DataSave, SavesRunAsJobsThatAnXlsxSaveMayStop) {
  // A save of a million rows into a new .xlsx wrote for 41 s with no
  // window and no Cancel (the freeze watchdog saw a hang).
  TJobsSeen seen;
  const TProgressWindowsInstalled windows([&seen] { return std::make_unique<TRecordedProgress>(seen); });
  OpenEditedRiver();

  // Stopped by the user: nothing is written, nothing is said, the edit is
  // still unsaved.
  seen.Windows.clear();
  seen.StopAtOnce = true;
  ui.Messages.clear();
  ui.AnswerSave(File("river.xlsx"));
  Main->SaveModifiedData();
  ASSERT_EQ(seen.Saves().size(), 1u);
  EXPECT_EQ(seen.Saves()[0].Caption, "Saving data");
  EXPECT_TRUE(seen.Saves()[0].Cancellable);
  EXPECT_EQ(seen.Saves()[0].Descriptions.front(), "Writing river.xlsx...");
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_FALSE(fs::exists(File("river.xlsx")));
  EXPECT_TRUE(Main->DataIsModified());
  EXPECT_EQ(Main->DataFileName, File("river.csv"));

  // Let run, it packs the workbook and writes it.
  seen.Windows.clear();
  seen.StopAtOnce = false;
  ui.AnswerSave(File("river.xlsx"));
  Main->SaveModifiedData();
  ASSERT_FALSE(seen.Saves().empty());
  EXPECT_EQ(seen.Saves()[0].Descriptions.back(), "Packing the workbook...");
  EXPECT_FALSE(Main->DataIsModified());
  TWorkbook book;
  TSheetValues cells;
  ASSERT_TRUE(book.Open(File("river.xlsx")) && book.ReadSheet(0, cells)) << book.Error;
  ASSERT_EQ(cells.Cells.size(), 6u);
  EXPECT_EQ(cells.Cells[3].Number, 1.75);

  // Text files and .xls files are saved as jobs too. Every window of a
  // save says what it does from the moment it shows (they opened with the
  // form's "Reading data....").
  for (const char* name : {"again.csv", "again.xls", "again.xlsx", "river.xlsx"}) {
    seen.Windows.clear();
    Main->DataGrid->SetCells(2, 2, name);
    ui.AnswerSave(File(name));
    if (fs::exists(File(name))) ui.AnswerMessage(mrYes);
    Main->SaveModifiedData();
    ASSERT_FALSE(seen.Saves().empty()) << name;
    EXPECT_EQ(seen.Saves()[0].Caption, "Saving data");
    for (const TJobsSeen::TWindow& w : seen.Saves())
      EXPECT_EQ(w.ShownWith.rfind("Writing ", 0), 0u) << name << ": " << w.ShownWith;
    EXPECT_TRUE(fs::exists(File(name)));
    EXPECT_FALSE(Main->DataIsModified());
  }
}

namespace {
// A Cancel clicked at the end of a save's window: it reaches the job at the
// window's next poll, and is lost when the window closes first. Clicked as
// the packing of a new .xlsx starts, or once the file was written (the
// windows of the save only).
struct TLateClick {
  bool AsPackingStarts = false;
  std::string Written;
};
class TLateClickProgress : public TProgressWindow {
public:
  explicit TLateClickProgress(const TLateClick& click) : Click(click) {}
  void SetCaption(const std::string&) override {}
  void SetDescription(const std::string& text) override {
    if (First.empty()) First = text;
    if (Click.AsPackingStarts && text == "Packing the workbook...") Clicked = true;
  }
  void SetRange(int, int) override {}
  void SetPosition(int) override {}
  void Show() override {}
  void Poll() override {
    if (First.rfind("Writing ", 0) != 0) return;
    if (!Click.Written.empty() && fs::exists(Click.Written)) Clicked = true;
    if (Clicked) RequestJobCancel();
  }

private:
  const TLateClick& Click;
  std::string First;
  bool Clicked = false;
};
}  // namespace

TEST_F(DataSave, ACancelAtTheEndOfANewXlsxStopsItOrIsToldItCameTooLate) {
  // Cancel pressed as a new .xlsx went from packing to writing closed the
  // window a moment later, the file saved and nothing said: the click was
  // lost with the packing's window. It stops the save; a Cancel that
  // comes once the file is written is told that the save had finished.
  TLateClick click;
  const TProgressWindowsInstalled windows([&click] { return std::make_unique<TLateClickProgress>(click); });
  OpenEditedRiver();

  click.AsPackingStarts = true;
  ui.Messages.clear();
  ui.AnswerSave(File("river.xlsx"));
  Main->SaveModifiedData();
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_FALSE(fs::exists(File("river.xlsx")));
  EXPECT_TRUE(Main->DataIsModified());
  EXPECT_EQ(Main->DataFileName, File("river.csv"));

  click.AsPackingStarts = false;
  click.Written = File("river.xlsx");
  ui.AnswerSave(File("river.xlsx"));
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"The save had finished when Cancel was pressed: " +
                                                        File("river.xlsx") + " holds the data."});
  EXPECT_TRUE(fs::exists(File("river.xlsx")));
  EXPECT_FALSE(Main->DataIsModified());
  EXPECT_EQ(Main->DataFileName, File("river.xlsx"));
}

// The form of a saved text file follows the kind of the name the user
// chose: a bare name takes the kind of the file read, and blanks typed
// after ".csv" (kept when the user says so) do not make it another kind
// (it was written TAB separated, and R read one column).
TEST_F(DataSave, TheFormOfATextSaveFollowsTheNamesKind) {
  WriteFileBytes(File("river.csv"), "Site,Conc\r\nA,1.5\r\nB,2.5\r\n");
  WriteFileBytes(File("tabbed.txt"), "Site\tConc\r\nA\t1.5\r\nB\t2.5\r\n");
  const struct {
    const char* Read;
    const char* Typed;
    std::vector<int> Answers;
    const char* Saved;
    const char* Text;
  } cases[] = {
      {"river.csv", "plainname", {}, "plainname.csv", "Site,Conc\r\nA,1.75\r\nB,2.5\r\n"},
      {"tabbed.txt", "plaintab", {}, "plaintab.txt", "Site\tConc\r\nA\t1.75\r\nB\t2.5\r\n"},
      {"river.csv", "spaced.csv ", {mrYes}, "spaced.csv ", "Site,Conc\r\nA,1.75\r\nB,2.5\r\n"},
      // Now there: replaced as any file that is there, without the question.
      {"tabbed.txt", "spaced.csv ", {mrYes}, "spaced.csv ", "Site,Conc\r\nA,1.75\r\nB,2.5\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Read) + " saved as " + c.Typed);
    Open(c.Read);
    Main->DataGrid->SetCells(2, 1, "1.75");
    ui.Messages.clear();
    ui.AnswerSave(File(c.Typed));
    for (int answer : c.Answers) ui.AnswerMessage(answer);
    Main->SaveModifiedData();
    EXPECT_EQ(ui.Messages.size(), c.Answers.size());
    EXPECT_EQ(Main->DataFileName, File(c.Saved));
    EXPECT_EQ(ReadFileBytes(File(c.Saved)), c.Text);
    EXPECT_FALSE(Main->DataIsModified());
  }
  // Opened again by that name, it is read as the .csv it is.
  Open("spaced.csv ");
  EXPECT_EQ(Main->DataFileName, File("spaced.csv "));
  EXPECT_EQ(Main->DataGrid->Cells(2, 1), "1.75");
}

TEST_F(DataSave, AWorksheetsLimitsAreCheckedBeforeAnythingIsWritten) {
  // A workbook over 1,048,576 rows was refused only after 38 s and 3.7 GB,
  // by a message that did not name the limit. Rows, columns and a text
  // too long for a cell are refused at once, with the limit named.
  TJobsSeen seen;
  SetProgressFactory([&seen] { return std::make_unique<TRecordedProgress>(seen); });
  struct TRemoveFactory {
    ~TRemoveFactory() { SetProgressFactory(nullptr); }
  } removeFactory;
  struct TCase {
    int Rows, Cols;  // the grid's: its rows are the sheet's, its first column is left out
    std::string LongText;
    std::string Why;
  };
  const std::vector<TCase> cases = {
      {1048577, 3, "", "A worksheet holds at most 1,048,576 rows and 16,384 columns; the data have 1,048,577 rows "
                       "(the header row included) and 2 columns. A text file (.csv or .txt) keeps them all."},
      {2, 16386, "", "A worksheet holds at most 1,048,576 rows and 16,384 columns; the data have 2 rows "
                     "(the header row included) and 16,385 columns. A text file (.csv or .txt) keeps them all."},
      {3, 3, std::string(32768, 'x'), "Cell B2 holds a text of 32,768 characters; a worksheet cell holds at "
                                      "most 32,767. A text file (.csv or .txt) keeps it whole."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    TCellGridModel grid;
    grid.SetColCount(c.Cols);
    grid.SetRowCount(c.Rows);
    grid.SetCells(1, 0, "a");
    grid.SetCells(1, 1, "1");
    grid.SetCells(2, 1, c.LongText.empty() ? "2" : c.LongText);
    grid.SetCells(1, c.Rows - 1, "3");
    seen.Windows.clear();
    ui.Messages.clear();
    EXPECT_FALSE(TMyExcel().WriteBiffFile(grid, 0, 1, File("big.xlsx")));
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot write " + File("big.xlsx") + "\r" + c.Why});
    EXPECT_TRUE(seen.Saves().empty());
    EXPECT_FALSE(fs::exists(File("big.xlsx")));
  }
  // The limit counts characters, not bytes: its own length in two-byte
  // characters passes.
  TCellGridModel grid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  std::string twoByteChars;
  for (size_t i = 0; i < kMaxCellChars; ++i) twoByteChars += "\xc3\xa9";
  grid.SetCells(1, 0, "a");
  grid.SetCells(1, 1, twoByteChars);
  EXPECT_EQ(WorksheetLimitRefusal(grid, 0, 1), "");
}

namespace {
// Rows made on demand: column A numbers whose 16 significant digits are
// not exact, among others that are, and texts that need escaping.
class TNumberRows : public TSheetRowSource {
public:
  static constexpr int kRows = 40000;
  static double Value(int r, int c) {
    switch ((r + c) % 6) {
      case 0: return 0.1 * r + 0.2;             // often 17 digits
      case 1: return r / 3.0;                   // 17 digits
      case 2: return std::ldexp(1.0, -(r % 900));  // powers of two
      case 3: return r + 0.25;                  // short
      case 4: return std::nextafter(1.0 * r, 1e9);
      default: return -1e-300 * r;
    }
  }
  int RowCount() const override { return kRows; }
  int ColCount() const override { return 4; }
  void Row(int r, TSheetRow& row) override {
    for (int c = 0; c < 3; ++c) {
      TSheetValue& v = row.emplace_back();
      v.Kind = TSheetValue::TKind::Number;
      v.Number = Value(r, c);
    }
    TSheetValue& text = row.emplace_back();
    text.Text = " <a & \"b\"> " + std::to_string(r) + " ";
  }
};
}  // namespace

TEST(NewWorkbook, StreamedRowsKeepEveryDigitAndEveryText) {
  // The writer prints 16 significant digits; the cells whose double they
  // do not give back are patched in the streamed worksheet, cells cut
  // across the pieces it streams in included.
  TNumberRows rows;
  std::string package, error;
  ASSERT_TRUE(NewXlsxPackage(rows, package, error)) << error;
  const fs::path file = TempTestPath("streamed.xlsx");
  WriteFileBytes(file.string(), package);
  TWorkbook book;
  TSheetValues cells;
  ASSERT_TRUE(book.Open(file.string()) && book.ReadSheet(0, cells)) << book.Error;
  fs::remove(file);
  ASSERT_EQ(cells.Cells.size(), 4u * TNumberRows::kRows);
  int wrong = 0;
  for (const TSheetValue& v : cells.Cells) {
    const int r = v.Row - 1;
    if (v.Col <= 3) {
      wrong += v.Kind != TSheetValue::TKind::Number || v.Number != TNumberRows::Value(r, v.Col - 1);
    } else {
      wrong += v.Text != " <a & \"b\"> " + std::to_string(r) + " ";
    }
  }
  EXPECT_EQ(wrong, 0);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
