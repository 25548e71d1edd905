#include "QtModalUI.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QColorDialog>
#include <QCompleter>
#include <QAbstractItemView>
#include <QPointer>
#include <QFontDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CheckedInput.h"
#include "QtCanvas.h"
#include "QtPrinter.h"
#include "ScrollingMessageBox.h"
#include "Streams.h"

namespace {
QWidget* ActiveParent() { return QApplication::activeWindow(); }

// A question without Cancel or No is answered only by its buttons: Escape
// and the window's close box do nothing there.
class TAnswerOnlyByButtons : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
    return QObject::eventFilter(watched, event);
  }
};

// The width a window needs for its whole caption in a bold title font beside
// the title bar's buttons. Dialogs size themselves to their contents alone,
// and a short text left the window manager too narrow a title bar: the
// caption of "2 missing values" showed as "Infor...tion".
int CaptionRoom(const QWidget& window) {
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  const int titleBarButtons = 4 * window.style()->pixelMetric(QStyle::PM_TitleBarButtonSize);
  return QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) + titleBarButtons + 48;
}

// A message box fixes its own size, so a spacer across its grid keeps it wide.
void WidenForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  grid->addItem(new QSpacerItem(CaptionRoom(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                0, 1, grid->columnCount());
}

QString Lines(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}
}  // namespace

QString QtFileFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    out << parts[i].trimmed() + " (" + patterns + ")";
  }
  return out.join(";;");
}

QStringList QtFileFilterNames(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList names;
  for (int i = 0; i + 1 < parts.size(); i += 2) names << parts[i].trimmed();
  return names;
}

namespace {
// The caption of a message box of that kind.
std::string KindCaption(TMsgDlgType kind) {
  const char* caption = nullptr;
  switch (kind) {
    case TMsgDlgType::mtWarning: caption = "Warning"; break;
    case TMsgDlgType::mtError: caption = "Error"; break;
    case TMsgDlgType::mtInformation: caption = "Information"; break;
    case TMsgDlgType::mtConfirmation: caption = "Confirm"; break;
    case TMsgDlgType::mtCustom: break;
  }
  return caption ? caption : QApplication::applicationName().toStdString();
}
}  // namespace

int TQtModalUI::MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons) {
  return ShowMessageBox(text, KindCaption(kind), kind, buttons, 0);
}

int TQtModalUI::MessageDlgDefault(const std::string& text, TMsgDlgType kind, unsigned buttons,
                                  TMsgDlgBtn defaultButton) {
  return ShowMessageBox(text, KindCaption(kind), kind, buttons, defaultButton);
}

int TQtModalUI::MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind, unsigned buttons) {
  return ShowMessageBox(text, caption, kind, buttons, 0);
}

