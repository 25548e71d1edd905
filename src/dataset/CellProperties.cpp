/*
 * Implements the font, brush and property records of the data grid, together with their stored
 * form. Setters and Assign funnel into NotifyChange, which marks the object and calls its handler;
 * a record points that handler at its owner grid, so an edited font or brush repaints the grid.
 * WriteData emits only the fields that are set, as tagged values, and ReadTag restores them one at
 * a time through the same AssignFont and AssignBrush rule that AssignRecord uses. Each Write
 * function and its Read partner must keep the same value order.
 */
#include "CellProperties.h"

#include "CellGridModel.h"
#include "ComponentStream.h"

namespace {
// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  // The product is taken in 64 bits, since two ints multiplied can overflow an int before the
  // division.
  const long long p = static_cast<long long>(a) * b;
  return static_cast<int>(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}
}  // namespace

// --- TMyFont -------------------------------------------------------------------

TMyFont::TMyFont() : FontHeight(-MulDiv(10, ScreenPixelsPerInch, 72)) {}

int TMyFont::Size() const {
  // The sign is dropped, so heights 13 and -13 both give 10: (13 * 72 + 48) / 96. Rounding makes
  // this lossy: height -14 reads as size 11, yet SetSize(11) stores -15.
  return FontHeight < 0 ? MulDiv(-FontHeight, 72, ScreenPixelsPerInch)
                        : MulDiv(FontHeight, 72, ScreenPixelsPerInch);
}

void TMyFont::NotifyChange() {
  // Set before the call, so a handler that looks at the flag already sees it true.
  Changed = true;
  if (OnChange) OnChange();
}

void TMyFont::SetColor(TColor value) {
  // An equal value leaves Changed untouched and causes no repaint; the other setters follow the
  // same rule.
  if (FontColor == value) return;
  FontColor = value;
  NotifyChange();
}

void TMyFont::SetHeight(int value) {
  if (FontHeight == value) return;
  FontHeight = value;
  NotifyChange();
}

void TMyFont::SetSize(int points) { SetHeight(-MulDiv(points, ScreenPixelsPerInch, 72)); }

void TMyFont::SetName(const std::string& value) {
  if (FontName == value) return;
  FontName = value;
  NotifyChange();
}

void TMyFont::SetPitch(TFontPitch value) {
  if (FontPitch == value) return;
  FontPitch = value;
  NotifyChange();
}

void TMyFont::SetStyle(unsigned value) {
  if (FontStyle == value) return;
  FontStyle = value;
  NotifyChange();
}

// Unlike the setters, this notifies even when nothing differs. The target keeps its own OnChange.
void TMyFont::Assign(const TMyFont& source) {
  FontColor = source.FontColor;
  FontHeight = source.FontHeight;
  FontName = source.FontName;
  FontPitch = source.FontPitch;
  FontStyle = source.FontStyle;
  NotifyChange();
}

TFont TMyFont::ToFont() const {
  TFont f;
  f.Name = FontName;
  f.Size = Size();
  f.Color = FontColor;
  f.Style = FontStyle;
  return f;
}

// Compares attributes only; Changed and OnChange play no part.
bool TMyFont::operator==(const TMyFont& other) const {
  return FontColor == other.FontColor && FontHeight == other.FontHeight &&
         FontName == other.FontName && FontPitch == other.FontPitch && FontStyle == other.FontStyle;
}

// --- TMyBrush ------------------------------------------------------------------

void TMyBrush::NotifyChange() {
  Changed = true;
  if (OnChange) OnChange();
}

void TMyBrush::SetColor(TColor value) {
  if (BrushColor == value) return;
  BrushColor = value;
  NotifyChange();
}

void TMyBrush::SetStyle(TBrushStyle value) {
  if (BrushStyle == value) return;
  BrushStyle = value;
  NotifyChange();
}

void TMyBrush::Assign(const TMyBrush& source) {
  BrushColor = source.BrushColor;
  BrushStyle = source.BrushStyle;
  NotifyChange();
}

bool TMyBrush::operator==(const TMyBrush& other) const {
  return BrushColor == other.BrushColor && BrushStyle == other.BrushStyle;
}

// --- Stored forms ----------------------------------------------------------------

void WriteBrushRecord(TWriter& writer, const TMyBrush& brush) {
  writer.WriteInteger(brush.Color());
  writer.WriteInteger(static_cast<int32_t>(brush.Style()));
}

void ReadBrushRecord(TReader& reader, TMyBrush& brush) {
  brush.SetColor(reader.ReadInteger());
  const int style = reader.ReadInteger();
  // An ordinal outside the enumeration falls back to solid. The integer has been consumed either
  // way, so the reader stays aligned with the next value.
  brush.SetStyle(style >= 0 && style <= static_cast<int>(TBrushStyle::bsDiagCross)
                     ? static_cast<TBrushStyle>(style)
                     : TBrushStyle::bsSolid);
}

void WriteFontRecord(TWriter& writer, const TMyFont& font) {
  writer.WriteInteger(font.Color());
  writer.WriteInteger(font.Height());
  writer.WriteString(font.Name());
  writer.WriteInteger(font.Pitch());
  writer.WriteInteger(static_cast<int32_t>(font.Style()));
}

