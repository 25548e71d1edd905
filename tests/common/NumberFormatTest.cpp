#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "AllDefs.h"
#include "CellValues.h"
#include "Exceptions.h"
#include "TestModalUI.h"

TEST(NumberFormat, FixedPointRules) {
  struct Case {
    double Value;
    int Decimals;
    int Precision;
    const char* Expected;
  };
  const std::vector<Case> cases = {
      {3.14159, 2, 10, "3.14"},
      {0, 2, 10, "0.00"},
      {12, 0, 10, "12"},
      {1234567.891, 2, 10, "1234567.89"},  // no thousands separators
      {123456.789012, 6, 10, "123456.789000"},  // beyond 10 significant digits: zeros
      {0.000012345678912345, 14, 10, "0.00001234567891"},
      // Exact ties round away from zero; 2.675 is stored below the tie.
      {0.125, 2, 10, "0.13"},
      {-0.125, 2, 10, "-0.13"},
      {2.5, 0, 10, "3"},
      {-2.5, 0, 10, "-3"},
      {2.675, 2, 10, "2.67"},
      {0.005, 2, 10, "0.01"},  // 0.005 is stored just above the tie
      {0.004, 2, 10, "0.00"},
      {9.995, 2, 10, "9.99"},
      {9.9951, 2, 10, "10.00"},
      {0.6, 0, 10, "1"},
      {0.4, 0, 10, "0"},
      // Negative zero and negatives that round to zero have no sign.
      {-0.0, 2, 10, "0.00"},
      {-0.001, 2, 10, "0.00"},
      {-0.004, 0, 10, "0"},
      // Integer parts longer than the precision go scientific.
      {1234567890, 2, 10, "1234567890.00"},
      {12345678901.0, 2, 10, "1.23456789E+10"},
      {9999999999.6, 0, 10, "1E+10"},  // the carry lengthens the integer part
      {-1e300, 2, 10, "-1E+300"},
      {123456789012.0, 2, 10, "1.23456789E+11"},
      // A wider precision, as the descriptive statistics allow.
      {123456.789012345, 6, 12, "123456.789012"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumber(c.Value, c.Decimals, c.Precision), c.Expected)
        << c.Value << " with " << c.Decimals << " decimals";
  EXPECT_EQ(FormatNumber(NAN, 2), "NAN");
  EXPECT_EQ(FormatNumber(-INFINITY, 2), "-INF");
  EXPECT_EQ(FormatNumber(INFINITY, 2), "INF");
}

TEST(NumberFormat, UsesTheDecimalsPreference) {
  const int saved = Decimals;
  Decimals = 4;
  EXPECT_EQ(FormatNumber(1.0 / 3), "0.3333");
  Decimals = saved;
}

TEST(NumberFormat, NumberTexts) {
  struct Case {
    const char* Text;
    bool IsNumber;
    double Value;
  };
  const std::vector<Case> cases = {
      {"12.5", true, 12.5},   {" 7 ", true, 7},     {"-3", true, -3},      {"+3", true, 3},
      {"1e3", true, 1000},    {"1.5E-2", true, 0.015}, {"1.", true, 1},   {".5", true, 0.5},
      {"007", true, 7},       {"1e-400", true, 0},  {"", false, 0},       {" ", false, 0},
      {"1,5", false, 0},      {"1,000", false, 0},  {".", false, 0},      {"-", false, 0},
      {"1e", false, 0},       {"e5", false, 0},     {"- 5", false, 0},    {"1.2.3", false, 0},
      {"0x10", false, 0},     {"inf", false, 0},    {"nan", false, 0},    {"1e999", false, 0},
      {"\t5", false, 0},      {"5 5", false, 0},
  };
  for (const auto& c : cases) {
    double v = -1;
    bool failed = false;
    TryStrToNumber(c.Text, v, failed);
    EXPECT_EQ(!failed, c.IsNumber) << "'" << c.Text << "'";
    EXPECT_EQ(IsNumber(c.Text), c.IsNumber) << "'" << c.Text << "'";
    if (c.IsNumber) {
      EXPECT_EQ(v, c.Value) << "'" << c.Text << "'";
    }
  }
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  try {
    StrToFloat("abc");
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
  }
}

TEST(CellValues, DetectionLimits) {
  TTestModalUI ui;
  ResetSharedSettings();
  EXPECT_NEAR(CensoredValue("<0.5"), 0.45, 1e-15);
  EXPECT_NEAR(CensoredValue(">10"), 11, 1e-14);
  EXPECT_EQ(CensoredValue("4.5"), 4.5);
  EXPECT_NEAR(CensoredValue("abc<5"), 4.5, 1e-15);  // text before a sign is dropped
  EXPECT_THROW(CensoredValue("<5>"), EConvertError);  // nothing follows ">"
  EXPECT_TRUE(ui.Messages.empty());
  // Both signs: the value gets both factors and the user is told each time.
  EXPECT_NEAR(CensoredValue(">x<10"), 10 * 1.1 * 0.9, 1e-14);
  CensoredValue(">x<10");
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Invalid data with < and >", "Invalid data with < and >"}));

  LowerLimitFactor = 0.5;
  EXPECT_EQ(CensoredValue("<8"), 4);
  ResetSharedSettings();

  for (auto [text, expected] : std::vector<std::pair<const char*, bool>>{
           {"<5", true}, {"5<", false}, {">1e3", true}, {"5", true}, {"<", false}, {"<5>", false}, {"> 2 ", true}})
    EXPECT_EQ(IsCensoredNumber(text), expected) << text;
}

TEST(CellValues, TextHelpers) {
  EXPECT_NEAR(NumericPart("pH 7.2 units"), 7.2, 1e-15);
  EXPECT_EQ(NumericPart("n/a"), 0);
  EXPECT_EQ(NumericPart("-4 mg"), -4);
  EXPECT_THROW(NumericPart("1.2.3"), EConvertError);
  EXPECT_EQ(CharCount("a/b/c", '/'), 2);
  EXPECT_EQ(CharCount("", '/'), 0);
  std::string r = "x";
  TruncateRight("12 /", -1, r);
  EXPECT_EQ(r, "");
  TruncateRight("12 \t/", 4, r);
  EXPECT_EQ(r, "12");
  TruncateRight("abc", 10, r);
  EXPECT_EQ(r, "abc");
}

// The short conversion gives the exact expansion's text byte for byte: on
// random doubles of every size, on short decimals and exact halves (where
// it has to fall back), and next to them and to powers of ten.
TEST(NumberFormat, ShortConversionMatchesTheExactExpansion) {
  std::mt19937_64 gen(11);
  std::uniform_int_distribution<int> decimalsOf(0, 12), precisionOf(1, 16), exponentOf(-30, 30);
  std::uniform_int_distribution<int64_t> mantissaOf(-99999999, 99999999);
  std::uniform_int_distribution<uint64_t> bits;
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    // Any double, a short decimal, an exact half and its neighbours.
    double v = std::bit_cast<double>(bits(gen));
    if (!std::isfinite(v)) v = 0;
    const double decimal = static_cast<double>(mantissaOf(gen)) * std::pow(10.0, exponentOf(gen));
    const double half = (static_cast<double>(mantissaOf(gen)) + 0.5) / (1 << (i % 12));
    const double power = std::pow(10.0, exponentOf(gen));
    for (double w : {v, decimal, half, power})
      for (double x : {w, std::nextafter(w, 0.0), std::nextafter(w, INFINITY)}) values.push_back(x);
  }
  for (double v : {0.125, 2.5, -2.5, 0.5, 1e22, 1e23, 9.999999999999999e22, 5e-324, 1.7976931348623157e308})
    values.push_back(v);
  for (double v : values) {
    const int decimals = decimalsOf(gen), precision = precisionOf(gen);
    ASSERT_EQ(FormatNumber(v, decimals, precision), FormatNumberExactly(v, decimals, precision))
        << std::hexfloat << v << " " << decimals << " " << precision;
    ASSERT_EQ(FormatNumber(v, 30, 30), FormatNumberExactly(v, 30, 30)) << std::hexfloat << v;
  }
}
