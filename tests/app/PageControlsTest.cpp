// The colour pickers, the font list and the form auto-size, under the
// offscreen platform with the scripted modal interface.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "ColorPickers.h"
#include "FontCombo.h"
#include "FormAutoSize.h"
#include "TestModalUI.h"

namespace {
struct TParent {
  QWidget Window;
  TParent() { Window.resize(400, 300); }
};

TEST(ColorPickCombo, TheSameColourFiresNothingAndTheWidthFollowsTheHeight) {
  TParent p;
  auto* combo = new TColorPickCombo(&p.Window);
  int changes = 0;
  combo->OnChanged = [&](TColorPickCombo&) { ++changes; };
  combo->SetActiveColor(clRed);
  combo->SetActiveColor(clRed);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(combo->ActiveColor(), clRed);
  p.Window.show();  // a hidden widget hears of its new bounds when shown
  combo->setGeometry(100, 50, 300, 22);
  EXPECT_EQ(combo->width(), 22 + 11 + 6);
  // The label, left of the combo and centred on it.
  ASSERT_NE(combo->EditLabel(), nullptr);
  EXPECT_EQ(combo->EditLabel()->objectName(), "SubLabel");
  combo->SetLabelPosition(lpLeft);
  combo->SetLabelSpacing(6);
  combo->SetCaption("Colour");
  const QRect l = combo->EditLabel()->geometry();
  EXPECT_EQ(l.right() + 1 + 6, 100);
  EXPECT_EQ(l.top(), 50 + (22 - l.height()) / 2);
  combo->SetLabelPosition(lpAbove);
  EXPECT_EQ(combo->EditLabel()->geometry().bottom() + 1 + 6, 50);
  EXPECT_EQ(TColorPickCombo::SwatchRect(22), QRect(QPoint(4, 7), QPoint(18, 15)));
}

TEST(ColorPickCombo, ThePaletteMarksTheColourAndChoosesOrDropsNoFill) {
  TParent p;
  auto* combo = new TColorPickCombo(&p.Window);
  TColorPickerForm& form = *TColorPickerForm::Instance();
  combo->SetActiveColor(0x123456);
  combo->showPopup();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Combo, combo);
  EXPECT_EQ(form.Palette.CustomBtn->SqareColor(), 0x123456);
  EXPECT_TRUE(form.Palette.CustomBtn->isChecked());
  EXPECT_FALSE(form.Palette.NoFillBtn->isVisibleTo(&form));
  EXPECT_EQ(form.height(), 180);
  EXPECT_EQ(form.Palette.OtherBtn->text(), "&Other colors...");
  // A palette colour: chosen, and the palette closes.
  form.Palette.Buttons[26]->click();
  EXPECT_EQ(combo->ActiveColor(), 0x0000FF);
  EXPECT_FALSE(form.isVisible());
  // A known colour marks its own button.
  combo->showPopup();
  EXPECT_TRUE(form.Palette.Buttons[26]->isChecked());
  form.hide();
  // "No fill" where allowed.
  combo->SetShowNoFill(true);
  combo->showPopup();
  EXPECT_EQ(form.height(), 200);
  EXPECT_TRUE(form.Palette.NoFillBtn->isVisibleTo(&form));
  form.Palette.NoFillBtn->click();
  EXPECT_EQ(combo->ActiveColor(), clNone);
}

// "Other colors..." opens the dialog at the combo's colour, a palette
// colour or one of its own (it opened at black, or at the last colour
// chosen there).
TEST(ColorPickCombo, OtherColoursCancelledKeepsThePaletteOpen) {
  TParent p;
  auto* combo = new TColorPickCombo(&p.Window);
  TColorPickerForm& form = *TColorPickerForm::Instance();
  TTestModalUI ui;
  TColor offered = clNone;
  for (TColor current : {TColor(0x0000FF), TColor(0x123456)}) {
    combo->SetActiveColor(current);
    combo->showPopup();
    ui.AnswerColor([&](TColorDialogRequest& r) {
      offered = r.Color;
      return false;
    });
    form.Palette.OtherBtn->click();
    EXPECT_EQ(offered, current);
    form.hide();
  }
  combo->SetActiveColor(clBlack);
  combo->showPopup();
  ui.AnswerColor([](TColorDialogRequest&) { return false; });
  form.Palette.OtherBtn->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(combo->ActiveColor(), clBlack);
  ui.AnswerColor([](TColorDialogRequest& r) {
    EXPECT_TRUE(r.FullOpen);
    r.Color = 0x00A0B0;
    return true;
  });
  form.Palette.OtherBtn->click();
  EXPECT_EQ(combo->ActiveColor(), 0x00A0B0);
  EXPECT_EQ(form.Palette.CustomBtn->SqareColor(), 0x00A0B0);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Palette.Busy);
}

