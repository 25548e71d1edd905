#pragma once
// The print preview and its two small forms. TPreviewForm shows the pages
// of the viewer's document recorded by a metafile printer, one or two side
// by side, at a zoom, with an inch or centimetre grid; it pages, zooms and
// pans with the mouse, and prints a page range through the print dialog
// (printing goes through the viewer, not through the recorded pages).
// TPrnStatusForm shows which page is being formatted or printed and lets
// the user cancel; TGoPageForm asks for a page number.
//
// The main window opens the preview with
//   CountPrintPages (ratio); when ratio > 1, PrintScale := ratio * PrintScale;
//   form := TPreviewForm::CreateForViewer (main, viewer, abort);
//   unless abort, ShowModal (*form).
#include <QCursor>
#include <memory>

#include "MetaFilePrinter.h"
#include "QtModalUI.h"
#include "ui_GoPageForm.h"
#include "ui_PreviewForm.h"
#include "ui_PrnStatusForm.h"

class THtmlPane;

class TPrnStatusForm : public TDialogForm, public Ui::TPrnStatusForm {
  Q_OBJECT
public:
  explicit TPrnStatusForm(QWidget* parent = nullptr);
  bool Canceled = false;  // never reset

  // Records every page of viewer's document into printer while the form
  // shows progress; abort: the user cancelled.
  void RunPreview(THtmlPane& viewer, TMetaFilePrinter& printer, bool& abort);
  // Prints pages fromPage .. toPage on the printer in force.
  void RunPrint(THtmlPane& viewer, int fromPage, int toPage, bool& abort);
  // The viewer's page event while a run goes on.
  void PagePrinting(int numPage, bool& stopPrinting);

public slots:
  void CancelButtonClick();

private:
  void Run(THtmlPane& viewer, bool& abort, const std::function<void()>& work);
};

class TGoPageForm : public TDialogForm, public Ui::TGoPageForm {
  Q_OBJECT
public:
  explicit TGoPageForm(QWidget* parent = nullptr);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The program's own instances, made at start-up and kept until exit; the
// viewer's print runs and the preview make their own.
extern TPrnStatusForm* PrnStatusForm;
extern TGoPageForm* GoPageForm;

class TPreviewForm : public TDialogForm, public Ui::TPreviewForm {
  Q_OBJECT
public:
  explicit TPreviewForm(QWidget* parent = nullptr);
  ~TPreviewForm() override;

  // Records the viewer's pages (showing the status form); abort tells
  // whether the user cancelled. Throws EPrinterError "Printer not
  // available" when nothing can print.
  static std::unique_ptr<TPreviewForm> CreateForViewer(QWidget* owner, THtmlPane& viewer, bool& abort);

  THtmlPane* Viewer = nullptr;
  std::unique_ptr<TMetaFilePrinter> MFPrinter;
  int CurrentPage = 0;  // 0-based
  double Zoom = 1.0;    // 1: the page at its real size on the screen
  bool Panning = false;
  int PanX = 0, PanY = 0;

  int PageCount() const { return MFPrinter ? MFPrinter->GetPageCount() : 0; }
  void SetCurrentPage(int page);
  void UpdatePageButtons();
  // Sizes and places the page panels for the zoom entry chosen.
  void LayoutPages();
  // The zoom tool's click on the first page at (x, y): left zooms in,
  // right zooms out, and the point comes to the middle.
  void ZoomClick(bool left, bool right, int x, int y);
  // Pixels per inch of the form on the screen.
  int FormPixelsPerInch() const;
  // Draws page index into a box of the given size.
  void PaintPage(TCanvas& canvas, int index, int width, int height);

  void BeforeShow() override;
  void AfterClose(int modalResult) override;

public slots:
  void PrintButClick();
  void PrevPageButClick();
  void NextPageButClick();
  void FirstPageSpeedClick();
  void LastPageSpeedClick();
  void PageNumSpeedClick();
  void ZoomBoxChange();
  void FitPageButClick();
  void FitWidthButClick();
  void GridButClick();
  void UnitsBoxChange();
  void ZoomCursorButClick();
  void HandCursorButClick();
  void OnePageButClick();
  void TwoPageButClick();
  void CloseButClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetTool(const QCursor& cursor);
};
