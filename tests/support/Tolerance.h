#pragma once
// The one relative-tolerance comparison of the test suites.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

// |actual - expected| <= rel * max(|expected|, tiny), with a tiny absolute
// floor so that expected zeros compare sensibly.
inline ::testing::AssertionResult NearRel(double actual, double expected, double rel,
                                          double absFloor = 1e-300) {
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  if (actual == expected) return ::testing::AssertionSuccess();
  const double scale = std::max(std::fabs(expected), absFloor);
  const double err = std::fabs(actual - expected);
  if (err <= rel * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << actual << " expected " << expected
                                       << " relative error " << err / scale << " > " << rel;
}

#define EXPECT_NEAR_REL(actual, expected, rel) EXPECT_TRUE(NearRel((actual), (expected), (rel)))
#define ASSERT_NEAR_REL(actual, expected, rel) ASSERT_TRUE(NearRel((actual), (expected), (rel)))

inline std::string TestDataPath(const std::string& relative) {
  return std::string(QUILL_TEST_DATA_DIR) + "/" + relative;
}
