// Fits that the graph offers to others besides drawing them, and the
// fitted-curve overlays drawn over X-Y and seasonal graphs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>

#include "Axes.h"
#include "DateTime.h"
#include "GamSmooth.h"
#include "Loess.h"
#include "ModalUI.h"
#include "NumberFormat.h"
#include "Smoothing.h"
#include "Sorting.h"
#include "TextUtils.h"

namespace {
// Report numbers: the Decimals preference, at most 10 significant digits.
std::string FitNumber(double v) { return FormatNumber(v, Decimals, 10); }
std::string Percent(double fraction) { return FitNumber(fraction * 100) + "%"; }

double MeanOf(const TDynamicDoubleArray& y, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += y[i];
  return n > 0 ? sum / n : 0;
}

// The straight-line fits keep slope and intercept when X or Y has no
// spread; the line is then the level of y (slope 0, the mean), which is
// exact for a constant series. With exactly two pairs the statistics fit
// gives slope 0: the slope of the line through both points is taken
// instead, so the line drawn and reported goes through them.
double LineWithStatistics(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope,
                          double& intercept, double& slopeSE, double& p) {
  const int n = std::min(x.Length(), y.Length());
  slope = 0;
  intercept = MeanOf(y, n);
  int used = 0;
  const double r2 = FitLineWithStatistics(x, y, slope, intercept, slopeSE, p, used);
  if (used == 2 && r2 != MissingValue) {
    double b = 0, a = intercept;
    FitLine(x, y, b, a, used);
    slope = b;
    intercept = a;
  }
  return r2;
}

constexpr int GridPoints = 50;

// The GAM overlays are fitted while a graph is drawn, and a long record
// (50 years of daily values) takes longer to fit than a repaint may. The
// successful fits are kept, keyed by the very values fitted and the df, so
// a graph draws again without refitting until its data or options change.
// A failed fit is tried again at the next drawing, as before.
struct TKeptGamFit {
  TDynamicDoubleArray X, Y;
  int Df = 0;
  bool Tests = false;
  TDynamicDoubleArray Fitted, Predicted;
  double LinearP = 1, NonlinearP = 1;
};
constexpr int kSeasonalGamPoints = 3;
constexpr size_t KeptGamFitCount = 16;  // a page of tiled graphs, each with a curve or two

bool SameValues(const TDynamicDoubleArray& a, const TDynamicDoubleArray& b) {
  if (a.Length() != b.Length()) return false;
  // Bit for bit, so that a NaN matches itself and -0 does not match 0.
  return a.Length() == 0 || std::memcmp(&a[0], &b[0], sizeof(double) * a.Length()) == 0;
}

// GamSmooth (tests false) or GamSmoothWithTests at the prediction grid of
// x, through the kept fits. False, outputs as they were, when the fit failed.
bool KeptGamSmooth(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, int df, bool tests,
                   TDynamicDoubleArray& fitted, TDynamicDoubleArray& predicted, double& linearP, double& nonlinearP) {
  static std::list<TKeptGamFit> kept;  // the most recently used first
  for (auto k = kept.begin(); k != kept.end(); ++k)
    if (k->Df == df && k->Tests == tests && SameValues(k->X, x) && SameValues(k->Y, y)) {
      kept.splice(kept.begin(), kept, k);
      fitted = k->Fitted.Copy();
      predicted = k->Predicted.Copy();
      linearP = k->LinearP;
      nonlinearP = k->NonlinearP;
      return true;
    }
  TKeptGamFit fit{x.Copy(), y.Copy(), df, tests, {}, {}, 1, 1};
  const TDynamicDoubleArray grid = TAxes::PredictionGrid(x);
  const bool ok = tests ? GamSmoothWithTests(x, y, fit.Fitted, df, grid, fit.Predicted, fit.LinearP, fit.NonlinearP, true)
                        : GamSmooth(x, y, fit.Fitted, df, grid, fit.Predicted, true);
  if (tests) {
    linearP = fit.LinearP;
    nonlinearP = fit.NonlinearP;
  }
  if (!ok) return false;
  fitted = fit.Fitted.Copy();
  predicted = fit.Predicted.Copy();
  kept.push_front(std::move(fit));
  if (kept.size() > KeptGamFitCount) kept.pop_back();
  return true;
}

// The engines show their own message boxes (a loess neighbourhood of zero
// width, a GAM without degrees of freedom). A box inside a paint would
// re-enter the paint and come back at every repaint, so while the overlays
// draw their messages join the drawing's, shown once after the paint.
class TDrawingMessages : public IModalUI {
public:
  TDrawingMessages() : Previous(SetModalUI(this)) {}
  ~TDrawingMessages() override { SetModalUI(Previous); }
  TDrawingMessages(const TDrawingMessages&) = delete;
  TDrawingMessages& operator=(const TDrawingMessages&) = delete;

