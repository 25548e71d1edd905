// The one-pointer vector of the layout objects: the same contents as
// std::vector after every operation of a long mixed sequence, with
// elements that own memory (so the sanitizers see every copy, move and
// destruction), and no block at all while it is empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CompactVector.h"

namespace {

template <class T>
std::vector<T> Contents(const TCompactVector<T>& v) {
  return std::vector<T>(v.begin(), v.end());
}

TEST(CompactVector, FollowsStdVectorThroughMixedOperations) {
  TCompactVector<std::string> v;
  std::vector<std::string> ref;
  // The fixed seed replays the same sequence on every run, so the step number in a failure message
  // can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly, so the draw drops eight of them. n must not
    // be zero.
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 4000; ++step) {
    const std::string item = "item number " + std::to_string(step) + " with a long enough text";
    const uint32_t op = next(12);
    // Stays below the size, or is 0 when empty, so begin() + at is valid for the insert and erase
    // cases.
    const size_t at = ref.empty() ? 0 : next(static_cast<uint32_t>(ref.size()));
    switch (op) {
      case 0: case 1: case 2:
        v.push_back(item);
        ref.push_back(item);
        break;
      case 3:  // an element of the vector itself, while it grows
        if (!ref.empty()) {
          // The argument refers into the vector's own block, so growth must not destroy it before
          // it is copied.
          v.push_back(v[at]);
          ref.push_back(ref[at]);
        }
        break;
      case 4:
        v.insert(v.begin() + at, item);
        ref.insert(ref.begin() + static_cast<long>(at), item);
        break;
      case 5:
        if (!ref.empty()) {
          v.erase(v.begin() + at);
          ref.erase(ref.begin() + static_cast<long>(at));
        }
        break;
      case 6: {
        // Clamped to the end: with size 5, at 4 and a draw of 3, last is 5 and one element goes. A
        // draw of 0 erases an empty range.
        const size_t last = std::min(ref.size(), at + next(4));
        v.erase(v.begin() + at, v.begin() + last);
        ref.erase(ref.begin() + static_cast<long>(at), ref.begin() + static_cast<long>(last));
        break;
      }
      case 7:
        if (!ref.empty()) {
          v.pop_back();
          ref.pop_back();
        }
        break;
      case 8: {
        // Ranges from 0 to size + 4, so this shrinks as well as grows.
        const size_t n = next(static_cast<uint32_t>(ref.size() + 5));
        v.resize(n, item);
        ref.resize(n, item);
        break;
      }
      case 9: {
        // A round trip through copy, move and shrinking must leave the contents alone, so ref is
        // not touched.
        TCompactVector<std::string> copy(v);
        v = std::move(copy);
        v.shrink_to_fit();
        break;
      }
      case 10:
        // Clearing on only one draw in 20 lets the vector grow long between resets.
        if (next(20) == 0) {
          v.clear();
          ref.clear();
        }
        break;
      default: {
        TCompactVector<std::string> other;
        other.assign(ref.begin(), ref.end());
        // After the swap, other owns the previous block and frees it at the end of the case.
        other.swap(v);
        break;
      }
    }
    ASSERT_EQ(Contents(v), ref) << "after step " << step << ", operation " << op;
  }
}

TEST(CompactVector, EmptyTakesOnePointerAndNoBlock) {
  static_assert(sizeof(TCompactVector<std::unique_ptr<int>>) == sizeof(void*));
  TCompactVector<std::unique_ptr<int>> v;
  EXPECT_EQ(v.data(), nullptr);
  // unique_ptr cannot be copied, so adding, inserting in front and growing must all work by
  // moving.
  v.push_back(std::make_unique<int>(1));
  v.emplace_back(std::make_unique<int>(2));
  v.insert(v.begin(), std::make_unique<int>(0));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(*v.front(), 0);
  EXPECT_EQ(*v.back(), 2);
  EXPECT_EQ(*v.at(1), 1);
  EXPECT_THROW(v.at(3), std::out_of_range);
  v.clear();
  v.shrink_to_fit();
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_EQ(v.capacity(), 0u);
}

}  // namespace
