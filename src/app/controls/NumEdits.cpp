/*
 * Number boxes that judge a key, paste or cut before the text changes and turn the text into a
 * value only later. keyPressEvent builds the would-be text with the Candidate functions and lets
 * the edit through when IsValidNumericText agrees. On focus loss, or when InputConfirmed is
 * called, TakeText has ReadValue convert the text; Adjusted then asks for the value to be shown
 * again, and Note holds the message for the user. The spin box reaches the same end through Qt's
 * validate and fixup, with its own Note.
 */
#include "NumEdits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTabWidget>
#include <algorithm>

#include "Clipboard.h"
#include "ModalUI.h"

namespace {
// Only blanks go, not tabs; a text of nothing but blanks gives an empty string.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
// Limits of 0 and 0 (or a minimum not below the maximum) set no range.
template <class T>
bool HasRange(T lo, T hi) {
  return lo < hi;
}
// A control that tells a change is brought into sight first: the tab page
// that holds it becomes the current one.
void ShowOnItsPage(QWidget* control) {
  // The walk goes on past the first tab widget, so with nested tabs the outer page is turned as
  // well.
  for (QWidget* a = control->parentWidget(); a; a = a->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(a))
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(control)) tabs->setCurrentIndex(i);
}
// Tells the change, then leaves the control ready for another number.
void TellChange(QWidget* control, const std::string& note) {
  ShowOnItsPage(control);
  MessageDlg(note, TMsgDlgType::mtWarning, mbOK);
  control->setFocus(Qt::OtherFocusReason);
}
}  // namespace

TCommonEdit::TCommonEdit(TNumericKind kind, QWidget* parent) : QLineEdit(parent), Kind(kind) {
  setFixedHeight(20);
  SetFontColor(ColorNormal);
  // Any edit by the user (keys, pastes, the context menu) makes the last
  // change old news.
  connect(this, &QLineEdit::textEdited, this, [this] {
    Note.clear();
    SetFontColor(ColorNormal);
  });
}

void TCommonEdit::SetFormatString(const std::string& value) {
  Format = value;
  DisplayValue();
}

void TCommonEdit::SetValidate(bool value) {
  FValidate = value;
  DisplayValue();
}

void TCommonEdit::SetAlignment(TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  const Qt::Alignment horizontal = value == taRightJustify ? Qt::AlignRight
                                   : value == taCenter     ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
  setAlignment(horizontal | Qt::AlignVCenter);
}

void TCommonEdit::SetFontColor(TColor color) {
  CurrentColor = color;
  QPalette p = palette();
  p.setColor(QPalette::Text, QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
  setPalette(p);
}

// Handlers run before the clamped value is stored: SetValue assigns FValue only after Clamp
// returns, so a handler that reads Value still gets the previous number.
void TCommonEdit::Clamped(int side) {
  SetFontColor(ColorWarning);
  if (side < 0 && OnUnderflow) OnUnderflow(this);
  if (side > 0 && OnOverflow) OnOverflow(this);
}

bool TCommonEdit::InsertAllowed(const std::string& inserted) {
  Candidate = CandidateInsert(text().toStdString(), SelStart(), SelLength(), inserted);
  return IsValidNumericText(Kind, Candidate);
}

bool TCommonEdit::CharAllowed(char key) {
  switch (CharClass(Kind, key)) {
    case ccInsert: return InsertAllowed(std::string(1, key));
    case ccErase:
      Candidate = CandidateErase(text().toStdString(), SelStart(), SelLength());
      return IsValidNumericText(Kind, Candidate);
    case ccAccept: return IsValidNumericText(Kind, Candidate);
    case ccRefuse: break;
  }
  return false;
}

void TCommonEdit::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int start = SelStart();
  const int length = SelLength();
  if (ctrl && event->key() == Qt::Key_C) {
    if (length > 0) Clipboard().SetContent({{TClipboardFormat::Text, selectedText().toStdString()}});
    return;
  }
  if (ctrl && event->key() == Qt::Key_V) {
    if (!Clipboard().HasFormat(TClipboardFormat::Text)) {
      MessageDlg("No text on the Clipboard", TMsgDlgType::mtInformation, mbOK);
      return;
    }
    // The real edit shows letters in upper case, pasted ones too.
    const QString clip = QString::fromStdString(Clipboard().GetFormat(TClipboardFormat::Text));
    const QString text = Kind == TNumericKind::Real ? clip.toUpper() : clip;
    const std::string pasted = text.toStdString();
    // A paste is taken whole or not at all; InsertAllowed judges the text with the selection
    // already replaced, as insert() will do it.
    if (InsertAllowed(pasted)) insert(text);
    return;
  }
  if (ctrl && event->key() == Qt::Key_X) {
    if (length == 0) return;
    // Judged before anything is touched, so a refused cut leaves both text and clipboard as they
    // were.
    if (IsValidNumericText(Kind, CandidateDelete(text().toStdString(), start, length))) {
      Clipboard().SetContent({{TClipboardFormat::Text, selectedText().toStdString()}});
      del();
    }
    return;
  }
  if (event->key() == Qt::Key_Delete && !ctrl) {
    if (IsValidNumericText(Kind, CandidateDelete(text().toStdString(), start, length)))
      QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    CharAllowed(KeyReturn);
    event->ignore();  // Enter never reaches the text; the dialog takes it
    return;
  }
  if (event->key() == Qt::Key_Backspace) {
    if (CharAllowed(KeyBackspace)) QLineEdit::keyPressEvent(event);
    return;
  }
  const QString typed = event->text();
  // Only printable characters are judged here; arrows, Home and the like carry no such text and go
  // on to QLineEdit. Characters beyond ASCII become 0 and are dropped, since the rules work on a
  // single char.
  if (typed.size() == 1 && typed[0].unicode() >= 32 && !ctrl) {
    const char key = static_cast<char>(typed[0].unicode() < 128 ? typed[0].unicode() : 0);
    // The real edit shows letters in upper case.
    if (key != 0 && CharAllowed(key)) insert(Kind == TNumericKind::Real ? typed.toUpper() : typed);
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TCommonEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A click places the caret itself, so the text is selected only when the focus comes some other
  // way, such as Tab.
  if (AutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton)) selectAll();
  // Only the colour goes back; Note stays until the user types, so InputConfirmed can still tell
  // it.
  SetFontColor(ColorNormal);
}

