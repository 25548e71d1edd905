#pragma once
// TFormAutoSize rescales its owner form once, when the form is first shown,
// from the screen size and font resolution recorded when the form was
// designed. Every form of the program carries it inactive (Active false),
// so it never acts; the rules are here for forms that switch it on.
#include <QObject>

class QWidget;

struct TDesignTimeSize {
  int Width = 0;
  int Height = 0;
  int ClientHeight = 0;
  int PixelsPerInch = 96;
  // The screen the form was designed on.
  int ScreenWidth = 800;
  int ScreenHeight = 600;
};

// A form's size and what the rescale reads of the screen.
struct TFormSize {
  int Width = 0, Height = 0, ClientWidth = 0, ClientHeight = 0, PixelsPerInch = 96;
};

class TFormAutoSize : public QObject {
  Q_OBJECT
public:
  // Owned by the form it sizes.
  explicit TFormAutoSize(QWidget* form);
  bool Active = false;
  TDesignTimeSize DesignTimeSize;
  bool CheckPixelsPerInch = false;
  bool CheckFontSize = false;
  bool ClientAutoSize() const { return ClientAuto; }
  bool AllowAutoSize() const { return AllowAuto; }
  // Each clears the other when set.
  void SetClientAutoSize(bool value);
  void SetAllowAutoSize(bool value);
  // After the form's properties are set: an active instance watches for
  // the form's first show.
  void Loaded();

  // The rescaled size of a form (integer arithmetic, quotients truncated)
  // on a screen of the given size; the factor to scale the contents by is
  // screen width / design screen width when the screen differs.
  TFormSize Rescale(const TFormSize& form, int screenWidth, int screenHeight, bool& scaleContents) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* Form;
  bool ClientAuto = false;
  bool AllowAuto = false;
  bool Watching = false;
  void FirstShow();
};
