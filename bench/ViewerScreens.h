#pragma once
// Cases the viewer's layout benchmarks share: a document painted screen by
// screen from its top to its bottom, and QTextDocument laid out again and
// painted the same way for comparison.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>

#include "QtCanvas.h"
#include "SectionList.h"

constexpr int ScreenWidth = 800, ScreenHeight = 600;

// A screen-sized bitmap and a canvas on it, in the given font when one is
// named.
struct TScreen {
  QImage Image{ScreenWidth, ScreenHeight, QImage::Format_RGB32};
  QPainter Painter{&Image};
  TQtCanvas Canvas{Painter};
  TScreen() = default;
  TScreen(const char* fontName, int fontSize) {
    Canvas.Font.Name = fontName;
    Canvas.Font.Size = fontSize;
  }
};

// Screens from the top to the bottom of the laid-out document, one per
// iteration.
inline void PaintScreens(benchmark::State& state, TSectionList& doc, TScreen& screen) {
  int needed = 0, cursor = 0;
  const int height = doc.LayoutContent(screen.Canvas, 0, ScreenWidth, 0, 0, needed, cursor);
  int y = 0;
  for (auto _ : state) {
    doc.SetTopOffset(y);
    doc.PaintContent(screen.Canvas, Rect(0, 0, ScreenWidth, ScreenHeight), ScreenWidth, 0, 0, 0, 0);
    y = (y + ScreenHeight) % std::max(1, height);
  }
}

// The whole document laid out again at every iteration; its height goes
// to the counters.
inline void RelayoutTextDocument(benchmark::State& state, QTextDocument& doc) {
  int width = ScreenWidth;
  double height = 0;
  for (auto _ : state) {
    doc.setTextWidth(width ^= 1);  // a new width lays the whole document out again
    height = doc.documentLayout()->documentSize().height();
  }
  state.counters["height_px"] = height;
}

inline void PaintTextDocumentScreens(benchmark::State& state, QTextDocument& doc) {
  doc.setTextWidth(ScreenWidth);
  const double height = doc.documentLayout()->documentSize().height();
  QImage image(ScreenWidth, ScreenHeight, QImage::Format_RGB32);
  double y = 0;
  for (auto _ : state) {
    QPainter painter(&image);
    painter.translate(0, -y);
    doc.drawContents(&painter, QRectF(0, y, ScreenWidth, ScreenHeight));
    y += ScreenHeight;
    if (y >= height) y = 0;
  }
}