  int MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons) override {
    Texts.push_back(text);
    Kinds.push_back(kind);
    if (!Hold) ReportDrawMessage(text, kind);
    if (buttons & mbOK) return mrOk;
    return buttons & mbCancel ? mrCancel : mrNo;
  }
  int ShowModal(TModalForm& form) override { return Outer().ShowModal(form); }
  bool OpenDialog(TFileDialogRequest& request) override { return Outer().OpenDialog(request); }
  bool SaveDialog(TFileDialogRequest& request) override { return Outer().SaveDialog(request); }
  bool PrintDialog(TPrintDialogRequest& request) override { return Outer().PrintDialog(request); }
  bool PrinterSetupDialog() override { return Outer().PrinterSetupDialog(); }
  bool FontDialog(TFontDialogRequest& request) override { return Outer().FontDialog(request); }
  // The messages it took, in order.
  std::vector<std::string> Texts;
  std::vector<TMsgDlgType> Kinds;
  // Holds the messages back from the drawing's until Release.
  bool Hold = false;
  void Release() {
    for (size_t i = 0; i < Texts.size(); ++i) ReportDrawMessage(Texts[i], Kinds[i]);
    Hold = false;
  }

private:
  IModalUI* Previous;
  // The interface in force before (the stand-in when there was none).
  IModalUI& Outer() {
    SetModalUI(Previous);
    IModalUI& outer = ModalUI();
    SetModalUI(this);
    return outer;
  }
};

// The report's word on a symmetric loess whose robustness updates stopped
// early (TLoess::RobustnessCutShort).
std::string LoessRobustnessNote(const TLoess& engine, const std::string& series, const std::string& xName) {
  const std::string passes = engine.Iterations == 0 ? "without robustness iterations: the first"
                                                    : "with " + std::to_string(engine.Iterations) +
                                                          " robustness iterations: the next";
  return "Loess (2D) of " + series + " fitted " + passes + " gave every point near some " +
         (xName.empty() ? std::string("X") : xName) + " a weight of 0";
}

class TSavedPen {
public:
  explicit TSavedPen(TCanvas& c) : Canvas(c), Pen(c.Pen) {}
  ~TSavedPen() { Canvas.Pen = Pen; }
  TSavedPen(const TSavedPen&) = delete;
  TSavedPen& operator=(const TSavedPen&) = delete;

private:
  TCanvas& Canvas;
  TPen Pen;
};
}  // namespace

double FitLevelLine(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope, double& intercept) {
  const int n = std::min(x.Length(), y.Length());
  slope = 0;
  intercept = MeanOf(y, n);
  int used = 0;
  return FitLine(x, y, slope, intercept, used);
}

bool Logarithms(const TDynamicDoubleArray& values, TDynamicDoubleArray& logs) {
  logs = TDynamicDoubleArray(values.Length());
  for (int i = 0; i < values.Length(); ++i) {
    if (!(values[i] > 0)) return false;
    logs[i] = std::log(values[i]);
  }
  return true;
}

bool HasNonPositive(const TDynamicDoubleArray& x, const TDynamicDoubleDoublearray& series, int index) {
  for (double v : x)
    if (!(v > 0)) return true;
  if (index < 0 || index >= series.Length()) return false;
  for (double v : series[index])
    if (!(v > 0)) return true;
  return false;
}

