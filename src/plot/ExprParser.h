#pragma once
// The parser of user formulas in the variables A, B, C, D, E, X, Y and T.
// Writing Expression compiles the text once into a flat list of evaluation
// steps whose operand cells, result cells and routines are bound then;
// reading Value runs the list for the variables' current values without
// reading text, looking up names or allocating.
//
// Grammar, in short: + and - bind loosest, then *, /, DIV and MOD, then ^;
// differences, quotients, DIV and MOD group from the left, sums and
// products from the right; powers do not chain; a unary minus applies to a
// power (-X^2 is -(X^2)) and is never the second operand of a split, so
// A+-X is an error while A+-2 and A+(-X) are not. Letter case is ignored;
// no blanks are allowed inside the text.
//
// Arithmetic is carried out in extended precision and every step's result
// is stored as a double.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Exceptions.h"

// Compile errors.
class EMathParserError : public EQuillError {
public:
  using EQuillError::EQuillError;
};
class EExpressionHasBlanks : public EMathParserError {
public:
  EExpressionHasBlanks() : EMathParserError("Expression has blanks") {}
};
class EMissMatchingBracket : public EMathParserError {
public:
  EMissMatchingBracket() : EMathParserError("Missing brackets in expression") {}
};
class ESyntaxError : public EMathParserError {
public:
  using EMathParserError::EMathParserError;
};
class ETooManyNestings : public EMathParserError {
public:
  ETooManyNestings() : EMathParserError("Expression contains too many nestings") {}
};
class EExpressionTooComplex : public EMathParserError {
public:
  EExpressionTooComplex() : EMathParserError("Expression is too complex") {}
};
class EParserInternalError : public EMathParserError {
public:
  EParserInternalError() : EMathParserError("TParser internal error") {}
};

// Arithmetic faults of an evaluation (and of an exponent too large to test
// while compiling), the faults a processor would trap.
class EMathError : public EQuillError {
public:
  using EQuillError::EQuillError;
};
class EZeroDivide : public EMathError {
public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};
class EInvalidOp : public EMathError {
public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};
class EOverflow : public EMathError {
public:
  EOverflow() : EMathError("Floating point overflow") {}
};
// Integer division (DIV, MOD) by a divisor that truncates to 0.
class EDivByZero : public EMathError {
public:
  EDivByZero() : EMathError("Division by zero") {}
};
class EIntOverflow : public EMathError {
public:
  EIntOverflow() : EMathError("Integer overflow") {}
};

using TFloat = long double;  // extended precision of the arithmetic
using TOneArgFunction = TFloat (*)(TFloat a);
using TTwoArgFunction = TFloat (*)(TFloat a, TFloat b);

// Step codes.
enum TStepCode : uint8_t {
  scNone = 0,
  scNumber = 1,
  scNegate = 2,
  scSum = 3,
  scDifference = 4,
  scProduct = 5,
  scQuotient = 6,
  scMod = 7,
  scDiv = 8,
  scIntPower = 9,
  scPower = 10,
  scSquare = 11,
  scCube = 12,
  scFourth = 13,
  scCall1 = 14,
  scCall2 = 15,
};

struct TEvaluationStep;
using TStepRoutine = void (*)(TEvaluationStep& step);

struct TEvaluationStep {
  double* First = nullptr;
  double* Second = nullptr;
  double* Result = nullptr;
  TStepRoutine Routine = nullptr;
  TOneArgFunction Function1 = nullptr;
  TTwoArgFunction Function2 = nullptr;
  uint8_t Code = scNone;
};

// A compiled formula: the steps in evaluation order and the constant and
// result cells they own (a deque keeps their addresses fixed).
struct TEvaluationList {
  std::vector<TEvaluationStep> Steps;
  std::deque<double> Cells;
  bool Empty() const { return Steps.empty(); }
};

class TCustomParser {
public:
  TCustomParser();
  virtual ~TCustomParser() = default;
  TCustomParser(const TCustomParser&) = delete;
  TCustomParser& operator=(const TCustomParser&) = delete;

  // Compiles text. An empty text leaves an empty list. A failed compile
  // leaves an empty list (Value reads 0) and throws the error, unless
  // OnParserError is set, which then receives it instead. Expression()
  // gives the text last written in every case.
  void SetExpression(const std::string& text);
  const std::string& Expression() const { return Text; }

  // Runs the compiled list; 0 for an empty list. Throws EZeroDivide,
  // EInvalidOp or EOverflow for a floating-point fault of any step (an
  // underflow is no fault) and EDivByZero for DIV or MOD by 0; the list
  // stays as it was.
  TFloat Value();

  // How numbers in the text are read: true, an optional sign, digits with
  // at most one ".", an optional exponent (a mantissa without digits reads
  // as 0); false, the program's own number conversion.
  bool PascalNumberformat = true;
  std::function<void(TCustomParser& sender, const std::exception& error)> OnParserError;

  // Name tables, keyed by upper-case name.
  std::map<std::string, double*> Variables;
  std::map<std::string, TOneArgFunction> OneArgFunctions;
  std::map<std::string, TTwoArgFunction> TwoArgFunctions;

protected:
  // Duplicate variable names are ignored; a duplicate function name throws
  // EQuillError.
  void DefineVariable(const std::string& name, double* cell);
  void DefineOneArgFunction(const std::string& name, TOneArgFunction f);
  void DefineTwoArgFunction(const std::string& name, TTwoArgFunction f);

private:
  std::string Text;
  TEvaluationList List;
};

// The parser with the eight variables and seventeen functions of the
// program's formulas. RND draws from the parser's own generator.
class TParser : public TCustomParser {
public:
  TParser();
  double A = 0, B = 0, C = 0, D = 0, E = 0, X = 0, Y = 0, T = 0;
};