void ReadFontRecord(TReader& reader, TMyFont& font) {
  font.SetColor(reader.ReadInteger());
  font.SetHeight(reader.ReadInteger());
  font.SetName(reader.ReadString());
  const int pitch = reader.ReadInteger();
  font.SetPitch(pitch >= 0 && pitch <= fpFixed ? static_cast<TFontPitch>(pitch) : fpDefault);
  // Keeps the low four style bits; a stored 17 becomes 1.
  font.SetStyle(static_cast<unsigned>(reader.ReadInteger()) & 15u);
}

// --- TCellProperties ---------------------------------------------------------------

void TCellProperties::HookFont(TMyFont& font) const {
  // The handler captures the grid pointer and not the record, so it does not depend on the
  // record's lifetime. The grid must outlive any use of the handler.
  TCellGridModel* owner = Owner;
  font.OnChange = [owner] {
    if (owner) owner->Invalidate();
  };
}

void TCellProperties::HookBrush(TMyBrush& brush) const {
  TCellGridModel* owner = Owner;
  brush.OnChange = [owner] {
    if (owner) owner->Invalidate();
  };
}

void TCellProperties::AssignFont(std::unique_ptr<TMyFont>& field, const TMyFont* source) {
  if (!source) {
    field.reset();
    return;
  }
  if (!field) field = std::make_unique<TMyFont>();
  // Hooked before Assign, so that the notification from Assign already reaches the grid.
  HookFont(*field);
  field->Assign(*source);
  // Assign has just set Changed to true; the source's flag must be copied afterwards or it would
  // be lost.
  field->Changed = source->Changed;
}

void TCellProperties::AssignBrush(std::unique_ptr<TMyBrush>& field, const TMyBrush* source) {
  if (!source) {
    field.reset();
    return;
  }
  if (!field) field = std::make_unique<TMyBrush>();
  HookBrush(*field);
  field->Assign(*source);
  field->Changed = source->Changed;
}

// A record with only centred alignment and Editable 2 is written as 1, 2, 3, 2, 0.
void TCellProperties::WriteData(TWriter& writer) const {
  if (Alignment != alDefault) {
    writer.WriteInteger(1);
    writer.WriteInteger(Alignment);
  }
  if (Wordwrap != ww_default) {
    writer.WriteInteger(2);
    writer.WriteInteger(Wordwrap);
  }
  if (Editable != 0) {
    writer.WriteInteger(3);
    writer.WriteInteger(Editable);
  }
  if (Brush) {
    writer.WriteInteger(4);
    WriteBrushRecord(writer, *Brush);
  }
  if (SelectedBrush) {
    writer.WriteInteger(5);
    WriteBrushRecord(writer, *SelectedBrush);
  }
  if (Font) {
    writer.WriteInteger(6);
    WriteFontRecord(writer, *Font);
  }
  if (SelectedFont) {
    writer.WriteInteger(7);
    WriteFontRecord(writer, *SelectedFont);
  }
  // Written even for a default record, since it marks the end of the tag list.
  writer.WriteInteger(0);
}

void TCellProperties::ReadTag(int tag, TReader& reader, TCellGridModel& grid) {
  (void)grid;
  switch (tag) {
    case 1: Alignment = static_cast<TMyAlign>(reader.ReadInteger()); break;
    case 2: Wordwrap = static_cast<T_Wordwrap>(reader.ReadInteger()); break;
    case 3: Editable = static_cast<uint8_t>(reader.ReadInteger()); break;
    case 4:
    case 5: {
      // Read into a temporary without a handler, so the grid is notified once by AssignBrush and
      // not once per attribute.
      TMyBrush brush;
      ReadBrushRecord(reader, brush);
      std::unique_ptr<TMyBrush>& field = tag == 4 ? Brush : SelectedBrush;
      AssignBrush(field, &brush);
      // Whatever its values, an object read from a form counts as changed.
      field->Changed = true;
      break;
    }
    case 6:
    case 7: {
      TMyFont font;
      ReadFontRecord(reader, font);
      std::unique_ptr<TMyFont>& field = tag == 6 ? Font : SelectedFont;
      AssignFont(field, &font);
      field->Changed = true;
      break;
    }
    // Consumes nothing from the reader.
    default: break;
  }
}

void TCellProperties::AssignRecord(const TCellProperties* source) {
  if (!source) {
    Alignment = alDefault;
    Wordwrap = ww_default;
    Editable = 0;
    Brush.reset();
    SelectedBrush.reset();
    Font.reset();
    SelectedFont.reset();
    return;
  }
  Alignment = source->Alignment;
  Wordwrap = source->Wordwrap;
  Editable = source->Editable;
  // Objects are copied, not shared, and hooked to this record's Owner, which itself stays as it
  // was.
  AssignBrush(Brush, source->Brush.get());
  AssignBrush(SelectedBrush, source->SelectedBrush.get());
  AssignFont(Font, source->Font.get());
  AssignFont(SelectedFont, source->SelectedFont.get());
}

bool TCellProperties::IsDefault() const {
  // A font or brush that exists counts as set, even if its attributes equal those of a new one.
  return Alignment == alDefault && Wordwrap == ww_default && Editable == 0 && !Brush &&
         !SelectedBrush && !Font && !SelectedFont;
}

std::unique_ptr<TCellProperties> TCellProperties::Clone() const {
  auto copy = std::make_unique<TCellProperties>(Owner);
  // Changed flags carry over to the copy, and each font or brush copied invalidates the shared
  // owner once.
  copy->AssignRecord(this);
  return copy;
}

std::unique_ptr<TCellProperties> NewCellProperties(TCellGridModel* owner) {
  return std::make_unique<TCellProperties>(owner);
}
