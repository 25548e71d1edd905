// The viewer's side of forms: the widgets' host, the submit route through
// the posted message 1124, the control events, and keeping a focused
// control in view.
#include <QGuiApplication>
#include <QImage>

#include "FontRuns.h"
#include "FormControls.h"
#include "FormWidgets.h"
#include "HtmlPane.h"

namespace {
// A focused control this near the view's bottom is scrolled up.
constexpr int ControlBottomMargin = 20;
// A focused link's top is tested against this. With the view at 100 and 400 high, a link at 470
// stays put and one at 471 is scrolled to.
constexpr int LinkBottomMargin = 30;
}  // namespace

// Wires the root section list to the pane. PaintPanel and SectionList must exist already. The
// lambdas hold this pane's pointer, so the list must not call them once the pane is gone.
void THtmlPane::InitForms() {
  FormHost = new TQtControlHost(PaintPanel);
  TSectionList& root = *SectionList;
  root.ControlHost = FormHost;
  root.SubmitRoute = [this](const std::string& action, const std::string& target, const std::string& encType,
                            const std::string& method, const std::vector<std::string>& results) {
    SubmitForwarder(action, target, encType, method, results);
  };
  using TObjectEvent = std::function<void(THtmlPane&, TFormControlObj*, const std::string&)>;
  // Takes the address of the event member, not its present value, so a handler that the host sets
  // or replaces later is still found at call time.
  auto forward = [this](TObjectEvent THtmlPane::*event) {
    return [this, event](TFormControlObj& control, const std::string& text) {
      if (this->*event) (this->*event)(*this, &control, text);
    };
  };
  root.ObjectClick = forward(&THtmlPane::OnObjectClick);
  root.ObjectFocus = forward(&THtmlPane::OnObjectFocus);
  root.ObjectBlur = forward(&THtmlPane::OnObjectBlur);
  root.ObjectChange = forward(&THtmlPane::OnObjectChange);
  root.FileBrowse = [this](TFormControlObj& field, std::string& name) {
    if (OnFileBrowse) OnFileBrowse(*this, &field, name);
  };
  root.OnControlEnter = [this](TFormControlObj* control, TFontObj* link) { ControlEnter(control, link); };
  root.LinkEnter = [this](TFontObj& link) { LinkEnter(link); };
  root.ControlPointerMove = [this](TFormControlObj& control, unsigned shift, int x, int y) {
    ControlPointerMove(control, Qt::KeyboardModifiers(static_cast<int>(shift)), x, y);
  };
  root.PanelCreate = [this](const std::string& name, const std::string& type, const std::string& src,
                            TPanelWindow& panel) {
    if (OnPanelCreate) OnPanelCreate(*this, name, type, src, PanelWidgetOf(panel));
  };
  root.PanelDestroy = [this](TPanelWindow& panel) {
    if (OnPanelDestroy) OnPanelDestroy(*this, PanelWidgetOf(panel));
  };
  // Without a handler panels print their alternative text.
  root.PanelPrint = [this](TPanelWindow& panel, TBitmap& bitmap) {
    if (!OnPanelPrint || bitmap.Empty()) return false;
    // The image paints straight into the bitmap's pixels.
    QImage image(reinterpret_cast<uchar*>(bitmap.Pixels.data()), bitmap.Width(), bitmap.Height(),
                 static_cast<qsizetype>(bitmap.Width()) * 4, QImage::Format_ARGB32);
    // The image borrows the bitmap's memory, four bytes a pixel, so it is good for this call and
    // no longer than the bitmap lives.
    OnPanelPrint(*this, PanelWidgetOf(panel), image);
    return true;
  };
  root.LeftButtonDown = [] { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; };
}

// Keeps the form's data in the pane and posts a message, so the host's answer comes after the
// control's own event code has returned. The fields hold the latest submit.
void THtmlPane::SubmitForwarder(const std::string& action, const std::string& target, const std::string& encType,
                                const std::string& method, const std::vector<std::string>& results) {
  if (!OnFormSubmit) return;
  SubmitAction = action;
  SubmitTarget = target;
  SubmitEncType = encType;
  SubmitMethod = method;
  SubmitResults = results;
  PostMessage(pmFormSubmit);
}

// Called when a control or a link gets the keyboard focus.
void THtmlPane::ControlEnter(TFormControlObj* control, TFontObj* link) {
  const int height = PaintPanel->height();
  const int pos = GetVerticalPosition();
  if (control) {
    const int y = control->YValue;
    // With the view at 1000 and 400 high, y from 1000 to 1380 is left alone; a control at 1390
    // moves the view to 1190, which puts it halfway down.
    if (y >= pos && y <= pos + height - ControlBottomMargin) return;
    SetVerticalPosition(y - height / 2);
    PaintPanel->update();
  } else if (link && !FocusingLink) {
    // FocusingLink is set while a mouse click gives a link the focus: that link is already under
    // the pointer, and scrolling then would move the page away from it.
    const int y = link->LinkY();
    if (y < pos)
      SetVerticalPosition(y);
    else if (y > pos + height - LinkBottomMargin)
      SetVerticalPosition(y - height / 2);
    PaintPanel->update();
  }
}

// Leaves the same pointer state as a mouse click on the link, then posts the click instead of
// calling LinkClick from inside the focus window's event.
void THtmlPane::LinkEnter(TFontObj& link) {
  PointerURL = link.Target().Url;
  PointerTarget = link.Target().Target;
  PointerLinkAttributes = link.Target().Attributes;
  LinkActivated = true;
  PostMessage(pmLinkClick);
}

void THtmlPane::ControlPointerMove(TFormControlObj& control, Qt::KeyboardModifiers shift, int x, int y) {
  PointerTitle = control.Title;
  // A control without a title takes the one HitLink finds at that place. The pointer comes
  // relative to the control: 10 inside a control at 50, with the page scrolled by 30, is document
  // x 90.
  if (PointerTitle.empty() && control.WinControl) {
    std::unique_ptr<TUrlTarget> link;
    TFormControlObj* hit = nullptr;
    WithScreenCanvas([&](TCanvas& canvas) {
      SectionList->HitLink(canvas, x + control.WinControl->Left() + HScrollBar->value(),
                           y + control.WinControl->Top() + SectionList->YOff, link, hit, PointerTitle);
    });
  }
  if (OnMouseMove) OnMouseMove(*this, shift, x, y);
}
