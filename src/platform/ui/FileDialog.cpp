#include "FileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "FileNames.h"
#include "QtModalUI.h"

namespace fs = std::filesystem;

namespace {
// What a look at a folder found: its entries, folders marked.
struct TFolderEntry {
  QString Name;
  bool Folder = false;
};
struct TFolderListing {
  std::vector<TFolderEntry> Entries;
  std::string Error;  // empty when the folder was read
};

// What a look at a typed name found.
enum class TNameKind { Missing, File, Folder };

// Lexically, without asking the file system: "/a/b/../c/" -> "/a/c".
QString CleanFolder(const QString& folder) {
  QString clean = QDir::cleanPath(folder);
  return clean.isEmpty() || clean.startsWith(QStringLiteral("/..")) ? QStringLiteral("/") : clean;
}

// The folder that holds folder (the root for the root), by name alone.
QString ParentFolder(const QString& folder) {
  const qsizetype slash = folder.lastIndexOf('/');
  return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// The patterns of each filter of "desc|*.a;*.b|desc2|*.c|".
std::vector<std::vector<QRegularExpression>> FilterPatterns(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  std::vector<std::vector<QRegularExpression>> out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    std::vector<QRegularExpression> patterns;
    for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
      patterns.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern.trimmed()),
                            QRegularExpression::CaseInsensitiveOption);
    out.push_back(std::move(patterns));
  }
  return out;
}

// Return while the list of names is shown, none of them chosen, takes the
// name typed: a completer's list eats that Return otherwise, and a name
// typed in full (the list offering just that name) seemed not taken.
class TNameCompleter : public QCompleter {
public:
  TNameCompleter(QAbstractItemModel* names, QObject* parent, std::function<void()> takeName)
      : QCompleter(names, parent), TakeName(std::move(takeName)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // (A Return sent to the list just hidden, where the window system
    // left the keyboard with it, is taken too.)
    if (event->type() == QEvent::KeyPress && popup() &&
        (!popup()->isVisible() ? watched == popup() : !popup()->currentIndex().isValid())) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        popup()->hide();
        // Taken once the key is handled: taking it may wait for a look.
        QMetaObject::invokeMethod(parent(), TakeName, Qt::QueuedConnection);
        return true;
      }
    }
    return QCompleter::eventFilter(watched, event);
  }

private:
  std::function<void()> TakeName;
};

class TProgramFileDialog : public QDialog {
public:
  TProgramFileDialog(QWidget* parent, const TFileDialogRequest& request, bool save)
      : QDialog(parent), Request(request), Save(save), Patterns(FilterPatterns(request.Filter)) {
    setWindowTitle(request.Title.empty() ? (save ? QStringLiteral("Save As") : QStringLiteral("Open"))
                                         : QString::fromStdString(request.Title));
    auto* grid = new QGridLayout(this);
    LookIn = new QComboBox(this);
    LookIn->setObjectName("lookInCombo");
    Back = new QToolButton(this);
    Back->setObjectName("backButton");
    Back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    Back->setToolTip(QStringLiteral("Back"));
    Up = new QToolButton(this);
    Up->setObjectName("toParentButton");
    Up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    Up->setToolTip(QStringLiteral("Parent Directory"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Look in:"), this));
    top->addWidget(LookIn, 1);
    top->addWidget(Back);
    top->addWidget(Up);
    grid->addLayout(top, 0, 0, 1, 2);
    List = new QListWidget(this);
    List->setObjectName("listView");
    grid->addWidget(List, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("File name:"), this), 2, 0);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName("fileNameEdit");
    grid->addWidget(NameEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Files of type:"), this), 3, 0);
    Types = new QComboBox(this);
    Types->setObjectName("fileTypeCombo");
    Types->addItems(QtFileFilterNames(request.Filter));
    if (request.FilterIndex >= 1 && request.FilterIndex <= Types->count()) Types->setCurrentIndex(request.FilterIndex - 1);
    grid->addWidget(Types, 3, 1);
    Buttons = new QDialogButtonBox((save ? QDialogButtonBox::Save : QDialogButtonBox::Open) | QDialogButtonBox::Cancel,
                                   this);
    Buttons->setObjectName("buttonBox");
    Accept = Buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
    grid->addWidget(Buttons, 4, 0, 1, 2);
    // The names of the folder shown, offered as the name is typed: known
    // already, so nothing is looked at. A name with a quote is matched as
    // it stands.
    Names = new QStringListModel(this);
    auto* completer = new TNameCompleter(Names, this, [this] { TakeName(); });
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    NameEdit->setCompleter(completer);
    resize(720, 460);

    connect(Buttons, &QDialogButtonBox::accepted, this, [this] { TakeName(); });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(NameEdit, &QLineEdit::textChanged, this, [this] { UpdateAccept(); });
    connect(List, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
      if (item && !item->data(Qt::UserRole).toBool()) NameEdit->setText(item->text());
      UpdateAccept();
    });
    connect(List, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
      if (item->data(Qt::UserRole).toBool()) {
        Go(Inside(item->text()));
      } else {
        NameEdit->setText(item->text());
        TakeName();
      }
    });
    connect(Types, &QComboBox::currentIndexChanged, this, [this] { ShowEntries(); });
    connect(Up, &QToolButton::clicked, this, [this] { Go(ParentFolder(Folder)); });
    connect(Back, &QToolButton::clicked, this, [this] {
      if (History.empty()) return;
      const QString previous = History.back();
      History.pop_back();
      Go(previous, false);
    });
    connect(LookIn, &QComboBox::activated, this, [this](int index) { Go(LookIn->itemText(index)); });

    // Where it opens: the proposed name's folder, else InitialDir, else
    // the working folder; no look yet.
    const std::string named = FolderPart(request.FileName, false);
    QString start = QString::fromStdString(!named.empty() ? named : request.InitialDir);
    if (start.isEmpty()) start = QDir::currentPath();
    if (QDir::isRelativePath(start)) start = QDir::currentPath() + '/' + start;
    Folder = CleanFolder(start);
    NameEdit->setText(QString::fromStdString(FileNamePart(request.FileName)));
    ShowFolderName();
    UpdateAccept();
  }

