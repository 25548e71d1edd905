// The validated numeric edits and the recently-used files menu, driven with
// synthetic key events, the scripted modal interface and an in-memory
// settings store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <memory>

#include "Clipboard.h"
#include "MemorySettingsStore.h"
#include "NumEdits.h"
#include "ReOpenMenu.h"
#include "TestModalUI.h"

namespace {
void Type(QWidget* w, const std::string& keys) {
  for (char c : keys) {
    const int key = c == '\b' ? int(Qt::Key_Backspace) : c == '\r' ? int(Qt::Key_Return) : int(QChar(c).toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c == '\b' || c == '\r' ? QString() : QString(QChar(c)));
    QApplication::sendEvent(w, &press);
  }
}
void Ctrl(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
  QApplication::sendEvent(w, &press);
}
void LeaveFocus(QWidget* w) {
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(w, &out);
}
}  // namespace

// --- The rules ---------------------------------------------------------------------

TEST(NumericText, ValidTextsOfEachKind) {
  struct Case {
    TNumericKind Kind;
    const char* Text;
    bool Valid;
  } cases[] = {
      {TNumericKind::Real, "", true},        {TNumericKind::Real, "-", true},
      {TNumericKind::Real, "+", true},       {TNumericKind::Real, "1.5E3", true},
      {TNumericKind::Real, "1.2.3", false},  {TNumericKind::Real, "abc", false},
      // Numbers on their way, which one more digit completes: "1E-12" is
      // typed through "1E" and "1E-" (both were refused, so the box took
      // "112" and gave the limit 0.1).
      {TNumericKind::Real, "1E", true},      {TNumericKind::Real, "1E-", true},
      {TNumericKind::Real, "-1.E+", true},   {TNumericKind::Real, ".", true},
      {TNumericKind::Real, "-.", true},      {TNumericKind::Real, "E", false},
      {TNumericKind::Real, "-E", false},     {TNumericKind::Real, "1E-5E", false},
      {TNumericKind::Real, "1E--", false},   {TNumericKind::Real, "1E999", false},
      {TNumericKind::Cardinal, "4294967295", true},
      {TNumericKind::Cardinal, "4294967296", false}, {TNumericKind::Cardinal, "12a", false},
      {TNumericKind::Cardinal, "+", true},   {TNumericKind::Cardinal, "1.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidNumericText(c.Kind, c.Text), c.Valid) << c.Text;
  EXPECT_EQ(CharClass(TNumericKind::Real, 'e'), ccInsert);
  EXPECT_EQ(CharClass(TNumericKind::Real, 'x'), ccRefuse);
  EXPECT_EQ(CharClass(TNumericKind::Real, KeyReturn), ccAccept);
  EXPECT_EQ(CharClass(TNumericKind::Cardinal, KeyReturn), ccRefuse);
  EXPECT_EQ(CharClass(TNumericKind::Cardinal, '-'), ccRefuse);
  EXPECT_EQ(CharClass(TNumericKind::Cardinal, KeyBackspace), ccErase);
}

TEST(NumericText, CandidatesAndFormats) {
  EXPECT_EQ(CandidateInsert("12345", 1, 2, "9"), "1945");
  EXPECT_EQ(CandidateErase("12345", 3, 0), "1245");
  EXPECT_EQ(CandidateErase("12345", 1, 3), "15");
  EXPECT_EQ(CandidateErase("12", 0, 0), "12");
  EXPECT_EQ(CandidateDelete("12345", 3, 0), "1235");
  EXPECT_EQ(CandidateDelete("12345", 0, 5), "");

  const std::pair<long double, const char*> general[] = {
      {0.05L, "0.05"}, {0.00001L, "0.00001"}, {-999, "-999"}, {0, "0"}, {3.14159L, "3.14159"},
      {1e-6L, "1E-6"}, {1.5e20L, "1.5E20"}, {123456789012345.0L, "123456789012345"},
      {1.0L / 3, "0.333333333333333"}, {-2.5e-7L, "-2.5E-7"},
  };
  for (const auto& [v, text] : general) EXPECT_EQ(FormatReal("%g", v), text);
  EXPECT_EQ(FormatReal("%-9.2f", 3.14159L), "3.14     ");
  EXPECT_EQ(FormatCardinal("%u", 42), "42");
  EXPECT_EQ(FormatCardinal("%5u", 42), "   42");

  uint32_t n = 0;
  EXPECT_TRUE(TryReadCardinal("2147483647", n));
  EXPECT_FALSE(TryReadCardinal("4294967295", n));  // beyond the signed conversion
  long double x = 0;
  EXPECT_FALSE(TryReadReal("-", x));
}

// --- The widgets -----------------------------------------------------------------------

TEST(RealEdit, RefusesWhatIsNotANumberAndReadsBackOnLeaving) {
  TTestModalUI ui;
  TRealEdit edit;
  EXPECT_EQ(edit.text().toStdString(), "0");
  edit.setText("");
  Type(&edit, "1x2e");  // x refused; "12E" is a number on its way
  EXPECT_EQ(edit.text().toStdString(), "12E");  // shown upper case
  Type(&edit, "e-+");
  EXPECT_EQ(edit.text().toStdString(), "12E-");
  edit.setCursorPosition(1);
  Type(&edit, ".");
  EXPECT_EQ(edit.text().toStdString(), "1.2E-");
  edit.end(false);
  Type(&edit, "3");
  LeaveFocus(&edit);
  EXPECT_EQ(static_cast<double>(edit.Value()), 1.2e-3);

  edit.MinValue = -7;
  edit.setText("");
  Type(&edit, "-");
  EXPECT_EQ(edit.text().toStdString(), "-");  // a lone sign is valid text
  LeaveFocus(&edit);
  EXPECT_EQ(static_cast<double>(edit.Value()), -7);  // but converts to MinValue

  edit.setText("");
  LeaveFocus(&edit);
  EXPECT_EQ(static_cast<double>(edit.Value()), -7);  // an empty box keeps its value

  edit.setText("5.5");
  edit.setCursorPosition(3);
  Type(&edit, "\b\b");  // "5." then "5"
  EXPECT_EQ(edit.text().toStdString(), "5");

  Clipboard().SetContent({{TClipboardFormat::Text, "2.5e3"}});
  edit.selectAll();
  Ctrl(&edit, Qt::Key_V);
  EXPECT_EQ(edit.text().toStdString(), "2.5E3");  // pasted letters shown upper case too

  EXPECT_EQ(edit.Alignment(), TCommonEdit::taLeftJustify);
  EXPECT_TRUE(edit.alignment() & Qt::AlignLeft);
  edit.SetAlignment(TCommonEdit::taRightJustify);
  EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
  edit.SetAlignment(TCommonEdit::taCenter);
  EXPECT_TRUE(edit.alignment() & Qt::AlignHCenter);
}

TEST(RealEdit, ClampsOnlyWhenValidating) {
  TRealEdit edit;
  int overflows = 0;
  edit.OnOverflow = [&](TCommonEdit*) { ++overflows; };
  edit.MaxValue = 1;
  edit.SetValue(5);
  EXPECT_EQ(edit.text().toStdString(), "5");
  EXPECT_EQ(edit.FontColor(), edit.ColorNormal);
  edit.SetValidate(true);  // shows the clamped value at once
  edit.SetValue(5);
  EXPECT_EQ(edit.text().toStdString(), "1");
  EXPECT_EQ(static_cast<double>(edit.Value()), 1);
  EXPECT_EQ(edit.FontColor(), clRed);
  EXPECT_EQ(overflows, 2);

  edit.SetValidate(false);
  edit.SetFormatString("%-9.2f");
  edit.SetValue(3.14159L);
  EXPECT_EQ(edit.text().toStdString(), "3.14");  // the format's blanks trimmed
}

TEST(CardinalEdit, TakesDigitsOnlyAndKeepsPaddedFormats) {
  TTestModalUI ui;
  TCardinalEdit edit;
  edit.setText("");
  Type(&edit, "+-12\r");
  EXPECT_EQ(edit.text().toStdString(), "12");

  Clipboard().SetContent({{TClipboardFormat::Text, "4294967296"}});
  edit.selectAll();
  Ctrl(&edit, Qt::Key_V);
  EXPECT_EQ(edit.text().toStdString(), "12");  // refused as a whole
  Clipboard().SetContent({{TClipboardFormat::Text, "4294967295"}});
  edit.selectAll();
  Ctrl(&edit, Qt::Key_V);
  EXPECT_EQ(edit.text().toStdString(), "4294967295");
  LeaveFocus(&edit);
  EXPECT_EQ(edit.Value(), 0u);  // MinValue: beyond the signed conversion

  edit.SetFormatString("%5u");
  edit.SetValue(42);
  EXPECT_EQ(edit.text().toStdString(), "   42");

  Clipboard().SetContent({});
  Ctrl(&edit, Qt::Key_V);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"No text on the Clipboard"});
}

