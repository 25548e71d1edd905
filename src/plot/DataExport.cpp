#include "DataExport.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "DateTime.h"
#include "GamSmooth.h"
#include "Loess.h"
#include "NumberFormat.h"
#include "Smoothing.h"
#include "StringList.h"
#include "Streams.h"
#include "TextUtils.h"

namespace {
// Table numbers: fixed with the Decimals preference and 10 significant
// digits; curve numbers: 2 decimals and 6 significant digits.
constexpr int TablePrecision = 10;
constexpr int CurveDecimals = 2;
constexpr int CurvePrecision = 6;
// Points whose loess standard errors are computed together: the operator
// behind them holds this many rows of the data's length.
constexpr int BandBlock = 256;

std::string TableNumber(double x) { return FormatNumber(x, Decimals, TablePrecision); }

// The first n entries of a series as a plain array.
TDynamicDoubleArray Head(const TDynamicDoubleArray& a, int n) {
  TDynamicDoubleArray r(n);
  for (int i = 0; i < n; ++i) r[i] = a[i];
  return r;
}

// The name a fitted column gives its series: the legend's, else the Y
// axis title, else its place.
std::string SeriesHeading(const TAxes& a, int s) {
  if (s < a.LegendNames.Length() && !Trim(a.LegendNames[s]).empty()) return Trim(a.LegendNames[s]);
  if (!Trim(a.YTitle).empty()) return Trim(a.YTitle);
  return "series " + std::to_string(s + 1);
}

// The surface of a contour graph, one line per grid point: x, y and the
// model's value there (the grid's YSeries is indexed [x][y]).
void SurfaceTable(const TAxes& a, TStringList& lines) {
  lines.Add((a.XTitle.empty() ? std::string("X") : a.XTitle) + "\t" + (a.YTitle.empty() ? std::string("Y") : a.YTitle) +
            "\t" + (a.PredictedName.empty() ? std::string("Predicted value") : a.PredictedName));
  for (int i = 0; i < a.XValues.Length() && i < a.YSeries.Length(); ++i)
    for (int j = 0; j < a.YValues.Length() && j < a.YSeries[i].Length(); ++j)
      lines.Add(TableNumber(a.XValues[i]) + "\t" + TableNumber(a.YValues[j]) + "\t" + TableNumber(a.YSeries[i][j]));
}
}  // namespace

