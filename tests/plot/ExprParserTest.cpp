/*
 * Formulas are compiled by SetExpression and then run by Value, which reads the variables as they
 * stand at that moment. Malformed or too complex text fails in the first step, while division by
 * zero, overflow and most other arithmetic faults appear only in the second. Each test makes its
 * own parser, but often reuses it for several formulas, so variables set for one are still set for
 * the next. Expected values are written out, computed with the math library or read from a
 * fixture.
 */
#include "ExprParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tolerance.h"

namespace {
// Variables must be set before the call, since the formula is run at once. A compile error leaves
// through SetExpression, before any value is read.
double Eval(TParser& p, const std::string& text) {
  p.SetExpression(text);
  return static_cast<double>(p.Value());
}

TEST(ExprParser, EmptyAndSingleTerms) {
  TParser p;
  EXPECT_EQ(p.Value(), 0);
  p.SetExpression("");
  EXPECT_EQ(p.Value(), 0);
  p.X = 0.1;
  EXPECT_EQ(Eval(p, "X"), 0.1);  // the variable itself, exactly
  // Letter case does not matter and blanks around the formula are accepted; a blank inside it is
  // an error, as CompileErrors shows.
  EXPECT_EQ(Eval(p, "  x  "), 0.1);
  EXPECT_EQ(Eval(p, "2.5"), 2.5);
  EXPECT_EQ(Eval(p, "pi"), M_PI);
  EXPECT_EQ(Eval(p, "-PI"), -M_PI);
  EXPECT_EQ(Eval(p, "E2"), 0);  // a mantissa without digits reads as 0
  p.E = 7;
  EXPECT_EQ(Eval(p, "E"), 7);  // E alone is the variable
  EXPECT_EQ(Eval(p, "((X+1))"), 1.1);
}

TEST(ExprParser, Values) {
  TParser p;
  struct Case {
    const char* text;
    double x, a;
    double value;
  };
  // Power binds tighter than a leading minus, so -X^2 at 3 is -9. The form of the exponent
  // matters: at X = -3, X^2 gives 9 but X^(2) gives 0. Equal operators group from the left: 12/3/2
  // is 2. MOD takes the sign of its left operand, so -7MOD3 is -1.
  const std::vector<Case> cases = {
      {"-X^2", 3, 0, -9},        {"(-X)^2", 3, 0, 9},     {"-2^2", 0, 0, -4},
      {"(-2)^2", 0, 0, 4},       {"X^2", -3, 0, 9},       {"X^(2)", -3, 0, 0},
      {"X^0.5", -4, 0, 0},       {"X^A", 0, -1, 0},       {"X^-2", 2, 0, 0.25},
      {"X^5", 2, 0, 32},         {"X^0", 0, 0, 1},        {"-X-A", 3, 1, -4},
      {"-2-X", 3, 0, -5},        {"A+-2", 0, 5, 3},       {"A+(-X)", 1, 5, 4},
      {"7DIV2", 0, 0, 3},        {"-7DIV2", 0, 0, -3},    {"7.9DIV2", 0, 0, 3},
      {"-7MOD3", 0, 0, -1},      {"7MOD-3", 0, 0, 1},     {"X-A-1", 10, 2, 7},
      {"X/A/2", 12, 3, 2},       {"2*X+A*3", 1, 2, 8},    {"HEAV(0)", 0, 0, 1},
      {"SIGN(0)", 0, 0, 0},      {"ZERO(0)", 0, 0, 0},    {"SIGN(-X)", 2, 0, -1},
      {"MAX(MAX(A,X),3)", 1, 2, 3}, {"MIN(A,X)", 1, 2, 1}, {"sin(x)", 0.5, 0, std::sin(0.5)},
      {"SIN(2^70)", 0, 0, 0},    {"SQRT(X)*LN(EXP(A))", 4, 3, 6}, {"1.5E1+x", 1, 0, 16},
  };
  for (const auto& c : cases) {
    p.X = c.x;
    p.A = c.a;
    EXPECT_NEAR_REL(Eval(p, c.text), c.value, 1e-15) << c.text;
  }
}

TEST(ExprParser, PhaseInQuarterTurns) {
  // Expected values from Python; t - n cancels most of t, so the last bits
  // of t (formed in extended precision here) weigh 100 times more.
  constexpr double PhaseTolerance = 1e-13;
  TParser p;
  p.X = -10;
  EXPECT_NEAR_REL(Eval(p, "PH(PI)"), -0.4096498555981142, PhaseTolerance);
  EXPECT_NEAR_REL(Eval(p, "PH(X)"), 1.8349209039798011, PhaseTolerance);
}

TEST(ExprParser, FormulaSamples) {
  TParser p;
  p.SetExpression("X*X");
  p.X = 2;
  EXPECT_EQ(p.Value(), 4);
  p.X = 3;  // a variable written between reads: no new compile
  EXPECT_EQ(p.Value(), 9);
  p.SetExpression("A+X");
  // A was never assigned and counts as 0, and X is still 3.
  EXPECT_EQ(p.Value(), 3);  // the variables keep their values across compiles
}

TEST(ExprParser, CompileErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A null message means that only the type ESyntaxError is checked. A sign after an operator is
  // accepted before a number (A+-2 in Values) but not before a variable, hence A+-X here. Powers
  // do not chain: 2^3^2 is reported as the pieces 2^3 and 2.
  const std::vector<Case> cases = {
      {"   ", "Error parsing expression:\r"},
      {"Q", "Error parsing expression:\rQ"},
      {"X+Q", "Error parsing expression:\rX\rQ"},
      {"2^3^2", "Error parsing expression:\r2^3\r2"},
      {"(X", "Missing brackets in expression"},
      {")X(", "Error parsing expression:\r)X("},
      {"X +1", "Expression has blanks"},
      {"A+-X", nullptr},
      {"MAX(A)", nullptr},
      {"SIN(X,Y)", nullptr},
      {"1,5", nullptr},
      {"1MOD", nullptr},
  };
  for (const auto& c : cases) {
    TParser p;
    try {
      p.SetExpression(c.text);
      // Without this line a wrongly accepted text could pass, because the variables are 0 and A+-X
      // would also read as 0 below.
      ADD_FAILURE() << c.text << " compiled";
    } catch (const EMathParserError& e) {
      if (c.message) {
        EXPECT_EQ(std::string(e.what()), c.message) << c.text;
      } else {
        EXPECT_NE(dynamic_cast<const ESyntaxError*>(&e), nullptr) << c.text;
      }
    }
    EXPECT_EQ(p.Value(), 0) << c.text;  // the list is empty after a failed compile
    EXPECT_EQ(p.Expression(), c.text);
  }
}

TEST(ExprParser, NestingLimits) {
  auto sum = [](int terms) {
    std::string s = "X";
    for (int i = 1; i < terms; ++i) s += "+X";
    return s;
  };
  auto calls = [](int n) {
    std::string s = "X";
    for (int i = 0; i < n; ++i) s = "SIN(" + s + ")";
    return s;
  };
  TParser p;
  p.X = 1;
  // 21 terms make 20 additions, the same depth as the 20 nested calls below; one more of either is
  // refused.
  EXPECT_EQ(Eval(p, sum(21)), 21);
  EXPECT_THROW(p.SetExpression(sum(22)), ETooManyNestings);
  EXPECT_NO_THROW(p.SetExpression(calls(20)));
  EXPECT_THROW(p.SetExpression(calls(21)), ETooManyNestings);
  // A balanced product tree files 2^(k-1) steps at level k: 32 fit, 64
  // are more than one level holds.
  auto balanced = [](int depth) {
    std::string s = "X";
    for (int i = 0; i < depth; ++i) s = "(" + s + "*" + s + ")";
    return s;
  };
  // Depth 6 has 64 factors and so 32 products at its deepest level. Depth 7 fails on width, as 7
  // levels are far below the nesting limit.
  EXPECT_EQ(Eval(p, balanced(6)), 1);
  EXPECT_THROW(p.SetExpression(balanced(7)), EExpressionTooComplex);
  // A long text that is no formula used to take minutes to reject.
  std::string trailing;
  for (int i = 0; i < 2000; ++i) trailing += "X+";
  EXPECT_THROW(p.SetExpression(trailing), EExpressionTooComplex);
}

TEST(ExprParser, ErrorHandlerTakesCompileErrors) {
  TParser p;
  std::string seen;
  // With a handler set, the exception goes to it instead of the caller. The text is copied because
  // the handler only gets a reference.
  p.OnParserError = [&](TCustomParser&, const std::exception& e) { seen = e.what(); };
  EXPECT_NO_THROW(p.SetExpression("X+"));
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(p.Value(), 0);
}

TEST(ExprParser, EvaluationFaults) {
  TParser p;
  p.X = 0;
  p.SetExpression("X^-1");
  EXPECT_THROW(p.Value(), EZeroDivide);
  p.SetExpression("1/X");
  EXPECT_THROW(p.Value(), EZeroDivide);
  p.SetExpression("LN(X)");
  EXPECT_THROW(p.Value(), EZeroDivide);
  // 0/0 is an invalid operation, whereas 1/0 above is a division by zero.
  p.SetExpression("X/X");
  EXPECT_THROW(p.Value(), EInvalidOp);
  p.SetExpression("SQRT(X-1)");
  EXPECT_THROW(p.Value(), EInvalidOp);
  p.SetExpression("EXP(X+100000)");
  EXPECT_THROW(p.Value(), EOverflow);
  // Even a formula of constants compiles; its fault waits for Value.
  p.SetExpression("1MOD0");
  EXPECT_THROW(p.Value(), EDivByZero);
  p.SetExpression("EXP(X-100000)");
  EXPECT_EQ(p.Value(), 0);  // an underflow is no fault
  // Here the literal exponent is refused during compilation, so SetExpression itself throws.
  EXPECT_THROW(p.SetExpression("X^1E30"), EInvalidOp);
  // The list stays after a fault: the next read runs it again.
  p.SetExpression("1/X");
  EXPECT_THROW(p.Value(), EZeroDivide);
  p.X = 4;
  EXPECT_EQ(p.Value(), 0.25);
}

TEST(ExprParser, RandomIsUniformTimesTheWholePart) {
  TParser p;
  p.SetExpression("RND(10.7)");
  // Each read draws again without a new compile. If 10.7 were not cut to 10, about 6.5 % of the
  // draws would reach 10 or more, so 100 draws would almost surely show it.
  for (int i = 0; i < 100; ++i) {
    const double v = static_cast<double>(p.Value());
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 10);
  }
}

// 200 random formulas, evaluated independently by the script under
// tests/reference/plot (Python, math module).
TEST(ExprParser, RandomFormulasMatchPython) {
  std::ifstream in(TestDataPath("plot/random_expressions.txt"));
  ASSERT_TRUE(in) << "missing fixture";
  std::string line;
  int n = 0;
  TParser p;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string text, value;
    // The formula ends at the first tab; the six variables and the expected value follow in this
    // fixed order.
    std::getline(fields, text, '\t');
    fields >> p.A >> p.B >> p.C >> p.X >> p.Y >> p.T;
    double expected = 0;
    fields >> expected;
    p.SetExpression(text);
    EXPECT_NEAR_REL(static_cast<double>(p.Value()), expected, 1e-15) << text;
    ++n;
  }
  // Guards against a fixture that is empty or cut short, which would otherwise pass with few or no
  // comparisons.
  EXPECT_EQ(n, 200);
}
}  // namespace