// Typed key by key and read on leaving: a number beyond a set range is
// the nearest limit and an empty box keeps its value (150 reached a fit as
// a quantile of 1.5, an empty font size became 0); limits of 0 and 0 set
// no range.
template <class T>
struct TRangeCase {
  T Min, Max;
  const char* Typed;
  T Value;
  const char* Shown;
};

template <class Edit, class T>
void ExpectRangeCases(std::initializer_list<TRangeCase<T>> cases, T start) {
  for (const TRangeCase<T>& c : cases) {
    SCOPED_TRACE(c.Typed);
    Edit edit;
    edit.MinValue = c.Min;
    edit.MaxValue = c.Max;
    edit.SetValue(start);
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, c.Typed);
    LeaveFocus(&edit);
    EXPECT_EQ(static_cast<T>(edit.Value()), c.Value);
    EXPECT_EQ(edit.text(), QString(c.Shown));
  }
}

TEST(NumberEdits, TakeANumberBeyondTheirRangeAsTheNearestLimit) {
  using C = TRangeCase<uint32_t>;
  ExpectRangeCases<TCardinalEdit, uint32_t>(
      {C{1, 99, "150", 99, "99"}, C{1, 20, "0", 1, "1"}, C{1, 99, "", 50, "50"}, C{0, 9, "15", 9, "9"},
       C{0, 9, "0", 0, "0"}, C{1, 99, "2147483648", 99, "99"}, C{0, 0, "150", 150, "150"}, C{1, 99, "7", 7, "7"}},
      50);
  using R = TRangeCase<double>;  // values that doubles hold exactly
  ExpectRangeCases<TRealEdit, double>({R{0, 1, "5", 1, "1"}, R{0, 1, "", 0.25, "0.25"}, R{0, 0.5, "-", 0, "0"},
                                       R{0, 0, "-3.5", -3.5, "-3.5"}, R{0, 0, "", 0.25, "0.25"}},
                                      0.25);
}

