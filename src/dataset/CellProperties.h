#pragma once
// Property records of the data grid: the alignment, word wrap, editability,
// font, brush and selection colours that a single cell, a column, a row or
// the fixed cells of a column or row may give, and the font and brush
// objects they hold.
//
// The enumerations' names and ordinals are part of the stored form.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Canvas.h"

class TReader;
class TWriter;
class TCellGridModel;

enum TMyAlign : uint8_t { alRight = 0, alLeft = 1, alCenter = 2, alDefault = 3 };
enum T_Wordwrap : uint8_t { ww_none = 0, ww_wordwrap = 1, ww_ellipsis = 2, ww_default = 3 };
enum TFontPitch : uint8_t { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

// Fonts are measured at this resolution (pixel heights <-> point sizes).
constexpr int ScreenPixelsPerInch = 96;

// A font whose every change sets Changed and then calls OnChange. The
// height is in pixels; a negative height is the character height, which
// is how a point size is kept (Size 10 is Height -13 at 96 pixels per inch).
class TMyFont {
public:
  TMyFont();
  TColor Color() const { return FontColor; }
  int Height() const { return FontHeight; }
  int Size() const;
  const std::string& Name() const { return FontName; }
  TFontPitch Pitch() const { return FontPitch; }
  unsigned Style() const { return FontStyle; }
  void SetColor(TColor value);
  void SetHeight(int value);
  void SetSize(int points);
  void SetName(const std::string& value);
  void SetPitch(TFontPitch value);
  void SetStyle(unsigned value);
  // Copies every attribute; one change notification, so Changed is set.
  void Assign(const TMyFont& source);
  // The same attributes as a canvas font.
  TFont ToFont() const;
  bool operator==(const TMyFont& other) const;

  bool Changed = false;
  std::function<void()> OnChange;

private:
  TColor FontColor = clWindowText;
  int FontHeight;
  std::string FontName = "Arial";
  TFontPitch FontPitch = fpDefault;
  unsigned FontStyle = 0;
  void NotifyChange();
};

// A brush whose every change sets Changed and then calls OnChange.
class TMyBrush {
public:
  TColor Color() const { return BrushColor; }
  TBrushStyle Style() const { return BrushStyle; }
  void SetColor(TColor value);
  void SetStyle(TBrushStyle value);
  void Assign(const TMyBrush& source);
  TBrush ToBrush() const { return TBrush{BrushColor, BrushStyle}; }
  bool operator==(const TMyBrush& other) const;

  bool Changed = false;
  std::function<void()> OnChange;

private:
  TColor BrushColor = clWhite;
  TBrushStyle BrushStyle = TBrushStyle::bsSolid;
  void NotifyChange();
};

// Stored forms of the two (Part of the grid's form store): brush = colour,
// style; font = colour, height, face name, pitch, style bits.
void WriteBrushRecord(TWriter& writer, const TMyBrush& brush);
void ReadBrushRecord(TReader& reader, TMyBrush& brush);
void WriteFontRecord(TWriter& writer, const TMyFont& font);
void ReadFontRecord(TReader& reader, TMyFont& font);

// One property record. A field that is "not set here" leaves the decision
// to the next record in the resolution order (see TCellGridModel). The
// record owns its four graphic objects.
class TCellProperties {
public:
  explicit TCellProperties(TCellGridModel* owner) : Owner(owner) {}
  virtual ~TCellProperties() = default;
  TCellProperties(const TCellProperties&) = delete;
  TCellProperties& operator=(const TCellProperties&) = delete;

  TCellGridModel* Owner;
  std::unique_ptr<TMyBrush> Brush;          // background
  std::unique_ptr<TMyBrush> SelectedBrush;  // background while selected
  std::unique_ptr<TMyFont> Font;
  std::unique_ptr<TMyFont> SelectedFont;    // its colour is the selected text colour
  TMyAlign Alignment = alDefault;           // alDefault: not set here
  T_Wordwrap Wordwrap = ww_default;         // ww_default: not set here
  uint8_t Editable = 0;                     // 0 not set, 1 read-only, 2 editable

  // The tagged form: (tag, value) for every field that is set, in tag
  // order (1 alignment, 2 word wrap, 3 editable, 4 brush, 5 selected brush,
  // 6 font, 7 selected font), then the tag 0.
  virtual void WriteData(TWriter& writer) const;
  // Reads the value of one tag into this record; tags above 7 carry none.
  virtual void ReadTag(int tag, TReader& reader, TCellGridModel& grid);
  // With a source: copies the three bytes and assigns the four objects;
  // without: back to the state of a new record.
  virtual void AssignRecord(const TCellProperties* source);
  // All seven fields as in a new record.
  virtual bool IsDefault() const;
  // Always a TCellProperties, whatever the grid's record class.
  virtual std::unique_ptr<TCellProperties> Clone() const;

  // The font and brush rule: a null source frees the object; otherwise the
  // object is created when missing, takes the source's attributes, repaints
  // the owner on change and copies the source's changed flag.
  void AssignFont(std::unique_ptr<TMyFont>& field, const TMyFont* source);
  void AssignBrush(std::unique_ptr<TMyBrush>& field, const TMyBrush* source);
  // Hooks an object's change notification to the owner's repaint.
  void HookFont(TMyFont& font) const;
  void HookBrush(TMyBrush& brush) const;
};

// The class reference through which a grid creates its records.
using TCellPropertiesClass = std::unique_ptr<TCellProperties> (*)(TCellGridModel* owner);
std::unique_ptr<TCellProperties> NewCellProperties(TCellGridModel* owner);