void ColorRamp(std::span<TColor> colors, TColor fromColor, TColor toColor, uint8_t count) {
  const size_t n = std::min<size_t>(count, colors.size());
  TColor channelFrom[3], channelTo[3];
  for (int c = 0; c < 3; ++c) {
    channelFrom[c] = (fromColor >> (8 * c)) & 0xFF;
    channelTo[c] = (toColor >> (8 * c)) & 0xFF;
  }
  for (size_t i = 0; i < n; ++i) {
    TColor color = 0;
    for (int c = 0; c < 3; ++c) {
      const double step = (static_cast<double>(channelTo[c]) - channelFrom[c]) / count;
      const auto v = static_cast<TColor>(std::trunc(channelFrom[c] + static_cast<double>(i) * step));
      color |= (v & 0xFF) << (8 * c);
    }
    colors[i] = color;
  }
}

TDynamicDoubleArray TAxes::PredictionGrid(const TDynamicDoubleArray& x) {
  TDynamicDoubleArray grid(GridPoints);
  if (x.Empty()) return grid;
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  for (int k = 0; k < GridPoints; ++k) grid[k] = *lo + k * (*hi - *lo) / (GridPoints - 1);
  return grid;
}

void TAxes::AddFitLine(const std::string& line) { FitReport.AddObject(line, new TInteger(0)); }

std::string TAxes::FormulaX() const { return DateAxis && Trim(XTitle).empty() ? std::string("Date") : XTitle; }

std::string TAxes::DayCountNote() const {
  if (!DateAxis) return {};
  // A date enters a fitted line as the count of days from day 0; without
  // that a reader cannot use the coefficients.
  const std::string dayZero = DateFormat.empty() ? DateToStr(0) : TAxes::FormatDate(0, DateFormat);
  return " (" + FormulaX() + " in days from " + dayZero + ")";
}

std::string TAxes::FitSeriesName(int index) const {
  if (YSeries.Length() < 2 || index < 0 || index >= LegendNames.Length() || Trim(LegendNames[index]).empty())
    return YTitle;
  return Trim(LegendNames[index]);
}

std::string TAxes::ExplainedBy(int index, const std::string& method) const {
  if (YSeries.Length() < 2) return "Variation about mean explained by " + method;
  return "Variation of " + FitSeriesName(index) + " about mean explained by " + method;
}

bool TAxes::LoessCurve(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double span, int /*iterations*/,
                       TDynamicDoubleArray& fitted, TDynamicDoubleArray& xOut) {
  xOut = x;
  TDynamicDoubleDoublearray predictors(1);
  predictors[0] = x.Copy();
  TLoess engine;
  if (engine.Fit(y, predictors, span, 1, false, TDynamicIntegerArray(), TDynamicIntegerArray(), false,
                 "interpolate", "approximate"))
    fitted = engine.Fitted;
  else
    ShowLoess = false;
  return true;
}

void TAxes::LinearFit(int index, double& slope, double& intercept, double& slopeSE, double& df, double& p) {
  p = 1;
  intercept = 0;
  if (index < 0 || index >= YSeries.Length()) return;
  // The arrays are shared buffers: the fit gets copies.
  const TDynamicDoubleArray x = XValues.Copy(), y = YSeries[index].Copy();
  df = std::min(x.Length(), y.Length()) - 2;
  const double r2 = LineWithStatistics(x, y, slope, intercept, slopeSE, p);
  if (r2 == MissingValue || NoFitReport) return;
  AddFitLine("Linear Regression " + FitSeriesName(index) + " = " + FitNumber(slope) + " * " + FormulaX() + " + " +
             FitNumber(intercept) + DayCountNote());
  AddFitLine(ExplainedBy(index, "linear regression") + " = " + Percent(r2));
}