// Typed numbers beyond a spin box's range, typed key by key and read on
// Enter or on leaving the box: the nearest limit, never the prefix that
// the range allowed ("15" into at most 14 was taken as 1, "150" into at
// most 99 as 15).
TEST(SpinEdit, TakesANumberBeyondTheRangeAsTheNearestLimit) {
  struct Case {
    int Min, Max;
    const char* Typed;
    bool Enter;  // else the box loses the focus
    int Value;
  };
  for (const Case& c : {Case{0, 14, "15", true, 14}, Case{0, 99, "150", false, 99}, Case{0, 99, "-5", true, 0},
                        Case{1, 1000, "0", true, 1}, Case{0, 14, "7", true, 7}, Case{-5, 5, "-", false, -5},
                        Case{0, 14, "99999999999999999999", true, 14}}) {
    SCOPED_TRACE(c.Typed);
    TSpinEdit box;
    box.setRange(c.Min, c.Max);
    box.setValue(c.Min + 1);
    box.selectAll();
    QTest::keyClicks(&box, c.Typed);
    EXPECT_EQ(box.text(), QString(c.Typed));  // kept as typed until read
    if (c.Enter)
      QTest::keyClick(&box, Qt::Key_Return);
    else
      LeaveFocus(&box);
    EXPECT_EQ(box.value(), c.Value);
    EXPECT_EQ(box.text(), QString::number(c.Value));
  }
  TSpinEdit box;  // what is no number stays refused
  box.setRange(0, 14);
  box.selectAll();
  QTest::keyClicks(&box, "1x");
  EXPECT_EQ(box.text(), "1");
}