// ReadValue returns early on an unchanged text without touching Adjusted, hence the reset. The
// colour is set last because DisplayValue goes through ClampToRange, which puts the normal colour
// back. Note may stem from an earlier reading; the text then takes the warning colour again.
void TCommonEdit::TakeText() {
  Adjusted = false;
  ReadValue();
  if (Adjusted) DisplayValue();
  if (!Note.empty()) SetFontColor(ColorWarning);
}

void TCommonEdit::focusOutEvent(QFocusEvent* event) {
  // Read before the base class runs, because QLineEdit emits editingFinished there and its
  // listeners should find the new value.
  TakeText();
  QLineEdit::focusOutEvent(event);
}

bool TCommonEdit::InputConfirmed() {
  TakeText();
  if (Note.empty()) return true;
  const std::string note = Note;
  Note.clear();  // told once; OK again takes the value shown
  TellChange(this, note);
  selectAll();
  return false;
}

TRealEdit::TRealEdit(QWidget* parent) : TCommonEdit(TNumericKind::Real, parent) {
  Format = "%g";
  DisplayValue();
}

long double TRealEdit::Clamp(long double x) { return ClampToRange(x, MinValue, MaxValue); }

void TRealEdit::SetValue(long double x) {
  Note.clear();
  FValue = Clamp(x);
  setText(QString::fromStdString(Trim(FormatReal(Format, FValue))));
}

// Clamps for display only; FValue itself is left as it was.
void TRealEdit::DisplayValue() { setText(QString::fromStdString(Trim(FormatReal(Format, Clamp(FValue))))); }

void TRealEdit::ReadValue() {
  const std::string t = text().toStdString();
  // Text still equal to the shown form keeps the digits the format hides: with "%.2f", 0.12345
  // shows as 0.12 and stays 0.12345 when the focus leaves.
  if (t == Trim(FormatReal(Format, FValue))) return;
  // An empty box keeps its value; a number outside a set range is taken
  // as the nearest limit. Leaving the box then shows what was taken, as
  // it does for a text that is no number, and the change is noted.
  Note.clear();
  Adjusted = t.empty();
  if (Adjusted) return;
  long double v = 0;
  const bool read = TryReadReal(t, v);
  FValue = read ? v : MinValue;
  const bool ranged = HasRange(MinValue, MaxValue);
  // This limit holds whether Validate is on or off, and calls no handler. With a range of 0 to
  // 0.1, "5" gives v = 5 and FValue = 0.1; they differ, so Adjusted is set and a note written.
  if (ranged) FValue = std::clamp(FValue, MinValue, MaxValue);
  Adjusted = !read || FValue != v;
  if (Adjusted) {
    // The limits are written with "%g" rather than Format, so that a coarse format such as "%.0f"
    // does not show 0.1 as 0.
    const std::string wanted = ranged ? "a number from " + FormatReal("%g", MinValue) + " to " + FormatReal("%g", MaxValue)
                                      : std::string("a number");
    Note = ChangedNote(wanted, t, Trim(FormatReal(Format, FValue)));
  }
}

TCardinalEdit::TCardinalEdit(QWidget* parent) : TCommonEdit(TNumericKind::Cardinal, parent) {
  Format = "%u";
  DisplayValue();
}

uint32_t TCardinalEdit::Clamp(uint32_t n) { return ClampToRange(n, MinValue, MaxValue); }

