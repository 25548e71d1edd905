#pragma once
// The display options of one contour graph: titles, axis ranges and ticks,
// the data points over the surface, the contour levels, shading colours and
// labels, fonts and colours. The dialog holds no graph: a caller loads it
// from a graph (LoadFromAxes), shows it and on OK writes it back
// (ApplyToAxes), then rebuilds the levels when they or the ranges changed
// (RebuildContours). One instance, made at start-up, keeps its controls
// between shows.
//
// The four level controls stay consistent with max = min + number x
// interval while the user types; an interval that is not above 0 and a
// number below 1 leave the others as they are.
#include "Colors.h"
#include "QtModalUI.h"

class TAxes;
namespace Ui {
class TContourOptionsDlg;
}

// What writing the dialog back changed.
struct TContourOptionsChange {
  bool Range = false;     // an X or Y minimum or maximum
  bool Contours = false;  // the contour decimals, lowest level or interval
};

class TContourOptionsDlg : public TDialogForm {
  Q_OBJECT
public:
  explicit TContourOptionsDlg(QWidget* parent = nullptr);
  ~TContourOptionsDlg() override;
  Ui::TContourOptionsDlg* Form() const { return ui; }

  // "Ticks": item 0 inside (-1), 1 outside (1), 2 none (0).
  int GetTickStyle() const;
  // Selects the item of -1, 1 or 0; other values leave the selection.
  void SetTickStyle(int value);
  // The cell of a colour in the 16-colour grid; 0 for any other colour.
  static int ColorToGridIndex(TColor color);

  // Sets every control from the graph, hides the "Curve/regression line"
  // tab and shows the point-value, cut-off and font-size controls.
  void LoadFromAxes(const TAxes& axes);
  // Writes every control back through the graph's setters and turns its
  // automatic decimals off.
  TContourOptionsChange ApplyToAxes(TAxes& axes) const;
  // MakeContours over the graph's own level settings, unless its interval
  // is not above 0 (the levels are then kept).
  static void RebuildContours(TAxes& axes);

  void BeforeShow() override;

public slots:
  void RealEditChange();
  void XIntEditExit();
  void CIntervaleditChange();
  void MaxeditChange();
  void IntEditChange();
  void IntEditExit();
  void ColorGrid1Change();
  void ContourChkClick();
  void ShowPointsChkClick();
  void ShowLabelsChkClick();

protected:
  // Enter in an axis edit moves on to the next control.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetLevelInterval();
  void SetLevelMaximum();
  Ui::TContourOptionsDlg* ui;
  bool Updating = false;  // while one level control sets another
};

extern TContourOptionsDlg* ContourOptionsDlg;