// Typed key by key into a box of at most 0.1 (a convergence threshold), a
// tight value came out as 0.1 without a word: "1E" and "1E-" were refused,
// so "1e-12" left "112", which leaving the box brought to the limit.
TEST(RealEdit, KeepsEveryTextOnTheWayToANumber) {
  TTestModalUI ui;
  TRealEdit edit;
  edit.MaxValue = 0.1;
  edit.SetValue(1e-5);
  edit.selectAll();
  const QString typed = "1e-12";
  for (int i = 0; i < typed.size(); ++i) {
    QTest::keyClick(&edit, typed[i].toLatin1());
    EXPECT_EQ(edit.text(), typed.left(i + 1).toUpper());
  }
  EXPECT_TRUE(edit.InputConfirmed());
  EXPECT_EQ(static_cast<double>(edit.Value()), 1e-12);
  EXPECT_EQ(edit.text(), "1E-12");
  EXPECT_EQ(edit.FontColor(), edit.ColorNormal);
  EXPECT_TRUE(ui.MessageTexts().empty());
}

// A reading that changes what the user typed shows the value taken in the
// warning colour, and the dialog's OK tells it once, with the range.
TEST(NumberEdits, TellAChangedTextWithTheRange) {
  struct Case {
    bool Real;
    uint32_t Min;
    double Max;
    const char* Typed;
    const char* Shown;
    const char* Told;  // empty: taken as typed
  };
  const Case cases[] = {
      {true, 0, 0.1, "5", "0.1", "The value must be a number from 0 to 0.1: \"5\" was changed to 0.1."},
      {true, 0, 0.1, "1E-", "0", "The value must be a number from 0 to 0.1: \"1E-\" was changed to 0."},
      {true, 0, 0, "-", "0", "The value must be a number: \"-\" was changed to 0."},
      {true, 0, 0.1, "0.05", "0.05", ""},
      {false, 10, 99, "15", "15", ""},  // passes through "1" below the minimum
      {false, 10, 99, "5", "10", "The value must be a whole number from 10 to 99: \"5\" was changed to 10."},
      {false, 1, 20, "150", "20", "The value must be a whole number from 1 to 20: \"150\" was changed to 20."},
      {false, 0, 0, "4294967295", "0",
       "The value must be a whole number up to 2147483647: \"4294967295\" was changed to 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    TTestModalUI ui;
    std::unique_ptr<TCommonEdit> edit;
    if (c.Real) {
      auto* real = new TRealEdit;
      real->MinValue = c.Min;
      real->MaxValue = c.Max;
      edit.reset(real);
    } else {
      auto* whole = new TCardinalEdit;
      whole->MinValue = c.Min;
      whole->MaxValue = static_cast<uint32_t>(c.Max);
      whole->SetValue(c.Min);
      edit.reset(whole);
    }
    edit->selectAll();
    QTest::keyClick(edit.get(), Qt::Key_Backspace);
    QTest::keyClicks(edit.get(), c.Typed);
    EXPECT_EQ(edit->text().toUpper(), QString(c.Typed));  // the range plays no part while typing
    LeaveFocus(edit.get());
    EXPECT_EQ(edit->text(), QString(c.Shown));
    const bool told = *c.Told != 0;
    EXPECT_EQ(edit->FontColor(), told ? edit->ColorWarning : edit->ColorNormal);
    EXPECT_EQ(edit->InputConfirmed(), !told);
    EXPECT_EQ(ui.MessageTexts(), told ? std::vector<std::string>{c.Told} : std::vector<std::string>{});
    EXPECT_TRUE(edit->InputConfirmed());  // told once: OK again takes the value shown
    EXPECT_EQ(ui.MessageTexts().size(), told ? 1u : 0u);
  }

  // Typing again, or a value set by the program, makes the change old news.
  TTestModalUI ui;
  TRealEdit edit;
  edit.MaxValue = 1;
  edit.selectAll();
  QTest::keyClicks(&edit, "7");
  LeaveFocus(&edit);
  EXPECT_EQ(edit.FontColor(), edit.ColorWarning);
  edit.selectAll();
  QTest::keyClicks(&edit, "0.5");
  EXPECT_EQ(edit.FontColor(), edit.ColorNormal);
  EXPECT_TRUE(edit.InputConfirmed());
  EXPECT_EQ(static_cast<double>(edit.Value()), 0.5);
  edit.selectAll();
  QTest::keyClicks(&edit, "7");
  LeaveFocus(&edit);
  edit.SetValue(0.25);
  EXPECT_TRUE(edit.InputConfirmed());
  EXPECT_TRUE(ui.MessageTexts().empty());
}

// A spin box brings a number beyond its range to the limit on Enter, shows
// it in red, and OK tells the change.
TEST(SpinEdit, TellsANumberBroughtToTheLimit) {
  TTestModalUI ui;
  TSpinEdit box;
  box.setRange(10, 99);
  box.setValue(20);
  box.selectAll();
  QTest::keyClicks(&box, "15");  // through "1", below the minimum
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(box.value(), 15);
  EXPECT_TRUE(box.InputConfirmed());
  box.selectAll();
  QTest::keyClicks(&box, "150");
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(box.value(), 99);
  EXPECT_EQ(box.findChild<QLineEdit*>()->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_FALSE(box.InputConfirmed());
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"The value must be a whole number from 10 to 99: \"150\" was changed to 99."});
  EXPECT_TRUE(box.InputConfirmed());
  box.selectAll();
  QTest::keyClicks(&box, "3");
  EXPECT_NE(box.findChild<QLineEdit*>()->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_FALSE(box.InputConfirmed());  // read here, as OK without Enter does
  EXPECT_EQ(box.value(), 10);
  EXPECT_EQ(ui.MessageTexts().size(), 2u);
}

// --- Recently used files -------------------------------------------------------------------

namespace {
std::vector<std::string> Captions(QMenu& menu) {
  std::vector<std::string> out;
  for (QAction* a : menu.actions())
    if (qobject_cast<TMRUMenuItem*>(a)) out.push_back(a->text().toStdString());
  return out;
}
const char* const kKey = "\\Software\\Quillorane\\Files";
}  // namespace

TEST(RecentFiles, AddMovesToTheTopAndKeepsAtMostMaxItems) {
  TRecentFiles list;
  list.SetMaxItems(10);
  for (int i = 1; i <= 10; ++i) list.Add("/d/f" + std::to_string(i) + ".csv");
  EXPECT_EQ(list.Items().front(), "/d/f10.csv");
  list.Add("/d/F8.CSV");  // third in the list, other letter case
  EXPECT_EQ(list.Items().size(), 10u);
  EXPECT_EQ(list.Items()[0], "/d/F8.CSV");
  EXPECT_EQ(list.Items()[1], "/d/f10.csv");
  EXPECT_EQ(list.Items()[2], "/d/f9.csv");
  list.Add("/d/f11.csv");  // the oldest goes
  EXPECT_EQ(list.Items().back(), "/d/f2.csv");
  EXPECT_TRUE(list.Remove("/D/F11.csv"));
  EXPECT_FALSE(list.Remove("/d/none.csv"));
  list.Add("");
  EXPECT_EQ(list.Items().size(), 9u);
  list.SetMaxItems(0);
  EXPECT_EQ(list.MaxItems(), 1u);
  EXPECT_EQ(list.Items().size(), 1u);
  list.SetMaxItems(1ull << 31);
  EXPECT_EQ(list.MaxItems(), 2147483646u);
}

TEST(RecentFiles, SavingStopsDeletingAtTheFirstGap) {
  TScopedMemorySettings settings;
  settings.Store.WriteString(kKey, "MRU1", "/a.csv");
  settings.Store.WriteString(kKey, "MRU2", "/b.csv");
  settings.Store.WriteString(kKey, "MRU4", "/d.csv");
  TRecentFiles list;
  list.SetMaxItems(10);
  list.Load(kKey);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"/a.csv", "/b.csv", "/d.csv"}));
  list.Save(kKey);
  EXPECT_EQ(settings.Store.ReadString(kKey, "MRU3"), "/d.csv");
  EXPECT_EQ(settings.Store.ReadString(kKey, "MRU4"), "/d.csv");  // the old value stays
  // The stale MRU4 repeats MRU3: the list shows it once.
  list.Load(kKey);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"/a.csv", "/b.csv", "/d.csv"}));

  TRecentFiles untouched;
  untouched.Add("/x.csv");
  untouched.Load("\\Software\\Quillorane\\Nothing");
  EXPECT_EQ(untouched.Items(), std::vector<std::string>{"/x.csv"});
}