void TCardinalEdit::SetValue(uint32_t n) {
  Note.clear();
  FValue = Clamp(n);
  setText(QString::fromStdString(FormatCardinal(Format, FValue)));
}

void TCardinalEdit::DisplayValue() { setText(QString::fromStdString(FormatCardinal(Format, Clamp(FValue)))); }

void TCardinalEdit::ReadValue() {
  const std::string t = text().toStdString();
  if (t == Trim(FormatCardinal(Format, FValue))) return;
  // As the real edit; digits too many to convert are beyond any range.
  Note.clear();
  Adjusted = t.empty();
  if (Adjusted) return;
  const bool ranged = HasRange(MinValue, MaxValue);
  uint32_t v = 0;
  const bool read = TryReadCardinal(t, v);
  // A run of digits that fails to convert is above INT32_MAX: with a range of 10 to 100,
  // "3000000000" gives 100. Without a range it falls to MinValue.
  FValue = read ? v : ranged ? MaxValue : MinValue;
  if (ranged) FValue = std::clamp(FValue, MinValue, MaxValue);
  Adjusted = !read || FValue != v;
  if (Adjusted) {
    const std::string wanted = ranged ? "a whole number from " + std::to_string(MinValue) + " to " + std::to_string(MaxValue)
                                      : "a whole number up to " + std::to_string(INT32_MAX);
    Note = ChangedNote(wanted, t, Trim(FormatCardinal(Format, FValue)));
  }
}

// --- TSpinEdit ------------------------------------------------------------------------

namespace {
// A sign alone or a signed run of digits: a number on its way, however large.
bool WholeNumberText(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]*$"));
  return !text.isEmpty() && pattern.match(text).hasMatch();
}
}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  // Only the user's typing raises textEdited, so the text that fixup puts back does not wipe the
  // Note it has just written.
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
    Note.clear();
    SetWarningColor(false);
  });
}

void TSpinEdit::SetWarningColor(bool on) {
  QPalette p = lineEdit()->palette();
  // The normal colour comes from the spin box's own palette, so it follows the style instead of
  // being fixed.
  p.setColor(QPalette::Text, on ? QColor(Qt::red) : palette().color(QPalette::Text));
  lineEdit()->setPalette(p);
}

void TSpinEdit::focusInEvent(QFocusEvent* event) {
  QSpinBox::focusInEvent(event);
  SetWarningColor(false);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  // The base class interprets the text here and may call fixup, so Note is looked at only
  // afterwards.
  QSpinBox::focusOutEvent(event);
  if (!Note.isEmpty()) SetWarningColor(true);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  QSpinBox::keyPressEvent(event);  // Enter reads the text (fixup)
  if (!Note.isEmpty()) SetWarningColor(true);
}

bool TSpinEdit::InputConfirmed() {
  interpretText();
  if (Note.isEmpty()) return true;
  const std::string note = Note.toStdString();
  Note.clear();
  SetWarningColor(true);
  TellChange(this, note);
  selectAll();
  return false;
}

QString TSpinEdit::Bare(const QString& input) const {
  QString text = input;
  if (!prefix().isEmpty() && text.startsWith(prefix())) text.remove(0, prefix().size());
  if (!suffix().isEmpty() && text.endsWith(suffix())) text.chop(suffix().size());
  return text.trimmed();
}

QValidator::State TSpinEdit::validate(QString& input, int& pos) const {
  // Only an Invalid verdict is overruled. In a box of 1 to 14 the base class turns down "15";
  // answering Intermediate lets the key in and makes Qt call fixup when the text is read.
  const QValidator::State state = QSpinBox::validate(input, pos);
  if (state != QValidator::Invalid) return state;
  // Beyond the range, but a number: kept as typed, for fixup to bring in.
  return WholeNumberText(Bare(input)) ? QValidator::Intermediate : QValidator::Invalid;
}

void TSpinEdit::fixup(QString& input) const {
  const QString text = Bare(input);
  // Other texts, the empty one included, are left as they are for QSpinBox's own correction.
  if (!WholeNumberText(text)) return;
  const bool negative = text.startsWith('-');
  bool ok = false;
  const qlonglong typed = text.toLongLong(&ok);
  int value;
  // In a box of 1 to 14, "99999999999999999999" gives 14, "-" gives 1, and "+" gives 0 brought
  // into the range, so 1.
  if (!ok)  // a sign alone, or more digits than any limit has
    value = negative ? minimum() : text.size() > 1 ? maximum() : std::clamp(0, minimum(), maximum());
  else
    value = static_cast<int>(std::clamp<qlonglong>(typed, minimum(), maximum()));
  if (!ok || value != typed)
    Note = QString::fromStdString(ChangedNote("a whole number from " + std::to_string(minimum()) + " to " +
                                                  std::to_string(maximum()),
                                              text.toStdString(), textFromValue(value).toStdString()));
  // Prefix and suffix go back on, because Qt validates the result again as the full text.
  input = prefix() + textFromValue(value) + suffix();
}
