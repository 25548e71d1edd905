// Scratch blocks are handed out again, and what a block held before never
// reaches a result: the routines that take scratch give the same values
// from a pool of blocks filled with NaN as from fresh memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Scratch.h"
#include "Smoothing.h"
#include "Sorting.h"

namespace {
// Fills the pool with blocks of several sizes holding NaN.
void PoisonPool() {
  std::vector<TScratch<double>> blocks;
  for (size_t n : {10, 1000, 5000, 20000, 70000, 300000}) {
    TScratch<double>& b = blocks.emplace_back(n);
    for (double& v : b) v = std::numeric_limits<double>::quiet_NaN();
  }
}
}  // namespace

TEST(Scratch, BlocksAreKeptAndHandedOutAgain) {
  ScratchPool::FreeKept();
  double* first = nullptr;
  {
    TScratch<double> a(100000);
    first = a.data();
  }
  EXPECT_GE(ScratchPool::KeptBytes(), 100000 * sizeof(double));
  {
    TScratch<int32_t> b(1000);  // the smallest kept block that holds it
    EXPECT_EQ(static_cast<void*>(b.data()), static_cast<void*>(first));
    EXPECT_EQ(ScratchPool::KeptBytes(), 0u);
  }
  // Beyond what a thread keeps, a block goes back to the system.
  const size_t kept = ScratchPool::KeptBytes();
  { TScratch<char> huge(kScratchKeptBytes + 1); }
  EXPECT_EQ(ScratchPool::KeptBytes(), kept);
  ScratchPool::FreeKept();
  EXPECT_EQ(ScratchPool::KeptBytes(), 0u);
}

TEST(Scratch, StaleContentsNeverReachAResult) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(0, 100);
  for (int n : {5, 900, 20000}) {
    for (bool ties : {false, true}) {
      TDynamicDoubleArray x(n), y(n);
      for (int i = 0; i < n; ++i) {
        x[i] = ties ? std::floor(u(gen) / 9) : u(gen);
        y[i] = std::sin(x[i] / 10) + u(gen) / 50;
      }
      const auto run = [&] {
        TDynamicDoubleArray ys, rw;
        Lowess(x, y, 2, 0.3, ys, rw);
        TDynamicIntegerArray order;
        IndexSortDoubles(x, order);
        TDynamicDoubleArray key = x.Copy(), companion = y.Copy();
        SortDoublesWithDoubles(key, companion);
        return std::make_tuple(ys.ToVector(), order.ToVector(), key.ToVector(), companion.ToVector());
      };
      ScratchPool::FreeKept();
      const auto fresh = run();
      PoisonPool();
      EXPECT_EQ(run(), fresh) << "n " << n << (ties ? " with ties" : "");
    }
  }
}
