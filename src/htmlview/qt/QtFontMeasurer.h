#pragma once
// The screen's fonts for the style code, measured the way the viewer lays
// text out: fonts by pixel size at 96 logical pixels per inch, through
// Qt's font metrics. The metric-compatible Liberation faces stand in for
// Times New Roman, Arial and Courier New. THtmlPane installs it.
#include "StyleFonts.h"

class TQtFontMeasurer : public TFontMeasurer {
public:
  TFontMeasure Measure(const std::string& face, int charHeight, unsigned style, uint8_t charset) override;
  std::string InstalledFace(const std::string& face) override;
};

// Installs one measurer for the whole program (once; later calls do
// nothing).
void InstallQtFontMeasurer();
