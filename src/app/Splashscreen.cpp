/*
 * Builds the start-up window in its constructor: the controls first, then their picture and text,
 * then its place on the primary screen.
 */
#include "Splashscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>

#include "FormAutoSize.h"
#include "FormRegistry.h"
#include "ProgramPicture.h"

QUILL_REGISTER_FORM(TSplashscreen, new TSplashscreen());

TSplashscreen* Splashscreen = nullptr;

TSplashscreen::TSplashscreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setupUi(this);
  new TFormAutoSize(this);  // inactive
  Image1->setPixmap(QPixmap::fromImage(ProgramPicture(180)));
  Memo1->setPlainText(
      "Version 3.31   2012\n"
      "Trend and equivalence analysis of water quality data\n"
      "Mann-Kendall, seasonal Kendall, GAM and LOESS");
  // Alignment is set per paragraph, so the cursor selects the whole text, not just one line.
  QTextCursor cursor(Memo1->document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignCenter);
  cursor.mergeBlockFormat(centred);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    // On a 1920 wide screen starting at 0, a 400 wide window goes to x = 760.
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
}
