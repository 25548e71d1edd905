/*
 * Supplies the functions that formulas can call, and the parser that compiles a text once and
 * evaluates it repeatedly. The TParser constructor fills the name tables first, because compiling
 * binds steps to the cells and functions found there. SetExpression then replaces the step list,
 * and Value runs it on whatever the variable cells hold at that moment. Faults arrive by two
 * routes: some functions throw at once, while others only raise floating-point status flags, which
 * Value turns into exceptions after the last step.
 */
#include "ExprParser.h"

#include <cfenv>
#include <cmath>
#include <numbers>
#include <random>

#include "ExprBuild.h"

namespace {
constexpr TFloat TwoPower63 = 9223372036854775808.0L;
constexpr TFloat TwoOverPi = 2 / std::numbers::pi_v<TFloat>;
constexpr TFloat TwoPi = 2 * std::numbers::pi_v<TFloat>;

TFloat FTan(TFloat a) {
  // The negated test also catches NaN, which a plain >= would let through. TAN throws at
  // magnitudes where SIN and COS return 0.
  if (!(std::fabs(a) < TwoPower63)) throw EInvalidOp();
  return std::tan(a);
}
TFloat FSin(TFloat a) { return std::fabs(a) >= TwoPower63 ? 0 : std::sin(a); }
TFloat FCos(TFloat a) { return std::fabs(a) >= TwoPower63 ? 0 : std::cos(a); }
TFloat FSinh(TFloat a) { return (std::exp(a) - std::exp(-a)) / 2; }
TFloat FCosh(TFloat a) { return (std::exp(a) + std::exp(-a)) / 2; }
TFloat FArcTan(TFloat a) { return std::atan(a); }
TFloat FExp(TFloat a) { return std::exp(a); }
TFloat FLn(TFloat a) { return std::log(a); }
TFloat FSqrt(TFloat a) { return std::sqrt(a); }
TFloat FAbs(TFloat a) { return std::fabs(a); }
TFloat FHeav(TFloat a) { return a >= 0 ? 1 : 0; }
TFloat FSign(TFloat a) { return a < 0 ? -1 : (a > 0 ? 1 : 0); }
TFloat FZero(TFloat a) { return a == 0 ? 0 : 1; }
// The phase of a in (-pi, pi] measured in quarter turns: t = a / (2/pi)
// stored as a double, less its nearest integer (halves to even), times 2 pi.
TFloat FPh(TFloat a) {
  const double t = static_cast<double>(a / TwoOverPi);
  // Keeps the int64_t conversion below in range, and rejects NaN as well.
  if (!(std::fabs(t) < 9223372036854775808.0)) throw EInvalidOp();
  const auto n = static_cast<int64_t>(std::nearbyint(t));
  return (t - static_cast<TFloat>(n)) * TwoPi;
}
// Seeded once, at the first draw, and then shared by every parser in the process.
std::mt19937_64& RandomSource() {
  static std::mt19937_64 generator(std::random_device{}());
  return generator;
}
// Truncation comes before scaling, so RND(3.7) runs from 0 up to but not including 3, and RND(0.9)
// is 0.
TFloat FRnd(TFloat a) {
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  return std::trunc(a) * uniform(RandomSource());
}
TFloat FMax(TFloat a, TFloat b) { return a >= b ? a : b; }
TFloat FMin(TFloat a, TFloat b) { return a >= b ? b : a; }
}  // namespace

TCustomParser::TCustomParser() = default;

// Only the address is stored, so the cell must live as long as formulas bound to it are evaluated.
void TCustomParser::DefineVariable(const std::string& name, double* cell) { Variables.try_emplace(name, cell); }

void TCustomParser::DefineOneArgFunction(const std::string& name, TOneArgFunction f) {
  if (!OneArgFunctions.try_emplace(name, f).second) throw EQuillError("Duplicate function name " + name);
}

void TCustomParser::DefineTwoArgFunction(const std::string& name, TTwoArgFunction f) {
  if (!TwoArgFunctions.try_emplace(name, f).second) throw EQuillError("Duplicate function name " + name);
}

void TCustomParser::SetExpression(const std::string& text) {
  // Cleared before compiling, so a failed text cannot leave the previous formula running.
  List = TEvaluationList{};
  Text = text;
  if (text.empty()) return;
  try {
    List = ParseExpression(text, Variables, OneArgFunctions, TwoArgFunctions, PascalNumberformat);
  } catch (const std::exception& e) {
    List = TEvaluationList{};
    if (!OnParserError) throw;
    OnParserError(*this, e);
  }
}

TFloat TCustomParser::Value() {
  // Without this, back() below would be called on an empty vector.
  if (List.Empty()) return 0;
  // The steps check nothing; the faults they raise are read from the
  // floating-point status afterwards, as a trapping processor would report
  // them.
  std::feclearexcept(FE_ALL_EXCEPT);
  for (auto& step : List.Steps) step.Routine(step);
  const int raised = std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  // The flags do not tell which step failed, so this order decides: LN(0) alone gives EZeroDivide,
  // but LN(0)+SQRT(-1) gives EInvalidOp.
  if (raised & FE_INVALID) throw EInvalidOp();
  if (raised & FE_DIVBYZERO) throw EZeroDivide();
  if (raised & FE_OVERFLOW) throw EOverflow();
  return *List.Steps.back().Result;
}

// Names must be registered in upper case, since the compiler upper-cases the text before looking
// them up.
TParser::TParser() {
  DefineVariable("A", &A);
  DefineVariable("B", &B);
  DefineVariable("C", &C);
  DefineVariable("D", &D);
  DefineVariable("E", &E);
  DefineVariable("X", &X);
  DefineVariable("Y", &Y);
  DefineVariable("T", &T);
  DefineOneArgFunction("TAN", FTan);
  DefineOneArgFunction("SIN", FSin);
  DefineOneArgFunction("COS", FCos);
  DefineOneArgFunction("SINH", FSinh);
  DefineOneArgFunction("COSH", FCosh);
  DefineOneArgFunction("ARCTAN", FArcTan);
  DefineOneArgFunction("EXP", FExp);
  DefineOneArgFunction("LN", FLn);
  DefineOneArgFunction("SQRT", FSqrt);
  DefineOneArgFunction("ABS", FAbs);
  DefineOneArgFunction("HEAV", FHeav);
  DefineOneArgFunction("SIGN", FSign);
  DefineOneArgFunction("ZERO", FZero);
  DefineOneArgFunction("PH", FPh);
  DefineOneArgFunction("RND", FRnd);
  DefineTwoArgFunction("MAX", FMax);
  DefineTwoArgFunction("MIN", FMin);
}
