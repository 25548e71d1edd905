/*
 * Resizes a form at its first show, either to its designed client height or in proportion to the
 * screen. Loaded installs an event filter on the form, the filter passes the Show event to
 * FirstShow, and FirstShow applies the size from Rescale and then adjusts the direct children.
 * Active must be set before Loaded is called, and it is cleared after a successful run, so later
 * shows change nothing.
 */
#include "FormAutoSize.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include "ModalUI.h"

TFormAutoSize::TFormAutoSize(QWidget* form) : QObject(form), Form(form) { setObjectName("FormAutoSize1"); }

void TFormAutoSize::SetClientAutoSize(bool value) {
  ClientAuto = value;
  if (value) AllowAuto = false;
}

void TFormAutoSize::SetAllowAutoSize(bool value) {
  AllowAuto = value;
  if (value) ClientAuto = false;
}

void TFormAutoSize::Loaded() {
  if (!Active || Watching || !Form) return;
  Form->installEventFilter(this);
  Watching = true;
}

bool TFormAutoSize::eventFilter(QObject* watched, QEvent* event) {
  // The form is resized before it handles the Show event itself, which the base call then lets
  // through.
  if (watched == Form && event->type() == QEvent::Show) FirstShow();
  return QObject::eventFilter(watched, event);
}

// Only the client area follows the screen; the borders are added back unscaled. A 408 x 330 frame
// round a 400 x 300 client, designed for 800 x 600 and shown on 1600 x 1200, becomes 808 x 630.
// Going from 96 to 120 pixels per inch then scales the whole frame to 1010 x 787.
TFormSize TFormAutoSize::Rescale(const TFormSize& form, int screenWidth, int screenHeight,
                                 bool& scaleContents) const {
  TFormSize r = form;
  scaleContents = false;
  const TDesignTimeSize& d = DesignTimeSize;
  if ((screenWidth != d.ScreenWidth || screenHeight != d.ScreenHeight) && d.ScreenWidth > 0 && d.ScreenHeight > 0) {
    r.Height = form.ClientHeight * screenHeight / d.ScreenHeight + (form.Height - form.ClientHeight);
    r.Width = form.ClientWidth * screenWidth / d.ScreenWidth + (form.Width - form.ClientWidth);
    scaleContents = true;
  }
  if (CheckPixelsPerInch && form.PixelsPerInch != d.PixelsPerInch && d.PixelsPerInch > 0) {
    r.Height = form.PixelsPerInch * r.Height / d.PixelsPerInch;
    r.Width = form.PixelsPerInch * r.Width / d.PixelsPerInch;
  }
  return r;
}

void TFormAutoSize::FirstShow() {
  if (!Active) return;
  try {
    if (ClientAuto && Form->height() != DesignTimeSize.ClientHeight)
      Form->resize(Form->width(), DesignTimeSize.ClientHeight);
    if (AllowAuto) {
      const int w0 = Form->frameGeometry().width();
      const QRect client = Form->geometry();
      const QRect frame = Form->frameGeometry();
      QSize screen(DesignTimeSize.ScreenWidth, DesignTimeSize.ScreenHeight);
      if (QScreen* s = Form->screen()) screen = s->geometry().size();
      bool scaleContents = false;
      const TFormSize r = Rescale({frame.width(), frame.height(), client.width(), client.height(), Form->logicalDpiY()},
                                  screen.width(), screen.height(), scaleContents);
      // resize() takes the size without the frame, so the borders are subtracted again.
      Form->resize(r.Width - (frame.width() - client.width()), r.Height - (frame.height() - client.height()));
      // Both axes use the width factor, so children keep their proportions on a screen of another
      // shape.
      if (scaleContents && DesignTimeSize.ScreenWidth > 0)
        for (QWidget* child : Form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          const QRect g = child->geometry();
          child->setGeometry(g.x() * screen.width() / DesignTimeSize.ScreenWidth,
                             g.y() * screen.width() / DesignTimeSize.ScreenWidth,
                             g.width() * screen.width() / DesignTimeSize.ScreenWidth,
                             g.height() * screen.width() / DesignTimeSize.ScreenWidth);
        }
      // Fonts follow the frame's width: from 408 to 808, a 10 point font becomes 19. A font set in
      // pixels reports a point size of -1 and keeps its size.
      if (CheckFontSize && r.Width != w0 && w0 > 0)
        for (QWidget* child : Form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          if (!child->testAttribute(Qt::WA_SetFont)) continue;  // takes its parent's font
          QFont f = child->font();
          if (f.pointSize() > 0) f.setPointSize(r.Width * f.pointSize() / w0);
          child->setFont(f);
        }
    }
    Active = false;  // once
  } catch (const std::exception& e) {
    // The next show tries again, starting from whatever size the form has by then.
    MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);  // Active stays set
  }
}