TEST(ReOpenMenu, ShowsItemsUnderItsParentAndReportsTheFullName) {
  TScopedMemorySettings settings;
  settings.Store.WriteString(kKey, "MRU1", "/data/a&b/river.csv");
  settings.Store.WriteString(kKey, "MRU2", "/other/river.csv");
  QMenu parent;
  parent.addAction("Other item");
  parent.addAction(new TMRUMenuItem("left over from the form", &parent));
  std::vector<std::string> clicked;
  {
    TReOpenMenu menu;
    menu.SetMaxItems(10);
    menu.SetRegistryPath(kKey);
    EXPECT_EQ(settings.Store.WriteOrder.size(), 2u);  // a load writes nothing back
    menu.SetParentMenuItem(&parent);  // removes the stored item
    menu.OnClick = [&](QObject*, const std::string& name) { clicked.push_back(name); };
    EXPECT_EQ(Captions(parent), (std::vector<std::string>{"/data/a&&b/river.csv", "/other/river.csv"}));
    EXPECT_EQ(parent.actions().size(), 3);

    menu.SetShowFullPath(false);
    EXPECT_EQ(Captions(parent), (std::vector<std::string>{"river.csv", "river.csv"}));
    parent.actions()[2]->trigger();
    EXPECT_EQ(clicked, std::vector<std::string>{"/other/river.csv"});

    menu.Remove("/other/river.csv");
    menu.Add("/new.csv");
    EXPECT_EQ(Captions(parent), (std::vector<std::string>{"new.csv", "river.csv"}));
    // Stored and made durable at once: a program that is killed never
    // reaches its end, and the next start reads the stored list.
    EXPECT_EQ(settings.Store.ReadString(kKey, "MRU1"), "/new.csv");
    EXPECT_FALSE(settings.Store.ValueExists(kKey, "MRU3"));
    EXPECT_GT(settings.Store.Flushes, 0);
  }
  // Destroying the component stores the list.
  EXPECT_EQ(settings.Store.ReadString(kKey, "MRU1"), "/new.csv");
  EXPECT_EQ(settings.Store.ReadString(kKey, "MRU2"), "/data/a&b/river.csv");
  EXPECT_FALSE(settings.Store.ValueExists(kKey, "MRU3"));
}

