#pragma once
// Graphs for the picture tests: a metafile of the given natural size,
// filled with one colour (the rectangle inset 10 pixels when inset), saved
// in the temporary folder under name.
#include <filesystem>
#include <string>

#include "Metafile.h"
#include "MetafileCanvas.h"

inline std::string WriteGraph(const std::string& name, int width, int height, TColor color, bool inset) {
  TMetafile m;
  m.Width = width;
  m.Height = height;
  TFixedFontMetrics metrics;
  {
    TMetafileCanvas c(m, metrics);
    c.Brush.Color = color;
    const int d = inset ? 10 : 0;
    c.FillRect(Rect(d, d, width - d, height - d));
  }
  const std::string file = (std::filesystem::temp_directory_path() / name).string();
  m.SaveToFile(file);
  return file;
}