void TAxes::LogLogFit(int index, double& slope, double& intercept, double& slopeSE, double& df, double& p) {
  p = 1;
  intercept = 0;
  if (index < 0 || index >= YSeries.Length()) {
    slope = MissingValue;
    return;
  }
  // Values without a logarithm stay 0 in the work arrays; the fit is then
  // not defined and is neither reported nor returned.
  auto logs = [](const TDynamicDoubleArray& v) {
    TDynamicDoubleArray r(v.Length());
    for (int i = 0; i < v.Length(); ++i) r[i] = v[i] > 0 ? std::log(v[i]) : 0;
    return r;
  };
  const TDynamicDoubleArray lx = logs(XValues), ly = logs(YSeries[index]);
  df = std::min(lx.Length(), ly.Length()) - 2;
  const double r2 = LineWithStatistics(lx, ly, slope, intercept, slopeSE, p);
  const bool undefined = HasNonPositive(XValues, YSeries, index);
  if (r2 != MissingValue && !undefined && !NoFitReport) {
    AddFitLine("Log-log Regression " + FitSeriesName(index) + " = " + FitNumber(slope) + " * " + FormulaX() +
               " + " + FitNumber(intercept) + DayCountNote());
    AddFitLine(ExplainedBy(index, "log-log regression") + " = " + Percent(r2));
  }
  if (undefined || r2 == MissingValue) slope = MissingValue;
}

bool TAxes::GamFit(int index, double& slope, double& intercept, double& linearP, double& nonlinearP) {
  if (index < 0 || index >= YSeries.Length() || YSeries[index].Length() < 2) return false;
  GamSmoothTests(XValues, YSeries[index], GamDf, slope, intercept, linearP, nonlinearP, true);
  return slope != MissingValue;
}

void TAxes::QuantileFit(int index, double& slope, double& intercept) {
  intercept = 0;
  if (index < 0 || index >= YSeries.Length()) return;
  const TDynamicDoubleArray x = XValues.Copy(), y = YSeries[index].Copy();
  FitQuantileLine(x, y, slope, Quantile, intercept, false);
}

// --- Overlays ----------------------------------------------------------------

TColor TAxes::CurveColor(int legendIndex) const {
  return legendIndex < LegendLineColors.Length() ? LegendLineColors[legendIndex] : LineColor;
}

void TAxes::DrawCurve(TCanvas& canvas, const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, bool zAxis) {
  const int n = std::min(x.Length(), y.Length());
  std::vector<TPoint> points;
  points.reserve(n);
  for (int k = 0; k < n; ++k) points.push_back({XToPixel(x[k]), zAxis ? ZToPixel(y[k]) : YToPixel(y[k])});
  DrawClippedPolyline(canvas, std::move(points));
}

void TAxes::DrawOverlays(TCanvas& canvas, bool zAxis) {
  if (!SeriesLines && !ShowPoints) return;
  TSavedPen saved(canvas);
  TDrawingMessages messages;
  if (zAxis) {
    if (ZTitle.empty() || ZSeries.Empty()) return;
    if (ShowLinear) DrawLinearOverlayZ(canvas);
    if (ShowQuantile) DrawQuantileOverlayZ(canvas);
    if (ShowLogLog && !NoLogLog) DrawLogLogOverlayZ(canvas);
    if (ShowLowess) DrawLowessOverlayZ(canvas);
    if (ShowLoess) DrawLoessOverlayZ(canvas);
    if (ShowGam) DrawGamOverlayZ(canvas);
    return;
  }
  if (ShowLinear) DrawLinearOverlay(canvas);
  if (ShowQuantile) DrawQuantileOverlay(canvas);
  if (ShowLogLog && !NoLogLog) DrawLogLogOverlay(canvas);
  if (ShowLowess) DrawLowessOverlay(canvas);
  if (ShowLoess) DrawLoessOverlay(canvas);
  if (ShowGam) {
    if (GraphKind == gkSeasonal)
      DrawSeasonalGamOverlay(canvas);
    else
      DrawGamOverlay(canvas);
  }
}

void TAxes::DrawLinearOverlay(TCanvas& canvas) { LinearOverlay(canvas, false); }
void TAxes::DrawQuantileOverlay(TCanvas& canvas) { QuantileOverlay(canvas, false); }
void TAxes::DrawLogLogOverlay(TCanvas& canvas) { LogLogOverlay(canvas, false); }
void TAxes::DrawLowessOverlay(TCanvas& canvas) { LowessOverlay(canvas, false); }
void TAxes::DrawLoessOverlay(TCanvas& canvas) { LoessOverlay(canvas, false); }
void TAxes::DrawGamOverlay(TCanvas& canvas) { GamOverlay(canvas, false); }
void TAxes::DrawLinearOverlayZ(TCanvas& canvas) { LinearOverlay(canvas, true); }
void TAxes::DrawQuantileOverlayZ(TCanvas& canvas) { QuantileOverlay(canvas, true); }
void TAxes::DrawLogLogOverlayZ(TCanvas& canvas) { LogLogOverlay(canvas, true); }
void TAxes::DrawLowessOverlayZ(TCanvas& canvas) { LowessOverlay(canvas, true); }
void TAxes::DrawLoessOverlayZ(TCanvas& canvas) { LoessOverlay(canvas, true); }
void TAxes::DrawGamOverlayZ(TCanvas& canvas) { GamOverlay(canvas, true); }

