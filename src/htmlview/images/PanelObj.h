#pragma once
// Panels: a PANEL element, or an OBJECT element its host takes, reserves a
// box in the text where the host's window shows. The engine keeps the
// window as a TPanelWindow; the viewer makes its windows widgets (ThvPanel,
// qt/FormWidgets.h) through the document's TControlHost, and engine tests
// use the plain window, which only keeps its geometry. Printed, a panel is
// painted by the host into a bitmap (the root's PanelPrint), or shows its
// alternative text in a box of its colour.
#include <functional>
#include <memory>
#include <string>

#include "FloatingObj.h"

class TAttributeList;
class TBitmap;

// A panel's window. Geometry in paint-panel pixels.
class TPanelWindow {
public:
  virtual ~TPanelWindow() = default;
  virtual void SetBounds(int left, int top, int width, int height) {
    L = left;
    T = top;
    W = width;
    H = height;
  }
  virtual int Left() const { return L; }
  virtual int Top() const { return T; }
  virtual int Width() const { return W; }
  virtual int Height() const { return H; }
  virtual void SetVisible(bool visible) { Shown = visible; }
  virtual bool Visible() const { return Shown; }
  virtual TColor Color() const { return Colour; }
  virtual void SetColor(TColor color) { Colour = color; }
  // Shown on the screen and printed (true at creation; hosts clear it).
  virtual bool PanelShown() const { return ShownByHost; }
  virtual void SetPanelShown(bool shown) { ShownByHost = shown; }
  // The window's name: false when it is refused (not an identifier).
  virtual bool SetName(const std::string& name);
  std::string Name;

private:
  int L = 0, T = 0, W = 30, H = 20;
  bool Shown = false, ShownByHost = true;
  TColor Colour = clWhite;
};

class TPanelObj : public TFloatingObj {
public:
  // A PANEL (or, fromObjectTag, an OBJECT) at text position textPos: the
  // window from the document's host, sized and named by the attributes;
  // unless fromObjectTag the root's PanelCreate lets the host fill it.
  // Joins the document's Panels.
  TPanelObj(TSectionList* document, int textPos, const TAttributeList& attributes, bool fromObjectTag);
  // The print copy: a plain window of the source's bounds, shown flag and
  // colour; printing asks the source document's PanelPrint.
  TPanelObj(TSectionList* document, const TPanelObj& source);
  ~TPanelObj() override;

  TSectionList* Document;
  int OrigWidth = 0, OrigHeight = 0;  // the window's size after the host's creation event
  std::unique_ptr<TPanelWindow> Panel;
  bool ShownFlag = false;  // placed since the last scroll
  std::string PanelName, PanelType, PanelSource;  // NAME, TYPE and SRC
  // Print copies.
  TPanelWindow* SourcePanel = nullptr;
  std::function<bool(TPanelWindow& panel, TBitmap& bitmap)> PrintEvent;
  bool PrintCopy = false;

  std::unique_ptr<TFloatingObj> CreateCopy(TSectionList* document) const override;
  void CalcSize(TSectionList* document, TCanvas& canvas, TFontObj* font, int availableWidth,
                int availableHeight) override;
  // At x with the line's top y1 and baseline y2 (document coordinates): the
  // window moved there and shown (hidden when its host cleared PanelShown),
  // or on paper printed there.
  void Draw(TCanvas& canvas, int x, int y1, int y2, TFontObj* font) override;
  // The panel on paper at canvas point (x, y).
  void Print(TCanvas& canvas, int x, int y);
  // Leaves the document's Panels (an OBJECT its host did not want).
  void Withdraw();
};

// Hosts' panel windows, besides their controls.
std::unique_ptr<TPanelWindow> MakePanelWindow(TSectionList* document);