int TQtModalUI::ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                               unsigned buttons, unsigned defaultButton) {
  // However long the text, the box stays on the screen: a text too high
  // for it scrolls.
  TScrollingMessageBox box(ActiveParent());
  box.setTextFormat(Qt::PlainText);
  box.setText(Lines(text));
  box.setWindowTitle(QString::fromStdString(caption));
  switch (kind) {
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::mtCustom: break;
  }
  struct Map {
    unsigned Button;
    QMessageBox::StandardButton Qt;
    int Result;
  };
  static const Map kMap[] = {
      {mbYes, QMessageBox::Yes, mrYes},         {mbNo, QMessageBox::No, mrNo},
      {mbOK, QMessageBox::Ok, mrOk},            {mbCancel, QMessageBox::Cancel, mrCancel},
      {mbAbort, QMessageBox::Abort, mrAbort},   {mbRetry, QMessageBox::Retry, mrRetry},
      {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
      {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
      {mbHelp, QMessageBox::Help, mrNone},
  };
  QMessageBox::StandardButtons qtButtons;
  for (const auto& m : kMap)
    if (buttons & m.Button) qtButtons |= m.Qt;
  if (!qtButtons) qtButtons = QMessageBox::Ok;
  box.setStandardButtons(qtButtons);
  for (const auto& m : kMap)
    if (m.Button == defaultButton && (buttons & defaultButton)) box.setDefaultButton(m.Qt);
  // Escape (and the close box) answers Cancel where there is one, else No,
  // as users expect of a question. The program's Yes/No questions change
  // nothing on No ("Save modified data?" at a menu leaves the data unsaved,
  // and leaving them asks again, with Cancel; a file is not replaced).
  TAnswerOnlyByButtons answerOnlyByButtons;
  if (buttons & mbCancel) {
    box.setEscapeButton(QMessageBox::Cancel);
  } else if (buttons & mbNo) {
    box.setEscapeButton(QMessageBox::No);
  } else if (box.buttons().size() > 1) {
    box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    box.installEventFilter(&answerOnlyByButtons);
  }
  WidenForCaption(box);
  const int pressed = box.exec();
  for (const auto& m : kMap)
    if (pressed == m.Qt) return m.Result;
  return (buttons & mbCancel) ? mrCancel : mrNone;
}

int TQtModalUI::ShowModal(TModalForm& form) {
  form.BeforeShow();
  const int result = form.ExecModal();
  form.AfterClose(result);
  return result;
}

namespace {
// The dialog's completer of names, made to offer nothing for a name that
// holds a double quote: it reads the text after a quote as the start of
// another name, and Return then put its completion in the middle of the
// name typed (`new "B" 2025` became `B.txt" 2025`). It takes the place of
// the dialog's own on the name box for good and leaves the rest to it
// (the dialog's own was taken off the box at a quote and put back after,
// from within its own handling of the key that typed the quote while its
// list was shown, and the Open dialog crashed now and then).
class TQuoteSafeCompleter : public QCompleter {
public:
  // answers: whether the folder of a typed path answers (TFolderLooks).
  TQuoteSafeCompleter(QCompleter* dialogs, std::function<bool(const QString&)> answers, QObject* parent)
      : QCompleter(dialogs->model(), parent), Dialogs(dialogs), FolderAnswers(std::move(answers)) {
    setCaseSensitivity(dialogs->caseSensitivity());
    setCompletionMode(dialogs->completionMode());
    setFilterMode(dialogs->filterMode());
    setModelSorting(dialogs->modelSorting());
    setCompletionRole(dialogs->completionRole());
    setMaxVisibleItems(dialogs->maxVisibleItems());
    setWrapAround(dialogs->wrapAround());
  }
  QStringList splitPath(const QString& path) const override {
    // A part that no folder holds: nothing is offered (nor looked for).
    if (path.contains('"') || !Dialogs || !FolderAnswers(path)) return {QStringLiteral("\"")};
    return Dialogs->splitPath(path);
  }
  QString pathFromIndex(const QModelIndex& index) const override {
    return Dialogs ? Dialogs->pathFromIndex(index) : QCompleter::pathFromIndex(index);
  }

private:
  QPointer<QCompleter> Dialogs;
  std::function<bool(const QString&)> FolderAnswers;
};

std::mutex TypedPathHookLock;
std::function<void(const std::string&)>& TypedPathHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Whether the paths typed into a file dialog answer, found on threads of
// their own. The dialog's handling of a typed name (its completion, its
// reading of the name, its Open button) looks at each part of the path on
// the window's thread: a path typed key by key into a share that stopped
// answering froze the window once it named the share. Those handlers run
// only for a path that answered a moment ago; for another, once it answers.
class TFolderLooks {
public:
  // Answered within kWait, or lately enough to count still (kFresh).
  bool Answers(const std::string& folder) {
    if (folder.empty()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (const auto at = Answered.find(folder); at != Answered.end() && now - at->second < kFresh) return true;
    // A look already waited for is not waited for again at every key.
    const bool waitedFor = folder == PendingFolder && Pending.valid();
    if (!waitedFor) {
      PendingFolder = folder;
      Pending = Look(folder);
    }
    if (Pending.wait_for(waitedFor ? std::chrono::milliseconds(0) : kWait) != std::future_status::ready) return false;
    Answered[folder] = std::chrono::steady_clock::now();
    Pending = {};
    return true;
  }
  // The folder of the look still waiting once it answered (then it counts
  // as answering); empty otherwise.
  std::string LateAnswer() {
    if (!Pending.valid() || Pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {};
    Answered[PendingFolder] = std::chrono::steady_clock::now();
    Pending = {};
    return PendingFolder;
  }

private:
  static constexpr auto kWait = std::chrono::milliseconds(150);  // short enough not to be felt between keys
  static constexpr auto kFresh = std::chrono::seconds(3);        // a share seldom stops between two keys
  // What the dialog asks of a path: each part on the way from the root,
  // whether it may be read, and the longest name of its folder.
  static std::shared_future<void> Look(const std::string& folder) {
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> answer = done->get_future().share();
    std::thread([done, folder] {
      std::function<void(const std::string&)> hook;
      {
        const std::lock_guard<std::mutex> lock(TypedPathHookLock);
        hook = TypedPathHook();
      }
      if (hook) hook(folder);
      StatFoldersOnTheWay(folder);
      (void)::access(folder.c_str(), R_OK);
      (void)::pathconf(std::filesystem::path(folder).parent_path().c_str(), _PC_NAME_MAX);
      done->set_value();
    }).detach();
    return answer;
  }
  std::map<std::string, std::chrono::steady_clock::time_point> Answered;
  std::string PendingFolder;
  std::shared_future<void> Pending;
};

// The file dialog of one file. Qt's own dialog reads a name that holds a
// double quote as a list of quoted names ("a" "b"): `station "B" 2024.csv`
// chose B, and the save wrote B.txt beside it (the list even highlighted
// it), while the Open button stayed disabled for the file itself. Only one
// file is ever chosen here, so a name with a quote is taken as it stands.
class TOneFileDialog : public QFileDialog {
public:
  using QFileDialog::QFileDialog;

  // Once the mode is set: finds the name box and the accepting button.
  void Prepare() {
    NameEdit = findChild<QLineEdit*>("fileNameEdit");
    if (auto* buttons = findChild<QDialogButtonBox*>("buttonBox"))
      AcceptButton = buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
    // A native dialog has neither, and reads names as they stand.
    if (!NameEdit) return;
    // The dialog's own handlers of the name run only once the typed path's
    // folders answered (TFolderLooks); its model watches no folder, which
    // it would start to on the window's thread.
    for (QFileSystemModel* model : findChildren<QFileSystemModel*>())
      model->setOption(QFileSystemModel::DontWatchForChanges);
    DialogHandlesName =
        QObject::disconnect(NameEdit, SIGNAL(textChanged(QString)), this, SLOT(_q_autoCompleteFileName(QString))) &&
        QObject::disconnect(NameEdit, SIGNAL(textChanged(QString)), this, SLOT(_q_updateOkButton()));
    if (DialogHandlesName) {
      QObject::connect(NameEdit, &QLineEdit::textChanged, this, [this](const QString& text) { NameChanged(text); });
      auto* late = new QTimer(this);
      QObject::connect(late, &QTimer::timeout, this, [this] { FolderAnsweredLate(); });
      late->start(100);
    }
    // What the user typed, before the dialog's handlers see it.
    QObject::connect(NameEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
      Typed = text;
      TypedCursor = NameEdit->cursorPosition();
    });
    // Connected after the dialog's own handlers, so this has the last word.
    QObject::connect(NameEdit, &QLineEdit::textChanged, this, [this] { FollowLiteralName(); });
    if (QCompleter* dialogs = NameEdit->completer())
      NameEdit->setCompleter(new TQuoteSafeCompleter(
          dialogs, [this](const QString& path) { return Looks.Answers(TypedPath(path)); }, this));
    if (AcceptButton) AcceptButton->installEventFilter(this);
  }

  // The file accepted, when the dialog read the name itself (else empty).
  QString Chosen;

  void accept() override {
    // The dialog's reading of a name looks at it on the window's thread:
    // nothing is taken while its folder does not answer.
    if (NameEdit && !Looks.Answers(TypedPath(NameEdit->text()))) {
      QApplication::beep();
      return;
    }
    if (!Literal()) {
      QFileDialog::accept();
      return;
    }
    QString path = LiteralPath();
    QFileInfo info(path);
    if (info.isDir()) {
      setDirectory(path);
      NameEdit->clear();
      return;
    }
    if (acceptMode() == AcceptSave) {
      // As the dialog gives a name typed without an extension the chosen
      // type's.
      if (!defaultSuffix().isEmpty() && !info.fileName().contains('.')) {
        path += '.' + defaultSuffix();
        info.setFile(path);
      }
      if (info.exists() && !testOption(DontConfirmOverwrite) &&
          QMessageBox::warning(this, windowTitle(),
                               info.fileName() + QStringLiteral(" already exists.\nDo you want to replace it?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    } else if (!info.exists()) {
      QMessageBox::warning(this, windowTitle(),
                           info.fileName() + QStringLiteral("\nFile not found.\nCheck the file name and try again."));
      return;
    }
    Chosen = path;
    QDialog::accept();
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The dialog disables its button whenever its reading of the name finds
    // no file; the name as it stands may still be one.
    if (watched == AcceptButton && event->type() == QEvent::EnabledChange && !AcceptButton->isEnabled() &&
        Literal() && LiteralAcceptable())
      AcceptButton->setEnabled(true);
    return QFileDialog::eventFilter(watched, event);
  }

private:
  QLineEdit* NameEdit = nullptr;
  QPushButton* AcceptButton = nullptr;
  TFolderLooks Looks;
  bool DialogHandlesName = false;  // its handlers of the name box run through NameChanged

  // The path a typed name names, as the dialog reads it (each of its parts
  // is looked at, the last too): empty for no name.
  std::string TypedPath(const QString& typed) const {
    QString text = typed;
    if (text.isEmpty()) return {};
    if (text.startsWith('~')) text.replace(0, 1, QDir::homePath());
    return (QDir::isAbsolutePath(text) ? text : directory().absolutePath() + '/' + text).toStdString();
  }

  void RunDialogHandlers(const QString& text) {
    QMetaObject::invokeMethod(this, "_q_autoCompleteFileName", Qt::DirectConnection, Q_ARG(QString, text));
    QMetaObject::invokeMethod(this, "_q_updateOkButton", Qt::DirectConnection);
  }

  void NameChanged(const QString& text) {
    if (Looks.Answers(TypedPath(text))) {
      RunDialogHandlers(text);
      return;
    }
    // Until the folder answers nothing is taken (accept asks again).
    if (AcceptButton) AcceptButton->setEnabled(false);
  }

  void FolderAnsweredLate() {
    const std::string folder = Looks.LateAnswer();
    if (!folder.empty() && TypedPath(NameEdit->text()) == folder) RunDialogHandlers(NameEdit->text());
  }
  QString Typed;                   // the name as the user's last edit left it
  int TypedCursor = 0;
  bool Following = false;

  bool Literal() const { return NameEdit && NameEdit->text().contains('"'); }

  QString LiteralPath() const {
    const QString text = NameEdit->text();
    return QDir::isAbsolutePath(text) ? text : directory().absoluteFilePath(text);
  }

  // A new name may be saved; an open needs the file or a folder to enter.
  bool LiteralAcceptable() {
    if (NameEdit->text().isEmpty()) return false;
    if (!Looks.Answers(TypedPath(NameEdit->text()))) return false;
    return acceptMode() == AcceptSave || QFileInfo::exists(LiteralPath());
  }

  // The list highlights the file the name stands for (or none), not the
  // files the dialog's reading of it found, and the button follows it.
  void FollowLiteralName() {
    if (Following) return;
    // The dialog's reading of a name typed with a quote selects the files
    // it finds, and a selection made while the name box has no keys (as
    // after a click in the list) writes their name over the one typed:
    // `new "B` became `B.txt`. What the user typed stands.
    if (!Typed.isNull()) {
      const QString typed = std::exchange(Typed, QString());
      if (typed.contains('"') && NameEdit->text() != typed) {
        Following = true;
        NameEdit->setText(typed);
        NameEdit->setCursorPosition(TypedCursor);
        Following = false;
      }
    }
    if (!Literal() || !Looks.Answers(TypedPath(NameEdit->text()))) return;
    Following = true;
    if (auto* list = findChild<QListView*>("listView"); list && list->selectionModel()) {
      const auto* files = qobject_cast<const QFileSystemModel*>(list->model());
      const QModelIndex index = files ? files->index(LiteralPath()) : QModelIndex();
      if (index.isValid())
        list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      else
        list->selectionModel()->clearSelection();
    }
    if (AcceptButton) AcceptButton->setEnabled(LiteralAcceptable());
    Following = false;
  }
};

// The open and save dialogs differ only in their mode and options.
// A file dialog's model reads the folders it shows on a thread of its own,
// each entry's details too, and the model waits for that thread when it is
// destroyed: a folder holding the mount point of a network share that no
// longer answers held that thread for good, so closing the dialog (Open or
// Cancel) froze the window for good. Once the dialog is done, the folders
// it showed are read again on a thread of their own, for a second at
// most; when they do not answer, the model is left alive, never freed, so
// nothing waits for its thread.
class TStuckFolderGuard {
public:
  explicit TStuckFolderGuard(QFileDialog& dialog) : Dialog(dialog) {
    Folders.push_back(dialog.directory().absolutePath().toStdString());
    for (QFileSystemModel* model : dialog.findChildren<QFileSystemModel*>())
      QObject::connect(model, &QFileSystemModel::rootPathChanged, &dialog,
                       [this](const QString& path) { Folders.push_back(path.toStdString()); });
  }
  ~TStuckFolderGuard() {
    Folders.push_back(Dialog.directory().absolutePath().toStdString());
    for (const QString& file : Dialog.selectedFiles()) Folders.push_back(QFileInfo(file).absolutePath().toStdString());
    std::sort(Folders.begin(), Folders.end());
    Folders.erase(std::unique(Folders.begin(), Folders.end()), Folders.end());
    const auto answered = AnswerWithin([folders = Folders] {
      namespace fs = std::filesystem;
      std::error_code ec, entryError;
      for (const std::string& folder : folders)
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
          (void)fs::status(it->path(), entryError);  // what the model asks of each entry
      return true;
    }, std::chrono::seconds(1));
    if (answered) return;
    for (QFileSystemModel* model : Dialog.findChildren<QFileSystemModel*>()) model->setParent(nullptr);
  }

private:
  QFileDialog& Dialog;
  std::vector<std::string> Folders;
};

bool RunFileDialog(TFileDialogRequest& request, QFileDialog::AcceptMode mode) {
  TOneFileDialog dialog(ActiveParent(), QString::fromStdString(request.Title),
                        QString::fromStdString(request.InitialDir), QtFileFilter(request.Filter));
  const TStuckFolderGuard stuckFolders(dialog);
  // The program's filter names already list their patterns ("Delimited
  // text file (*.csv, *.txt, *.dat)"): the dialog shows each name as it
  // stands, not followed by the patterns a second time.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(mode);
  if (mode == QFileDialog::AcceptOpen) {
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    if (!request.OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  const QStringList filters = dialog.nameFilters();
  // The dialog names a filter as it shows it, without its patterns: its
  // place, from 1, is found by either form (0 for none).
  const QStringList shown = QtFileFilterNames(request.Filter);
  const auto placeOf = [filters, shown](const QString& name) {
    const qsizetype full = filters.indexOf(name);
    return static_cast<int>(full >= 0 ? full : shown.indexOf(name.trimmed())) + 1;
  };
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[request.FilterIndex - 1]);
  if (mode == QFileDialog::AcceptSave) {
    // A name typed without an extension gets the chosen filter's (that of
    // the file whose data are saved, when the filter lists it), so that
    // what is written matches its name.
    const auto suffixFor = [&request](int index) {
      return QString::fromStdString(DefaultExtensionFor(request.Filter, index, request.DefaultExt, request.ReadFile));
    };
    dialog.setDefaultSuffix(suffixFor(placeOf(dialog.selectedNameFilter())));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, placeOf, suffixFor](const QString& f) {
      dialog.setDefaultSuffix(suffixFor(placeOf(f)));
    });
  }
  dialog.Prepare();
  if (!request.FileName.empty()) dialog.selectFile(QString::fromStdString(request.FileName));
  if (dialog.exec() != QDialog::Accepted) return false;
  if (!dialog.Chosen.isEmpty()) {
    request.FileName = dialog.Chosen.toStdString();
  } else {
    if (dialog.selectedFiles().isEmpty()) return false;
    request.FileName = dialog.selectedFiles().first().toStdString();
  }
  request.FilterIndex = placeOf(dialog.selectedNameFilter());
  return true;
}
}  // namespace

std::function<void(const std::string&)> SetTypedPathLookHook(std::function<void(const std::string&)> hook) {
  const std::lock_guard<std::mutex> lock(TypedPathHookLock);
  std::swap(TypedPathHook(), hook);
  return hook;
}

bool TQtModalUI::OpenDialog(TFileDialogRequest& request) {
  return RunFileDialog(request, QFileDialog::AcceptOpen);
}

bool TQtModalUI::SaveDialog(TFileDialogRequest& request) {
  return RunFileDialog(request, QFileDialog::AcceptSave);
}

bool TQtModalUI::PrintDialog(TPrintDialogRequest& request) {
  QPrintDialog dialog(&ProgramQPrinter(), ActiveParent());
  dialog.setMinMax(request.MinPage, request.MaxPage);
  dialog.setFromTo(request.FromPage, request.ToPage);
  if (dialog.exec() != QDialog::Accepted) return false;
  request.AllPages = dialog.printRange() != QAbstractPrintDialog::PageRange;
  request.FromPage = request.AllPages ? request.MinPage : dialog.fromPage();
  request.ToPage = request.AllPages ? request.MaxPage : dialog.toPage();
  request.Copies = ProgramQPrinter().copyCount();
  return true;
}

bool TQtModalUI::PrinterSetupDialog() {
  QPageSetupDialog dialog(&ProgramQPrinter(), ActiveParent());
  return dialog.exec() == QDialog::Accepted;
}

bool TQtModalUI::ColorDialog(TColorDialogRequest& request) {
  QColorDialog dialog(ToQColor(request.Color), ActiveParent());
  // Qt's dialog always shows its custom colours; FullOpen needs nothing more.
  if (dialog.exec() != QDialog::Accepted) return false;
  request.Color = FromQColor(dialog.currentColor());
  return true;
}

bool TQtModalUI::FontDialog(TFontDialogRequest& request) {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, ToQFont(request.Font, 72), ActiveParent());
  if (!ok) return false;
  request.Font.Name = chosen.family().toStdString();
  request.Font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : chosen.pixelSize();
  unsigned style = 0;
  if (chosen.bold()) style |= fsBold;
  if (chosen.italic()) style |= fsItalic;
  if (chosen.underline()) style |= fsUnderline;
  if (chosen.strikeOut()) style |= fsStrikeOut;
  request.Font.Style = style;
  return true;
}

void TQtModalUI::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void TQtModalUI::EndWait() { QApplication::restoreOverrideCursor(); }

TDialogForm::TDialogForm(QWidget* parent) : QDialog(parent) {}

std::string TDialogForm::FormName() const { return objectName().toStdString(); }

int TDialogForm::ExecModal() {
  Cancelled = false;
  // A minimum width set here replaces the one the layout would give, and a
  // new window is made no wider than two thirds of the screen: without the
  // layout's own minimum a wide form cut its labels short.
  const int room = std::max(CaptionRoom(*this), minimumSizeHint().width());
  if (minimumWidth() < room) setMinimumWidth(room);
  // Qt sizes a window that the program never resized to its size hint at
  // every show, and centres a dialog it never moved: a form made at start-up
  // grew and moved on its second use when a page shown meanwhile had widened
  // its hint, and lost where the user had put it. It stays as it closed.
  if (ShownBefore) {
    resize(LastPlace.size());
    move(LastPlace.topLeft());
  }
  const int result = exec();
  ShownBefore = true;
  LastPlace = QRect(pos(), size());
  return result;
}

void TDialogForm::done(int result) {
  // Closing by the window frame or Escape counts as Cancel.
  if (result == QDialog::Rejected) result = mrCancel;
  if (!InputsConfirmed(result) || !CloseQuery(result)) return;
  QDialog::done(result);
}

bool TDialogForm::InputsConfirmed(int modalResult) {
  if (modalResult == mrCancel || Cancelled) return true;
  for (QWidget* child : findChildren<QWidget*>()) {
    auto* input = dynamic_cast<TCheckedInput*>(child);
    if (input && child->isEnabled() && !input->InputConfirmed()) return false;
  }
  return true;
}

void TDialogForm::OkClick() { done(mrOk); }

void TDialogForm::keyPressEvent(QKeyEvent* event) {
  // Without this Escape only rejected the form: the close query then took it
  // for a close without Cancel and checked the choices, so an incomplete
  // dialog answered Escape with "No variables selected for analysis".
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    auto* cancel = findChild<QPushButton*>("CancelBtn");
    if (cancel && cancel->isVisible() && cancel->isEnabled()) {
      cancel->click();
      event->accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

void TDialogForm::CancelClick() {
  Cancelled = true;
  done(mrCancel);
}