// The palette of a combo on a modal dialog, as Graph options and Set text
// font run it, with clicks and keys sent through the window system, which
// keeps them from windows that a modal dialog blocks: the palette, a
// parentless tool window, took none of them.
TEST(ColorPickCombo, ThePaletteTakesClicksAndKeysFromAModalDialog) {
  QDialog dialog;
  dialog.resize(300, 200);
  auto* combo = new TColorPickCombo(&dialog);
  combo->move(50, 50);
  auto* other = new QLineEdit(&dialog);
  other->setGeometry(250, 10, 40, 22);  // beside the palette, not under it
  combo->SetActiveColor(clBlack);
  auto click = [](QWidget* w) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
  };
  auto key = [](int k) {
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup->windowHandle(), static_cast<Qt::Key>(k));
  };
  bool ran = false;
  QTimer::singleShot(0, &dialog, [&] {
    ran = true;
    ASSERT_TRUE(dialog.isModal());
    click(combo);  // drops the palette down
    TColorPickerForm& form = *TColorPickerForm::Instance();
    ASSERT_TRUE(form.isVisible());
    click(form.Palette.Buttons[26]);
    EXPECT_EQ(combo->ActiveColor(), 0x0000FF);
    EXPECT_FALSE(form.isVisible());

    // Keys: the palette opens on the colour chosen; Right and Down move on,
    // Return takes the colour.
    click(combo);
    ASSERT_TRUE(form.isVisible());
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(combo->ActiveColor(), 0x40FFFF);  // button 36: row 5, column 4
    EXPECT_FALSE(form.isVisible());

    // Escape, a click on the combo and a click elsewhere close it without a
    // choice; the click elsewhere reaches the dialog.
    click(combo);
    key(Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    click(combo);
    click(combo);
    EXPECT_FALSE(form.isVisible());
    click(combo);
    click(other);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(combo->ActiveColor(), 0x40FFFF);
    dialog.accept();
  });
  dialog.exec();
  EXPECT_TRUE(ran);
}

TEST(ColorPickCombo, ThePaletteOpensAboveAndFlushRightNearTheScreenCorner) {
  const QSize screen(1280, 1024), form(192, 180);
  EXPECT_EQ(TColorPickCombo::PalettePosition({100, 100}, 22, form, screen), QPoint(100, 100));
  EXPECT_EQ(TColorPickCombo::PalettePosition({1270, 1010}, 22, form, screen), QPoint(1088, 808));
}

TEST(ColorEditor, EscapeCancelsAndAChoiceEndsWithOk) {
  TTestModalUI ui;
  TColorEditor editor;
  EXPECT_EQ(editor.Palette.Buttons.size(), 56u);
  EXPECT_EQ(editor.Palette.Buttons[8]->geometry(), QRect(5, 25, 20, 20));
  EXPECT_EQ(editor.Palette.Buttons[8]->SqareColor(), 0x202020);
  editor.SetColor(clRed);
  ui.AnswerModal([](TModalForm& f) {
    auto& e = dynamic_cast<TColorEditor&>(f);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&e, &escape);
    return e.result();
  });
  EXPECT_EQ(ModalUI().ShowModal(editor), mrCancel);
  EXPECT_TRUE(editor.Escape);
  EXPECT_EQ(editor.Color, clRed);
  ui.AnswerModal([](TModalForm& f) {
    auto& e = dynamic_cast<TColorEditor&>(f);
    e.Palette.Buttons[3]->click();
    return e.result();
  });
  EXPECT_EQ(ModalUI().ShowModal(editor), mrOk);
  EXPECT_EQ(editor.Color, 0x004040);
  EXPECT_FALSE(editor.Palette.NoFillBtn->isVisibleTo(&editor));
}

// --- Font list -------------------------------------------------------------------------------

class FontList : public ::testing::Test {
protected:
  void SetUp() override {
    TFontComboBox::SetFaceSource([] {
      return std::vector<TFontFace>{{"Verdana", "TA"}, {"Symbol", "TS"}, {"Fixed", "R"},     {"@Mincho", "TA"},
                                    {"Arial", "TA"},   {"Tahoma", "TA"}, {"Georgia", "TA"},  {"Courier New", "TA"},
                                    {"Times New Roman", "TA"}, {"Odd", ""}};
    });
  }
  void TearDown() override { TFontComboBox::SetFaceSource(nullptr); }
  static void Choose(TFontComboBox& box, const QString& name) {
    box.showPopup();
    box.setCurrentIndex(box.findText(name));  // the last one of that name: the main list's
    for (int i = box.count() - 1; i >= 0; --i)
      if (box.itemText(i) == name) {
        box.setCurrentIndex(i);
        break;
      }
    box.hidePopup();
  }
  TParent p;
};

