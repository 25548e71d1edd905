// The Results page's viewer on the main window, and the main window's
// handlers of its pointer moves and key releases.
#include <cstdint>

#include "HtmlPane.h"
#include "QuilloraneMain.h"
#include "ViewerParser.h"

void TMain::CreateResultViewer() {
  // The viewer shows documents through the HTML parser.
  InstallDocumentParser();
  HtmlPane1 = new THtmlPane(ResultSheet);
  HtmlPane1->setObjectName("HtmlPane1");
  ResultSheetLayout->addWidget(HtmlPane1);
  // The stored form's settings of the viewer.
  HtmlPane1->SetDefBackground(clWhite);
  HtmlPane1->SetBorderStyle(THTMLBorderStyle::htFocused);
  HtmlPane1->DefFontName = "Times New Roman";
  HtmlPane1->SetDefPreFontName("Courier New");
  HtmlPane1->CharSet = 1;  // the default character set
  HtmlPane1->SetNoSelect(true);
  HtmlPane1->SetPrintScale(1.0);
  HtmlPane1->OnMouseMove = [this](THtmlPane&, Qt::KeyboardModifiers, int x, int y) {
    HtmlPane1MouseMove(nullptr, 0, x, y);
  };
  HtmlPane1->OnKeyUp = [this](THtmlPane&, int& key, Qt::KeyboardModifiers) { HtmlPane1KeyUp(nullptr, key, 0); };
}

void TMain::HtmlPane1MouseMove(TObject*, unsigned, int, int) {
  // The steps are read as the unsigned 16-bit values the scroll bar keeps.
  const int large = static_cast<uint16_t>(HtmlPane1->VScrollBar->LargeChange());
  const int small = static_cast<uint16_t>(HtmlPane1->VScrollBar->SmallChange());
  ResultScrollPos = HtmlPane1->GetVerticalMaximum() + large - small;
}

void TMain::HtmlPane1KeyUp(TObject* sender, int&, unsigned shift) { HtmlPane1MouseMove(sender, shift, 0, 0); }