// A damaged settings file: a blank entry and a name listed twice (in other
// letter case) showed as an empty item and a duplicate, and the blank entry
// was written back at exit.
TEST(RecentFiles, ADamagedListLosesItsBlankAndRepeatedNames) {
  TScopedMemorySettings settings;
  settings.Store.WriteString(kKey, "MRU1", "/data/river.csv");
  settings.Store.WriteString(kKey, "MRU2", "");
  settings.Store.WriteString(kKey, "MRU3", "/DATA/River.csv");
  settings.Store.WriteString(kKey, "MRU4", "  ");
  settings.Store.WriteString(kKey, "MRU5", "/data/lake.csv");
  TRecentFiles list;
  list.SetMaxItems(10);
  list.Load(kKey);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"/data/river.csv", "/data/lake.csv"}));
  list.Save(kKey);
  EXPECT_EQ(settings.Store.ReadString(kKey, "MRU2"), "/data/lake.csv");
  EXPECT_FALSE(settings.Store.ValueExists(kKey, "MRU3"));
}

// A long path made the menu as wide as the screen, cut at its end where the
// file's name is: it loses its middle instead, and the whole name shows in
// the status bar.
TEST(ReOpenMenu, ALongPathIsShortenedInItsMiddle) {
  TScopedMemorySettings settings;
  const std::string folder = "/mnt/share/" + std::string(300, 'x') + "/& more";
  const std::string longName = folder + "/river & lake.csv";
  QMenu parent;
  TReOpenMenu menu;
  menu.SetParentMenuItem(&parent);
  menu.Add(longName);
  menu.Add("/short/lake.csv");
  const std::vector<std::string> captions = Captions(parent);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0], "/short/lake.csv");
  const QString shown = QString::fromStdString(captions[1]);
  EXPECT_TRUE(shown.startsWith("/mnt/share/")) << captions[1];
  EXPECT_TRUE(shown.endsWith("river && lake.csv")) << captions[1];
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << captions[1];
  EXPECT_LE(QFontMetrics(parent.font()).horizontalAdvance(shown),
            QFontMetrics(parent.font()).averageCharWidth() * (TReOpenMenu::MaxCaptionCharacters + 2));
  EXPECT_EQ(parent.actions()[1]->statusTip().toStdString(), longName);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
