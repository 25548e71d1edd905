#pragma once
// TFontComboBox: a drop-down list of the installed font faces. Each item
// shows a small type image and its name in its own face; the faces chosen
// most recently move to the top (drawn in ColorUsed while the list is
// open, a line under the last of them), and a floating window previews the
// highlighted face while the list is open.
//
// Items are "name=kind" (ItemText): kind "TA" a scalable face, "TS" a
// scalable symbol face, "R" a bitmap face; the combo shows the name.
#include <QComboBox>
#include <QLabel>
#include <functional>
#include <string>
#include <vector>

#include "Colors.h"

enum TFontType : unsigned { ftTrueTypeAnsi = 1, ftTrueTypeSymbol = 2, ftRaster = 4 };

// One installed face: its name and kind ("TA", "TS", "R", or "" for none).
struct TFontFace {
  std::string Name;
  std::string Kind;
};

// The preview window: the face's name on top, a sample below.
class TFormExampleFont : public QWidget {
  Q_OBJECT
public:
  TFormExampleFont();
  QLabel* PanelFontName = nullptr;
  QLabel* PanelPreview = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;
};

class TFontComboBox : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QString FontName READ GetFontName WRITE setFontName)
  Q_PROPERTY(uint FontTypes READ FontTypes WRITE setFontTypes)
public:
  explicit TFontComboBox(QWidget* parent = nullptr);
  ~TFontComboBox() override;

  // The faces of the screen; tests replace it.
  using TFaceSource = std::function<std::vector<TFontFace>()>;
  static void SetFaceSource(TFaceSource source);
  static std::vector<TFontFace> SystemFaces();

  // --- Properties ------------------------------------------------------------------
  bool MoveUsedToTop = true;
  int MaxUsed = 5;  // 0: no limit
  TColor ColorUsed = clNavy;
  bool ShowPreview = true;
  bool ShowPreviewInList = true;
  bool ShowPreviewInEdit = false;
  bool ShowImagesFontType = true;
  const std::string& PreviewText() const { return Preview; }
  void SetPreviewText(const std::string& text);
  int PreviewWidth() const { return PreviewW; }
  void SetPreviewWidth(int width);
  int PreviewHeight() const { return PreviewH; }
  void SetPreviewHeight(int height);
  bool ShowPreviewFontName() const { return ShowName; }
  void SetShowPreviewFontName(bool show);
  const std::string& FontName() const { return Name; }
  // Selects the first item whose text holds value followed by "=" and
  // commits it. A face that is not installed is drawn in the face the font
  // system puts in its place (Arial in Liberation Sans on most Linux
  // systems): the list then shows that face, not its first one, and
  // FontName stays value until a face is chosen. A face with neither
  // listed changes nothing.
  void SetFontName(const std::string& value);
  // The installed face that text in the face name is drawn in.
  static std::string DrawnFace(const std::string& name);
  unsigned FontTypes() const { return Types; }
  // Refills the list, as the stored form sets it before the list is loaded.
  void SetFontTypes(unsigned types) {
    Types = types;
    Loaded();
  }
  std::function<void(TFontComboBox&)> OnClick;

  // For the stored form: the list fills when the form has set these.
  QString GetFontName() const { return QString::fromStdString(Name); }
  void setFontName(const QString& value) { SetFontName(value.toStdString()); }
  void setFontTypes(uint types) { SetFontTypes(types); }

  // --- State -----------------------------------------------------------------------
  std::string ItemText(int index) const;  // "name=kind"
  int UsedCount() const { return Used; }
  bool Dropped() const { return DroppedDown; }
  TFormExampleFont* PreviewWindow() const { return PreviewForm; }
  // Fills the list from the faces (the control's loaded notification).
  void Loaded();
  // Takes the selected item as the choice (the end of a drop-down).
  void CommitChoice();
  // Where the preview opens for a control with this screen rectangle.
  static QPoint PreviewPosition(const QRect& control, QSize preview, QSize screen);
  // The preview shows the face of item index.
  void PreviewItem(int index);
  // The text colour an item is drawn in now.
  TColor ItemColor(int index) const;

  void showPopup() override;
  void hidePopup() override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  friend class TFontItemDelegate;
  void SelectionChanged();
  std::string Preview;
  int PreviewW = 240, PreviewH = 60;
  bool ShowName = true;
  std::string Name;
  unsigned Types = ftTrueTypeAnsi | ftTrueTypeSymbol;
  int Used = 0;
  bool DroppedDown = false;
  TFormExampleFont* PreviewForm = nullptr;
};