void TAxes::DrawFittedLine(TCanvas& canvas, double slope, double intercept, int legendIndex, bool zAxis) {
  canvas.Pen.Color = CurveColor(legendIndex);
  const double y1 = intercept + slope * XMin, y2 = intercept + slope * XMax;
  if (zAxis)
    LineDataZ(canvas, XMin, y1, XMax, y2);
  else
    LineData(canvas, XMin, y1, XMax, y2);
}

void TAxes::LinearOverlay(TCanvas& canvas, bool zAxis) {
  const TDynamicDoubleDoublearray& series = zAxis ? ZSeries : YSeries;
  const int offset = zAxis ? YSeries.Length() : 0;
  for (int i = 0; i < series.Length(); ++i) {
    double slope = 0, intercept = 0;
    bool drawn;
    if (zAxis) {
      drawn = FitLevelLine(XValues, series[i], slope, intercept) != MissingValue;
    } else {
      double slopeSE = 0, df = 0;
      LinearFit(i, slope, intercept, slopeSE, df, LinearP);
      drawn = std::min(XValues.Length(), series[i].Length()) >= 2;
    }
    if (!drawn) continue;
    DrawFittedLine(canvas, slope, intercept, offset + i, zAxis);
  }
}

void TAxes::QuantileOverlay(TCanvas& canvas, bool zAxis) {
  const TDynamicDoubleDoublearray& series = zAxis ? ZSeries : YSeries;
  const int offset = zAxis ? YSeries.Length() : 0;
  for (int i = 0; i < series.Length(); ++i) {
    double slope = 0, intercept = 0;
    if (zAxis) {
      const TDynamicDoubleArray x = XValues.Copy(), y = series[i].Copy();
      FitQuantileLine(x, y, slope, Quantile, intercept, false);
    } else {
      QuantileFit(i, slope, intercept);
      // Like every other curve, the line says what it is in the report.
      if (!NoFitReport && std::min(XValues.Length(), series[i].Length()) >= 2)
        AddFitLine("Quantile Regression (" + FormatNumber(Quantile * 100, 0, 3) + "%) " + FitSeriesName(i) + " = " +
                   FitNumber(slope) + " * " + FormulaX() + " + " + FitNumber(intercept) + DayCountNote());
    }
    DrawFittedLine(canvas, slope, intercept, offset + i, zAxis);
  }
}

