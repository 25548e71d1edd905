// Loads a delimited file into a data grid as File > Open reads it and
// prints its rows and columns: LoadBench times it as a whole process.
// Usage: LoadFileMain <file> [threads]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "CellGridModel.h"
#include "ParallelWork.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file> [threads]\n", argv[0]);
    return 2;
  }
  if (argc >= 3) {
    TParallelLoad load = ParallelLoad();
    load.Threads = std::atoi(argv[2]);
    SetParallelLoad(load);
  }
  try {
    TCellGridModel grid;
    grid.LoadFromFile(argv[1]);
    std::printf("%d %d\n", grid.RowCount(), grid.ColCount());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