  QString Chosen;
  int FilterIndex() const { return Types->currentIndex() + 1; }

protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    if (Listed) return;
    Listed = true;
    NameEdit->setFocus();
    // Listed once the dialog is up, so its own window can be cancelled.
    QMetaObject::invokeMethod(this, [this] { Go(Folder, false); }, Qt::QueuedConnection);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Return in the name box takes the name; in the list, the list's
    // activation took the entry already (the default button would then
    // take the name box's name in the folder just entered).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (NameEdit->hasFocus()) TakeName();
      if (NameEdit->hasFocus() || List->hasFocus()) return;
    }
    QDialog::keyPressEvent(event);
  }

private:
  TFileDialogRequest Request;
  bool Save;
  std::vector<std::vector<QRegularExpression>> Patterns;
  QComboBox* LookIn = nullptr;
  QToolButton* Back = nullptr;
  QToolButton* Up = nullptr;
  QListWidget* List = nullptr;
  QLineEdit* NameEdit = nullptr;
  QComboBox* Types = nullptr;
  QDialogButtonBox* Buttons = nullptr;
  QPushButton* Accept = nullptr;
  QStringListModel* Names = nullptr;
  QString Folder;                  // the folder shown, without a trailing "/" (but the root)
  std::vector<TFolderEntry> Entries;  // its entries, as last read
  std::vector<QString> History;    // the folders shown before, for Back
  bool Listed = false;
  bool Looking = false;  // a look is running: the runner's window serves events meanwhile
  bool LookingAtName = false;
  // Open or Save asked for while a folder was still being read: taken
  // once the read answered (a Return typed ahead of a slow folder was
  // lost, and the dialog then sat there as if it had not been pressed).
  bool TakeWaiting = false;

  void UpdateAccept() {
    const QListWidgetItem* item = List->currentItem();
    Accept->setEnabled(!NameEdit->text().isEmpty() || (item && item->data(Qt::UserRole).toBool()));
  }

  void ShowFolderName() {
    LookIn->clear();
    // The folder and those it is in, by name alone.
    for (QString folder = Folder;;) {
      LookIn->addItem(style()->standardIcon(QStyle::SP_DirIcon), folder);
      const QString up = ParentFolder(folder);
      if (up == folder) break;
      folder = up;
    }
    LookIn->setCurrentIndex(0);
    Up->setEnabled(Folder != QStringLiteral("/"));
    Back->setEnabled(!History.empty());
  }

  bool Matches(const QString& name) const {
    const size_t type = static_cast<size_t>(Types->currentIndex());
    if (type >= Patterns.size() || Patterns[type].empty()) return true;
    return std::any_of(Patterns[type].begin(), Patterns[type].end(),
                       [&name](const QRegularExpression& pattern) { return pattern.match(name).hasMatch(); });
  }

  // The entries read last that the type shown lets through, folders first.
  void ShowEntries() {
    List->clear();
    QStringList names;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const bool folders : {true, false})
      for (const TFolderEntry& entry : Entries) {
        if (entry.Folder != folders || (!folders && !Matches(entry.Name))) continue;
        auto* item = new QListWidgetItem(folders ? folderIcon : fileIcon, entry.Name, List);
        item->setData(Qt::UserRole, folders);
        names << entry.Name;
      }
    Names->setStringList(names);
    UpdateAccept();
  }

  // Shows folder once a look (through the runner) read it. A look that is
  // cancelled leaves the folder shown before; one that failed says why.
  void Go(const QString& folder, bool remember = true) {
    if (Looking) return;
    const QString target = CleanFolder(folder);
    const auto listing = std::make_shared<TFolderListing>();
    const std::string path = target.toStdString();
    Looking = true;
    const bool answered = RunFileLook(path, [listing, path] {
      std::error_code ec;
      for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // hidden, as file dialogs do
        // The kind the folder's own read gave, where it gave one: a folder
        // holding the mount point of a share that does not answer is
        // listed without asking the share (a link is followed).
        std::error_code entryError;
        listing->Entries.push_back({QString::fromStdString(name), it->is_directory(entryError)});
      }
      if (ec) listing->Error = ec.message();
    });
    Looking = false;
    if (!answered) {
      TakeWaiting = false;  // the user gave up on the folder
      NoteFolderNotAnswering(path);
      return;
    }
    if (TakeWaiting) {
      TakeWaiting = false;
      QMetaObject::invokeMethod(this, [this] { TakeName(); }, Qt::QueuedConnection);
    }
    if (!listing->Error.empty()) {
      // The first folder that cannot be read is shown empty, so a name
      // can still be typed; another one is not entered.
      if (!Entries.empty() || target != Folder)
        QMessageBox::warning(this, windowTitle(),
                             target + QStringLiteral("\n") + QString::fromStdString(listing->Error));
      if (target != Folder) return;
    }
    std::sort(listing->Entries.begin(), listing->Entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
      return QString::localeAwareCompare(a.Name.toLower(), b.Name.toLower()) < 0;
    });
    if (remember && target != Folder) History.push_back(Folder);
    Folder = target;
    Entries = std::move(listing->Entries);
    ShowFolderName();
    ShowEntries();
  }

  QString Inside(const QString& name) const { return Folder.endsWith('/') ? Folder + name : Folder + '/' + name; }

  // The path the name box names (a name is in the folder shown).
  QString TypedPath() const {
    QString text = NameEdit->text();
    if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/"))) text.replace(0, 1, QDir::homePath());
    return QDir::isAbsolutePath(text) ? text : Inside(text);
  }

  // What path is, looked at through the runner; false when the user
  // cancelled the look (its folder is then noted as not answering).
  bool LookAtName(const QString& path, TNameKind& kind) {
    const auto found = std::make_shared<TNameKind>(TNameKind::Missing);
    const std::string name = path.toStdString();
    Looking = LookingAtName = true;
    const bool answered = RunFileLook(name, [found, name] {
      std::error_code ec;
      const fs::file_status status = fs::status(name, ec);
      *found = fs::is_directory(status) ? TNameKind::Folder
               : fs::exists(status)     ? TNameKind::File
                                        : TNameKind::Missing;
    });
    Looking = LookingAtName = false;
    if (!answered) {
      NoteFolderNotAnswering(FolderPart(name, true));
      return false;
    }
    kind = *found;
    return true;
  }

  // Open or Save: the name typed, or the folder chosen in the list. The
  // name is looked at through the runner however long it takes, and acted
  // on once it answered; a Cancel there leaves the dialog as it was.
  void TakeName() {
    if (!isVisible()) return;
    if (Looking) {
      // A second Return while the name is looked at changes nothing.
      if (!LookingAtName) TakeWaiting = true;
      return;
    }
    if (NameEdit->text().isEmpty()) {
      if (const QListWidgetItem* item = List->currentItem(); item && item->data(Qt::UserRole).toBool())
        Go(Inside(item->text()));
      return;
    }
    QString path = TypedPath();
    const std::string suffix = Save ? DefaultExtensionFor(Request.Filter, FilterIndex(), Request.DefaultExt,
                                                          Request.ReadFile)
                                    : std::string();
    TNameKind kind = TNameKind::Missing;
    if (!LookAtName(path, kind)) return;
    if (kind == TNameKind::Folder) {
      Go(path);
      if (CleanFolder(path) == Folder) NameEdit->clear();
      return;
    }
    if (Save) {
      // A name typed without an extension gets the type's, as the save
      // writes it (AskSaveFileName adds it too).
      if (!suffix.empty() && !NameEdit->text().endsWith('/') && !FileNamePart(path.toStdString()).empty() &&
          fs::path(path.toStdString()).extension().empty()) {
        path += '.' + QString::fromStdString(suffix);
        if (!LookAtName(path, kind)) return;
      }
      if (kind == TNameKind::Folder) return;
      if (kind == TNameKind::File && Request.OverwritePrompt &&
          QMessageBox::warning(this, windowTitle(),
                               QString::fromStdString(FileNamePart(path.toStdString())) +
                                   QStringLiteral(" already exists.\nDo you want to replace it?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    } else if (kind != TNameKind::File) {
      QMessageBox::warning(this, windowTitle(),
                           QString::fromStdString(FileNamePart(path.toStdString())) +
                               QStringLiteral("\nFile not found.\nCheck the file name and try again."));
      return;
    }
    Chosen = path;
    QDialog::accept();
  }
};
}  // namespace

bool RunProgramFileDialog(TFileDialogRequest& request, bool save) {
  TProgramFileDialog dialog(QApplication::activeWindow(), request, save);
  if (dialog.exec() != QDialog::Accepted || dialog.Chosen.isEmpty()) return false;
  request.FileName = dialog.Chosen.toStdString();
  request.FilterIndex = dialog.FilterIndex();
  return true;
}