TEST_F(FontList, ListsTheKindsAskedForInOrder) {
  TFontComboBox box(&p.Window);
  EXPECT_EQ(box.count(), 7);  // both scalable kinds by default
  box.SetFontTypes(ftTrueTypeAnsi);
  std::vector<std::string> items;
  for (int i = 0; i < box.count(); ++i) items.push_back(box.ItemText(i));
  EXPECT_EQ(items, (std::vector<std::string>{"Arial=TA", "Courier New=TA", "Georgia=TA", "Tahoma=TA",
                                             "Times New Roman=TA", "Verdana=TA"}));
  box.SetFontTypes(ftRaster | ftTrueTypeSymbol);
  EXPECT_EQ(box.count(), 2);
}

TEST_F(FontList, ChosenFacesMoveToTheTopUpToMaxUsed) {
  TFontComboBox box(&p.Window);
  box.SetFontTypes(ftTrueTypeAnsi);
  int clicks = 0;
  box.OnClick = [&](TFontComboBox&) { ++clicks; };
  // The first item: no reordering.
  Choose(box, "Arial");
  EXPECT_EQ(box.FontName(), "Arial");
  EXPECT_EQ(box.UsedCount(), 0);
  EXPECT_EQ(clicks, 1);
  Choose(box, "Tahoma");
  EXPECT_EQ(box.FontName(), "Tahoma");
  EXPECT_EQ(box.UsedCount(), 1);
  EXPECT_EQ(box.ItemText(0), "Tahoma=TA");
  EXPECT_EQ(box.currentIndex(), 0);
  box.showPopup();
  EXPECT_EQ(box.ItemColor(0), clNavy);
  EXPECT_NE(box.ItemColor(1), clNavy);
  box.hidePopup();
  for (const char* f : {"Georgia", "Verdana", "Courier New", "Times New Roman", "Arial"}) Choose(box, f);
  EXPECT_EQ(box.UsedCount(), 5);
  EXPECT_EQ(box.ItemText(0), "Arial=TA");
  EXPECT_EQ(box.count(), 6 + 5);
  // Choosing a used face again moves it up without a copy.
  Choose(box, "Georgia");
  EXPECT_EQ(box.ItemText(0), "Georgia=TA");
  EXPECT_EQ(box.UsedCount(), 5);
  // A face that is not installed changes nothing.
  box.SetFontName("Comic Sans MS");
  EXPECT_EQ(box.FontName(), "Georgia");
  box.SetFontName("Verdana");
  EXPECT_EQ(box.FontName(), "Verdana");
}

TEST_F(FontList, ThePreviewShowsTheHighlightedFaceBesideTheControl) {
  TFontComboBox box(&p.Window);
  box.PreviewItem(box.findText("Georgia"));
  EXPECT_EQ(box.PreviewWindow()->PanelPreview->text(), "AaBbYyZz");
  EXPECT_EQ(box.PreviewWindow()->PanelPreview->font().family(), "Georgia");
  EXPECT_EQ(box.PreviewWindow()->PanelFontName->text(), "Georgia");
  box.SetPreviewText("Sample");
  box.PreviewItem(0);
  EXPECT_EQ(box.PreviewWindow()->PanelPreview->text(), "Sample");
  const QSize screen(1280, 1024), preview(240, 60);
  EXPECT_EQ(TFontComboBox::PreviewPosition(QRect(100, 100, 200, 24), preview, screen), QPoint(300, 124));
  // At the right edge the preview moves to the control's left.
  EXPECT_EQ(TFontComboBox::PreviewPosition(QRect(1080, 100, 200, 24), preview, screen), QPoint(840, 124));
  EXPECT_EQ(TFontComboBox::PreviewPosition(QRect(1080, 990, 200, 24), preview, screen), QPoint(840, 930));
}

// --- Form auto-size -------------------------------------------------------------------------

TEST(FormAutoSize, InactiveKeepsTheStoredSizeAndTheRescaleUsesWholeNumbers) {
  QWidget form;
  form.resize(300, 200);
  TFormAutoSize sizer(&form);
  sizer.DesignTimeSize.ScreenWidth = 640;
  sizer.DesignTimeSize.ScreenHeight = 480;
  sizer.SetAllowAutoSize(true);
  sizer.Loaded();
  form.show();
  EXPECT_EQ(form.size(), QSize(300, 200));
  // Each switch clears the other.
  sizer.SetClientAutoSize(true);
  EXPECT_FALSE(sizer.AllowAutoSize());
  sizer.SetAllowAutoSize(true);
  EXPECT_FALSE(sizer.ClientAutoSize());
  bool scale = false;
  const TFormSize r = sizer.Rescale({308, 227, 300, 200, 96}, 1280, 1024, scale);
  EXPECT_TRUE(scale);
  EXPECT_EQ(r.Height, 200 * 1024 / 480 + 27);
  EXPECT_EQ(r.Width, 300 * 1280 / 640 + 8);
  sizer.CheckPixelsPerInch = true;
  const TFormSize h = sizer.Rescale({308, 227, 300, 200, 120}, 640, 480, scale);
  EXPECT_FALSE(scale);
  EXPECT_EQ(h.Width, 120 * 308 / 96);
  EXPECT_EQ(h.Height, 120 * 227 / 96);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
