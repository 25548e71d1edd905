#pragma once
// The screen's fonts for the style code, measured the way the viewer lays
// text out: fonts by pixel size at 96 logical pixels per inch, through
// Qt's font metrics. The metric-compatible Liberation faces stand in for
// Times New Roman, Arial and Courier New. THtmlPane installs it.
#include <QGuiApplication>
#include <QPointer>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "StyleFonts.h"

// Answers are kept until the application's fonts change: every styled
// element asks, and each question costs the font configuration a fraction
// of a millisecond.
class TQtFontMeasurer : public TFontMeasurer {
public:
  TFontMeasure Measure(const std::string& face, int charHeight, unsigned style, uint8_t charset) override;
  std::string InstalledFace(const std::string& face) override;

private:
  std::unordered_map<std::string, std::string> Installed;
  std::map<std::tuple<std::string, int, unsigned, uint8_t>, TFontMeasure> Measured;
  QPointer<QGuiApplication> Watched;  // whose font changes clear the answers
  void WatchFontChanges();
};

// Installs one measurer for the whole program (once; later calls do
// nothing).
void InstallQtFontMeasurer();