void TAxes::GetDataTable(TStringList& lines) {
  if (GraphKind == gkContour) {
    SurfaceTable(*this, lines);
    return;
  }
  if (GraphKind != gkXY && GraphKind != gkSeasonal) return;
  const int seriesCount = YSeries.Length();
  const int n = seriesCount == 0 ? 0 : std::min(XValues.Length(), YSeries[0].Length());
  const TDynamicDoubleArray x = Head(XValues, n);

  // The fitted columns in the order they are written: name and values at the
  // points (no values when the fit gives none).
  struct TColumn {
    std::string Name;
    std::function<bool(const TDynamicDoubleArray& y, TDynamicDoubleArray& fitted)> Fit;
  };
  std::vector<TColumn> fits;
  if (ShowLowess)
    fits.push_back({"Lowess value", [&](const TDynamicDoubleArray& y, TDynamicDoubleArray& f) {
                      TDynamicDoubleArray rw;
                      Lowess(x, y, LowessIterations, Span, f, rw);
                      return true;
                    }});
  if (ShowGam)
    fits.push_back({"Gam value", [&](const TDynamicDoubleArray& y, TDynamicDoubleArray& f) {
                      // A prediction of fewer than two values (a failed fit)
                      // leaves the column empty for that series.
                      TDynamicDoubleArray fittedAtData;
                      GamSmooth(x, y, fittedAtData, GamDf, x, f, true);
                      return f.Length() >= 2;
                    }});
  if (ShowLogLog && !NoLogLog)
    fits.push_back({"LogLog value", [&](const TDynamicDoubleArray& y, TDynamicDoubleArray& f) {
                      // Logarithms of values at or below zero are undefined: no column values.
                      TDynamicDoubleArray lx, ly;
                      if (!Logarithms(x, lx) || !Logarithms(y, ly)) return false;
                      double slope = 0, intercept = 0;
                      FitLevelLine(lx, ly, slope, intercept);
                      f = TDynamicDoubleArray(n);
                      for (int i = 0; i < n; ++i) f[i] = std::exp(slope * lx[i] + intercept);
                      return true;
                    }});
  if (ShowLinear)
    fits.push_back({"Linear value", [&](const TDynamicDoubleArray& y, TDynamicDoubleArray& f) {
                      double slope = 0, intercept = 0;
                      FitLevelLine(x, y, slope, intercept);
                      f = TDynamicDoubleArray(n);
                      for (int i = 0; i < n; ++i) f[i] = slope * x[i] + intercept;
                      return true;
                    }});
  if (ShowQuantile)
    fits.push_back({"Quantile value", [&](const TDynamicDoubleArray& y, TDynamicDoubleArray& f) {
                      double slope = 0, intercept = 0;
                      FitQuantileLine(x, y, slope, Quantile, intercept, false);
                      f = TDynamicDoubleArray(n);
                      for (int i = 0; i < n; ++i) f[i] = slope * x[i] + intercept;
                      return true;
                    }});

  // Each fitted column that has values at the points, in order; a fit that
  // failed for a series writes no column, and the header names only the
  // columns written (it named them all, and the columns after a failed one
  // stood under the wrong names).
  struct TWritten {
    std::string Name;
    TDynamicDoubleArray Values;
  };
  std::vector<TWritten> written;
  // The columns of series s are headed by its name ("Gam value of Zinc"):
  // a number after the method ("Gam value0") told no reader which series.
  auto seriesValues = [&](int s) { return Head(YSeries[s], std::min(n, YSeries[s].Length())); };
  if (ShowLoess)
    for (int s = 0; s < seriesCount; ++s) {
      const TDynamicDoubleArray y = seriesValues(s);
      if (y.Length() < n) continue;
      // The loess curve at the points and, where the graph draws its
      // confidence band, the band's limits there; a fit that fails writes
      // no column (the drawing says why it has none).
      TDynamicDoubleDoublearray predictors(1);
      predictors[0] = x.Copy();
      TLoess engine;
      if (!engine.Fit(y, predictors, Span, 1, false, TDynamicIntegerArray(), TDynamicIntegerArray(), false,
                      "interpolate", "approximate") ||
          engine.Fitted.Length() < n)
        continue;
      const std::string name = SeriesHeading(*this, s);
      written.push_back({"Loess value of " + name, engine.Fitted});
      if (!Showsd) continue;
      // The standard errors come a block of points at a time: all at once
      // they need an n x n operator, which a long record has no room for.
      TDynamicDoubleArray upper(n), lower(n);
      bool banded = true;
      for (int start = 0; start < n && banded; start += BandBlock) {
        const int m = std::min(BandBlock, n - start);
        TDynamicDoubleDoublearray points(1);
        points[0] = TDynamicDoubleArray(m);
        for (int k = 0; k < m; ++k) points[0][k] = x[start + k];
        TDynamicDoubleArray fit, se, up, low;
        engine.Predict(points, true, fit, se);
        // Without standard errors (the engine said why) there is no band.
        banded = fit.Length() >= m && se.Length() >= m;
        if (!banded) break;
        engine.ConfidenceLimits(fit, se, m, ConfidenceLevel / 100.0, up, low);
        for (int k = 0; k < m; ++k) {
          upper[start + k] = up[k];
          lower[start + k] = low[k];
        }
      }
      if (!banded) continue;
      const std::string level = std::to_string(ConfidenceLevel) + "%";
      written.push_back({"Loess lower " + level + " limit of " + name, lower});
      written.push_back({"Loess upper " + level + " limit of " + name, upper});
    }
  for (const TColumn& c : fits)
    for (int s = 0; s < seriesCount; ++s) {
      const TDynamicDoubleArray y = seriesValues(s);
      if (y.Length() < n) continue;
      TDynamicDoubleArray fitted;
      if (!c.Fit(y, fitted) || fitted.Length() < n) continue;
      written.push_back({c.Name + " of " + SeriesHeading(*this, s), fitted});
    }

  std::string header = DateAxis ? "Date" : XTitle;
  for (int s = 0; s < seriesCount; ++s) header += "\t" + (s < LegendNames.Length() ? LegendNames[s] : std::string());
  for (const TWritten& w : written) header += "\t" + w.Name;
  lines.Add(header);

  // A seasonal graph places each point at its date within one season
  // year; the table gives the date it was taken (Dates, kept beside X).
  const bool realDates = GraphKind == gkSeasonal && Dates.Length() >= n;
  if (DateAxis) UseDateFormat();
  for (int i = 0; i < n; ++i) {
    const double at = realDates ? Dates[i] : x[i];
    std::string line = DateAxis ? DateToStr(at) : TableNumber(at);
    for (int s = 0; s < seriesCount; ++s)
      line += "\t" + (i < YSeries[s].Length() ? TableNumber(YSeries[s][i]) : std::string());
    for (const TWritten& w : written) line += "\t" + TableNumber(w.Values[i]);
    lines.Add(line);
  }
  if (DateAxis) RestoreDateFormat();
}

void WriteSmoothedCurve(TAxes& axes, TStream& stream, char separator) {
  TStringList lines;
  const std::string sep(1, separator);
  auto number = [](double v) { return FormatNumber(v, CurveDecimals, CurvePrecision); };
  if (axes.GraphKind == gkXY || axes.GraphKind == gkSeasonal) {
    lines.Add(axes.XTitle + sep + "Smoothed " + axes.YTitle);
    // An X-Y graph keeps its points in the series, not in the single Y
    // array: smooth the first series when the single array does not cover X.
    const TDynamicDoubleArray& y =
        axes.YValues.Length() >= axes.XValues.Length() || axes.YSeries.Length() == 0 ? axes.YValues : axes.YSeries[0];
    const int n = std::min(axes.XValues.Length(), y.Length());
    if (n > 0) {
      TDynamicDoubleArray smooth, rw;
      Lowess(Head(axes.XValues, n), Head(y, n), axes.LowessIterations, axes.Span, smooth, rw);
      for (int i = 0; i < n; ++i) lines.Add(number(axes.XValues[i]) + sep + number(smooth[i]));
    }
  } else {
    const bool partial = axes.GraphKind == gkGamPartial;
    lines.Add(partial ? axes.XTitle + sep + "Function" : std::string());
    for (int i = 0; i < axes.CurveX.Length(); ++i) {
      std::string line = number(axes.CurveX[i]);
      if (partial && i < axes.CurveY.Length()) line += sep + number(axes.CurveY[i]);
      lines.Add(line);
    }
  }
  lines.SaveToStream(stream);
}