void TAxes::LogLogOverlay(TCanvas& canvas, bool zAxis) {
  const TDynamicDoubleDoublearray& series = zAxis ? ZSeries : YSeries;
  const int offset = zAxis ? YSeries.Length() : 0;
  TDynamicDoubleArray lx;
  if (!Logarithms(XValues, lx)) {
    if (!NoFitReport) AddFitLine("Negative or zero value of X");
    return;
  }
  // The curve's X: 51 points over the axis, those above 0.
  std::vector<double> kept;
  for (int p = 0; p <= 50; ++p) {
    const double x = XMin + p * (XMax - XMin) / 50;
    if (x > 0) kept.push_back(x);
  }
  const TDynamicDoubleArray curveX = TDynamicDoubleArray::FromVector(kept);
  for (int q = 0; q < series.Length(); ++q) {
    TDynamicDoubleArray ly;
    if (!Logarithms(series[q], ly)) {
      if (!NoFitReport) AddFitLine(YSeries.Length() < 2 ? "Negative or zero value of Y" : "Negative or zero value of " + FitSeriesName(q));
      return;
    }
    double b = 0, a = 0;
    const double r2 = FitLevelLine(lx, ly, b, a);
    // Fewer than two pairs give no line.
    if (r2 == MissingValue) continue;
    if (!zAxis && !NoFitReport) {
      AddFitLine("Log-log Regression " + FitSeriesName(q) + " = " + FitNumber(std::exp(a)) + " * " + FormulaX() +
                 "^" + FitNumber(b) + DayCountNote());
      TDynamicDoubleArray atData(lx.Length());
      for (int i = 0; i < lx.Length(); ++i) atData[i] = std::exp(a + b * lx[i]);
      const int n = std::min(lx.Length(), series[q].Length());
      TDynamicDoubleArray observed(n);
      for (int i = 0; i < n; ++i) observed[i] = series[q][i];
      // One series keeps the two blanks of the report users know.
      AddFitLine((YSeries.Length() < 2 ? "Variation  about mean explained by log-log" : ExplainedBy(q, "log-log")) +
                 " = " + Percent(RSquared(observed, atData)));
    }
    TDynamicDoubleArray curveY(curveX.Length());
    for (int p = 0; p < curveX.Length(); ++p) curveY[p] = std::exp(a + b * std::log(curveX[p]));
    canvas.Pen.Color = CurveColor(offset + q);
    DrawCurve(canvas, curveX, curveY, zAxis);
  }
}

void TAxes::LowessOverlay(TCanvas& canvas, bool zAxis) {
  const TDynamicDoubleDoublearray& series = zAxis ? ZSeries : YSeries;
  const int offset = zAxis ? YSeries.Length() : 0;
  const TDynamicDoubleArray x = XValues.Copy();
  for (int j = 0; j < series.Length(); ++j) {
    const int n = std::min(x.Length(), series[j].Length());
    // A smooth needs two points.
    if (n < 2) continue;
    TDynamicDoubleArray px(n), y(n);
    for (int i = 0; i < n; ++i) {
      px[i] = x[i];
      y[i] = series[j][i];
    }
    TDynamicDoubleArray smoothed, rw;
    Lowess(px, y, LowessIterations, Span, smoothed, rw);
    if (!zAxis && !NoFitReport)
      AddFitLine(ExplainedBy(j, "lowess") + " = " + Percent(RSquared(y, smoothed)));
    SortDoublesWithDoubles(px, smoothed);
    canvas.Pen.Color = CurveColor(offset + j);
    DrawCurve(canvas, px, smoothed, zAxis);
  }
}

void TAxes::LoessOverlay(TCanvas& canvas, bool zAxis) {
  SortByX();
  const TDynamicDoubleDoublearray& series = zAxis ? ZSeries : YSeries;
  const int offset = zAxis ? YSeries.Length() : 0;
  const int n = XValues.Length();
  if (n == 0) return;
  TDynamicDoubleDoublearray grid(1);
  grid[0] = PredictionGrid(XValues);
  for (int q = 0; q < series.Length(); ++q) {
    if (series[q].Length() < n) continue;  // no response for some X
    TDynamicDoubleArray y(n);
    for (int i = 0; i < n; ++i) y[i] = series[q][i];
    TDynamicDoubleDoublearray predictors(1);
    predictors[0] = XValues.Copy();
    TLoess engine;
    // The engine's own messages. A fit that fails says why in the report,
    // in place of a box: the box came back after every repaint, each of
    // which fits again. Without a report line they are shown as before.
    TDrawingMessages engineMessages;
    const bool reports = !zAxis && !NoFitReport;
    engineMessages.Hold = reports;
    const bool fitted = engine.Fit(y, predictors, Span, 1, false, TDynamicIntegerArray(), TDynamicIntegerArray(),
                                   false, "interpolate", "approximate");
    if (!fitted && reports) {
      AddFitLine("Loess (2D) of " + FitSeriesName(q) + " not fitted: " +
                 (engineMessages.Texts.empty() ? std::string("the local fits failed") : engineMessages.Texts.back()));
      return;
    }
    if (engineMessages.Hold) engineMessages.Release();
    if (!fitted) return;
    if (!zAxis && !NoFitReport) {
      AddFitLine(ExplainedBy(q, "loess (2D)") + " = " + Percent(RSquared(y, engine.Fitted)));
      if (engine.RobustnessCutShort) AddFitLine(LoessRobustnessNote(engine, FitSeriesName(q), XTitle));
    }
    TDynamicDoubleArray fit, se;
    TDynamicDoubleDoublearray points(1);
    points[0] = grid[0].Copy();
    engine.Predict(points, true, fit, se);
    const TColor color = CurveColor(offset + q);
    canvas.Pen.Color = color;
    DrawCurve(canvas, grid[0], fit, zAxis);
    if (!Showsd) continue;
    TColor ramp[3];
    ColorRamp(ramp, color, clWhite, 3);
    TDynamicDoubleArray upper, lower;
    engine.ConfidenceLimits(fit, se, GridPoints, ConfidenceLevel / 100.0, upper, lower);
    canvas.Pen.Color = ramp[2];
    DrawCurve(canvas, grid[0], upper, zAxis);
    DrawCurve(canvas, grid[0], lower, zAxis);
  }
}

