// Drawing of the grid through a TCanvas: only the cells that are visible
// are visited, so one screen of a million-row grid costs what one screen of
// a small grid costs.
#include <algorithm>

#include "CellGridModel.h"

namespace {
constexpr TColor FixedLineColor = clGray;
constexpr TColor DataLineColor = clSilver;
const char* const Ellipsis = "...";

// One visible column or row: its index, start and size.
struct TBand {
  int Index;
  int Start;
  int Size;
};

std::vector<std::string> SplitLineBreaks(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (true) {
    size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text.substr(pos, end - pos));
    if (end >= text.size()) break;
    end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    pos = end;
  }
  return lines;
}

// Greedy word wrap: words never split, a word wider than the room stands
// alone on its line.
std::vector<std::string> WrapWords(TCanvas& canvas, const std::string& line, int width) {
  std::vector<std::string> out;
  std::string current;
  size_t pos = 0;
  while (pos <= line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    const std::string word = line.substr(pos, end - pos);
    const std::string candidate = current.empty() ? word : current + " " + word;
    if (!current.empty() && canvas.TextWidth(candidate) > width) {
      out.push_back(current);
      current = word;
    } else {
      current = candidate;
    }
    pos = end + 1;
  }
  out.push_back(current);
  return out;
}

// The longest start of the line that fits with the ellipsis after it.
std::string WithEllipsis(TCanvas& canvas, const std::string& line, int width) {
  if (canvas.TextWidth(line) <= width) return line;
  std::vector<size_t> starts;  // byte offset of each character, then the end
  for (size_t i = 0; i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
  const size_t chars = starts.size();
  starts.push_back(line.size());
  size_t lo = 0, hi = chars;  // characters kept
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (canvas.TextWidth(line.substr(0, starts[mid]) + Ellipsis) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return line.substr(0, starts[lo]) + Ellipsis;
}
}  // namespace

std::string_view ShownCellText(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool TCellGridModel::SelectedCell(int col, int row) const {
  if (IsFixed(col, row)) return false;
  const TGridRect s = Selection();
  if (col < s.Left || col > s.Right || row < s.Top || row > s.Bottom) return false;
  // The focused cell shows as selected only where the options say so.
  const bool focused = col == Current.X && row == Current.Y && GridFocused();
  return !focused || (FOptions & (goDrawFocusSelected | goRowSelect));
}

void TCellGridModel::Paint(TCanvas& canvas, const TRect& clip) {
  RepaintRequested = false;
  PaintCanvas = &canvas;
  auto bands = [this](int count, int fixedCount, int first, int limit, bool fixedLine, bool line,
                      auto size) {
    std::vector<TBand> out;
    int pos = 0;
    auto add = [&](int i, bool lineOn) {
      const int s = size(i);
      out.push_back(TBand{i, pos, s});
      pos += s + (lineOn ? FGridLineWidth : 0);
    };
    for (int i = 0; i < fixedCount && pos < limit; ++i) add(i, fixedLine);
    for (int i = first; i < count && pos < limit; ++i) add(i, line);
    return std::make_pair(out, pos);
  };
  const auto [cols, right] =
      bands(FColCount, FFixedCols, FLeftCol, std::min(FClientWidth, clip.Right), FOptions & goFixedVertLine,
            FOptions & goVertLine, [this](int i) { return ColWidths(i); });
  const auto [rows, bottom] =
      bands(FRowCount, FFixedRows, FTopRow, std::min(FClientHeight, clip.Bottom), FOptions & goFixedHorzLine,
            FOptions & goHorzLine, [this](int i) { return RowHeights(i); });

  for (const TBand& r : rows) {
    if (r.Start + r.Size + FGridLineWidth <= clip.Top) continue;
    for (const TBand& c : cols) {
      if (c.Start + c.Size + FGridLineWidth <= clip.Left) continue;
      const TRect rect{c.Start, r.Start, c.Start + c.Size, r.Start + r.Size};
      unsigned state = 0;
      if (IsFixed(c.Index, r.Index)) state |= gdFixed;
      if (SelectedCell(c.Index, r.Index)) state |= gdSelected;
      if (c.Index == Current.X && r.Index == Current.Y && GridFocused()) state |= gdFocused;
      DrawCell(c.Index, r.Index, rect, state);
    }
  }

  // Grid lines: after every column and row whose line option is on.
  canvas.Brush.Style = TBrushStyle::bsSolid;
  if (FGridLineWidth > 0) {
    for (const TBand& c : cols) {
      const bool fixed = c.Index < FFixedCols;
      if (!(FOptions & (fixed ? goFixedVertLine : goVertLine))) continue;
      canvas.Brush.Color = fixed ? FixedLineColor : DataLineColor;
      canvas.FillRect(TRect{c.Start + c.Size, 0, c.Start + c.Size + FGridLineWidth, bottom});
    }
    for (const TBand& r : rows) {
      const bool fixed = r.Index < FFixedRows;
      if (!(FOptions & (fixed ? goFixedHorzLine : goHorzLine))) continue;
      canvas.Brush.Color = fixed ? FixedLineColor : DataLineColor;
      canvas.FillRect(TRect{0, r.Start + r.Size, right, r.Start + r.Size + FGridLineWidth});
    }
  }
  // The client beyond the last column and row shows the grid's colour.
  canvas.Brush = FBrush.ToBrush();
  if (right < clip.Right) canvas.FillRect(TRect{right, clip.Top, clip.Right, clip.Bottom});
  if (bottom < clip.Bottom) canvas.FillRect(TRect{clip.Left, bottom, std::min(right, clip.Right), clip.Bottom});

  // The focus frame of the current cell, unless the editor covers it.
  if (GridFocused() && !EditorVisible() && !(FOptions & goRowSelect)) {
    const TRect r = CellRect(Current.X, Current.Y);
    if (!r.IsEmpty()) {
      canvas.Brush.Color = clWindowFrame;
      canvas.FrameRect(r);
    }
  }
  PaintCanvas = nullptr;
}

void TCellGridModel::DrawCell(int col, int row, const TRect& rect, unsigned state) {
  if (col >= FColCount || row >= FRowCount || !PaintCanvas) return;
  TRect r = rect;
  DrawCellBackground(col, row, state, r);
  if (DefaultDrawing) DrawCellText(col, row, state, r);
  if (OnDrawCell) OnDrawCell(this, col, row, r, state);
}

void TCellGridModel::DrawCellBackground(int col, int row, unsigned state, TRect& rect) {
  TCanvas& canvas = *PaintCanvas;
  canvas.Font = CellFont(col, row).ToFont();
  canvas.Brush = CellBrush(col, row).ToBrush();
  if (FDrawSelection && (state & gdSelected)) {
    canvas.Brush.Color = CellSelectedColor(col, row);
    canvas.Font.Color = CellSelectedFontColor(col, row);
  }
  if (!DefaultDrawing) return;
  canvas.FillRect(rect);
  // A missing line is given to the cell. The vertical-line options extend
  // the bottom and the horizontal-line options the right.
  const bool fixed = (state & gdFixed) != 0;
  if (!(FOptions & (fixed ? goFixedVertLine : goVertLine))) rect.Bottom += FGridLineWidth;
  if (!(FOptions & (fixed ? goFixedHorzLine : goHorzLine))) rect.Right += FGridLineWidth;
  canvas.Brush.Style = TBrushStyle::bsClear;
}

void TCellGridModel::DrawCellText(int col, int row, unsigned state, const TRect& rect) {
  TCanvas& canvas = *PaintCanvas;
  TMyAlign align = CellAlignment(col, row);
  T_Wordwrap wrap = CellWordwrap(col, row);
  if (CellFormatHook) CellFormatHook(this, col, row, align, wrap);
  const std::string_view text = ShownCellText(CellView(col, row));
  if (text.empty()) return;
  const TRect box{rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2};
  if (box.IsEmpty()) return;
  // A value cut at the cell's edge read as another value (10.25 as 10.2):
  // a data cell too narrow for its text shows where the text was cut.
  if (wrap == ww_none && !(state & gdFixed)) wrap = ww_ellipsis;
  std::vector<std::string> lines;
  for (std::string& line : SplitLineBreaks(text)) {
    if (wrap == ww_wordwrap) {
      for (std::string& part : WrapWords(canvas, line, box.Width())) lines.push_back(std::move(part));
    } else if (wrap == ww_ellipsis) {
      lines.push_back(WithEllipsis(canvas, line, box.Width()));
    } else {
      lines.push_back(std::move(line));
    }
  }
  const int lineHeight = canvas.FontAscent() + canvas.FontDescent();
  const TBrush saved = canvas.Brush;
  canvas.Brush.Style = TBrushStyle::bsClear;
  std::vector<int> widths;
  bool overflow = static_cast<int>(lines.size()) * lineHeight > box.Height();
  for (const std::string& line : lines) {
    widths.push_back(canvas.TextWidth(line));
    overflow = overflow || widths.back() > box.Width();
  }
  // Clip only when the text would spill out of its cell.
  if (overflow) canvas.SetClipRect(box);
  int y = box.Top;
  for (size_t i = 0; i < lines.size() && y < box.Bottom; ++i, y += lineHeight) {
    int x = box.Left;
    if (align == alRight)
      x = box.Right - widths[i];
    else if (align == alCenter)
      x = box.Left + (box.Width() - widths[i]) / 2;
    canvas.TextOut(x, y, lines[i]);
  }
  if (overflow) canvas.ClearClipRect();
  canvas.Brush = saved;
}
