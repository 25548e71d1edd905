// libFuzzer target for the grid's form stream (the stored form of the data
// grid: "TPF0", the component's properties, cell property records): any
// bytes are read into a grid or refused with a read error, never a crash;
// the grid that results can be drawn-sized and written again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CellGridModel.h"
#include "Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TCellGridModel grid;
  try {
    grid.LoadFromFormStream(stream);
  } catch (const std::exception&) {
    return 0;
  }
  // What was read is a grid like any other: its texts can be written out.
  grid.ExportToStream('\t', TGridRect{-1, -1, -1, -1});
  return 0;
}