void TAxes::GamOverlay(TCanvas& canvas, bool zAxis) {
  const TDynamicDoubleDoublearray& series = zAxis ? ZSeries : YSeries;
  const int offset = zAxis ? YSeries.Length() : 0;
  const TDynamicDoubleArray grid = PredictionGrid(XValues);
  for (int s = 0; s < series.Length(); ++s) {
    if (series[s].Length() < 2) continue;
    TDynamicDoubleArray fitted, predicted;
    double linearP = GamLinearP, nonlinearP = GamNonlinearP;
    KeptGamSmooth(XValues, series[s], GamDf, !zAxis, fitted, predicted, linearP, nonlinearP);
    if (!zAxis) {
      GamLinearP = linearP;
      GamNonlinearP = nonlinearP;
    }
    if (predicted.Length() < 2) continue;
    if (!zAxis && !NoFitReport) {
      const int n = std::min(series[s].Length(), fitted.Length());
      TDynamicDoubleArray observed(n);
      for (int i = 0; i < n; ++i) observed[i] = series[s][i];
      AddFitLine(ExplainedBy(s, "Gam") + " = " + Percent(RSquared(observed, fitted)));
    }
    canvas.Pen.Color = CurveColor(offset + s);
    DrawCurve(canvas, grid, predicted, zAxis);
  }
}

void TAxes::DrawSeasonalGamOverlay(TCanvas& canvas) {
  // Two points leave a seasonal curve no degree of freedom (the smooth's df
  // comes down to a line through them, and the fit asks about it in a box):
  // no curve below three.
  if (YSeries.Empty() || std::min(XValues.Length(), YSeries[0].Length()) < kSeasonalGamPoints) return;
  const TDynamicDoubleArray grid = PredictionGrid(XValues);
  TDynamicDoubleArray fitted, predicted;
  double linearP = 1, nonlinearP = 1;
  KeptGamSmooth(XValues, YSeries[0], GamDf, false, fitted, predicted, linearP, nonlinearP);
  if (predicted.Length() != GridPoints) return;
  canvas.Pen.Color = CurveColor(0);
  DrawCurve(canvas, grid, predicted, false);
  if (YSeries.Length() < 2) return;
  // Series 1 becomes the observations less their seasonal smooth.
  TDynamicDoubleArray& adjusted = YSeries[1];
  const int n = std::min({YSeries[0].Length(), fitted.Length(), adjusted.Length()});
  for (int r = 0; r < n; ++r) adjusted[r] = YSeries[0][r] - fitted[r];
  {
    const TPen pen = canvas.Pen;
    const TBrush brush = canvas.Brush;
    canvas.Font.Size = LegendFontSize;
    TDynamicDoubleDoublearray markers(1);
    markers[0] = adjusted;
    DrawMarkerSeries(canvas, markers, 1, false, true);
    canvas.Font.Size = AxesFontSize;
    canvas.Pen = pen;
    canvas.Brush = brush;
  }
  TDynamicDoubleArray fitted1, predicted1;
  KeptGamSmooth(XValues, adjusted, 7, false, fitted1, predicted1, linearP, nonlinearP);
  if (predicted1.Length() < 2) return;
  canvas.Pen.Color = CurveColor(1);
  DrawCurve(canvas, grid, predicted1, false);
}
