/*
 * Compiles formula text into a flat list of steps that read and write double cells through
 * pointers. ParseExpression hands its maps to a TCompiler, whose Compile normalizes the text and
 * lets Build classify it by trial: Fits tries one kind of term after another, splitting at
 * operators and asking Admit whether the parts may stand there. Each operator or call becomes a
 * step filed by nesting level. Compile then lists the deepest level first, so operands are ready
 * before they are used, and SetRoutine binds each step to its function.
 */
#include "ExprBuild.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <unordered_map>

#include "NumberFormat.h"

namespace {
// Term kinds, in the order a node tries them; Bracketed is a form of parts
// only.
enum TKind : int {
  kVariable,
  kNumber,
  kNegation,
  kSum,
  kDifference,
  kProduct,
  kDiv,
  kMod,
  kQuotient,
  kPower,
  kCall1,
  kCall2,
  kBracketed,
  kKindCount
};
using TKindSet = unsigned;
constexpr TKindSet Bit(TKind k) { return 1u << k; }
constexpr TKindSet Call = Bit(kCall1) | Bit(kCall2);
constexpr TKindSet Simple = Bit(kVariable) | Bit(kNumber) | Bit(kBracketed);
// What each split admits for its parts.
constexpr TKindSet SumFirst = Simple | Bit(kNegation) | Bit(kDifference) | Bit(kProduct) | Bit(kDiv) |
                              Bit(kMod) | Bit(kQuotient) | Bit(kPower) | Call;
// A sum may stand second but not first, so A+B+C groups as A+(B+C). No second set takes a
// negation: A+-B needs brackets, while A+-2 passes because -2 reads as a number.
constexpr TKindSet SumSecond = Simple | Bit(kSum) | Bit(kDifference) | Bit(kProduct) | Bit(kDiv) |
                               Bit(kMod) | Bit(kQuotient) | Bit(kPower) | Call;
// Leaving out sums and differences makes subtraction group from the left: A-B-C is refused at the
// first minus, since B-C may not stand second, and splits at the next into A-B and C.
constexpr TKindSet DifferenceSecond =
    Simple | Bit(kProduct) | Bit(kDiv) | Bit(kMod) | Bit(kQuotient) | Bit(kPower) | Call;
// A product may stand second only, so A*B*C groups as A*(B*C). A/B*C becomes (A/B)*C because
// kProduct is tried before kQuotient.
constexpr TKindSet ProductFirst =
    Simple | Bit(kNegation) | Bit(kDiv) | Bit(kMod) | Bit(kQuotient) | Bit(kPower) | Call;
constexpr TKindSet ProductSecond = DifferenceSecond;
constexpr TKindSet QuotientFirst = ProductFirst;
// Without quotients, DIV or MOD here, A/B/C is refused at the first slash and taken at the second
// as (A/B)/C.
constexpr TKindSet QuotientSecond = Simple | Bit(kPower) | Call;
// A bare power fits neither side of ^, so A^B^C is a syntax error until brackets say which comes
// first.
constexpr TKindSet PowerFirst = Simple | Call;
// Products are absent, so -A*B is taken as (-A)*B. Powers are present, so -2^2 negates the square
// and gives -4.
constexpr TKindSet NegationRest = Bit(kBracketed) | Bit(kVariable) | Bit(kPower) | Call;

// Level 0 holds only the placeholder. Since sums nest to the right, a plain sum of 21 variables
// fills levels 1 to 20, and one more term raises ETooManyNestings.
constexpr int MaxLevel = 20;
constexpr int MaxPositions = 50;
// Longest text compiled. A text that is not a formula is searched through
// every split of every part before it fails, which grows with the cube of
// its length: 1000 characters take a fraction of a second, 4000 most of a
// minute. No formula within the limits above needs more.
constexpr size_t MaxTextLength = 1000;

// What the last examination of a text found: the parts (written as each
// occurrence or attempt is examined, for the error message), and for a
// fitting kind its step code and function.
struct TTerm {
  std::string First = " ";
  std::string Second = " ";
  uint8_t Code = scNone;
  TOneArgFunction F1 = nullptr;
  TTwoArgFunction F2 = nullptr;
};

// A net count only, so )( gives 0 too. The splits use it to skip operators inside brackets: in
// F(A+B) the left part F(A leaves 1.
int Balance(const std::string& t) {
  int b = 0;
  for (char c : t) b += (c == '(') - (c == ')');
  return b;
}

// Good for one Compile: Made, Count, Memo and Out are not reset, and the placeholder must land at
// index 0 of Made. The maps are held by reference and must outlive the compiler.
class TCompiler {
public:
  TCompiler(const std::map<std::string, double*>& variables,
            const std::map<std::string, TOneArgFunction>& oneArg,
            const std::map<std::string, TTwoArgFunction>& twoArg, bool pascal)
      : Vars(variables), One(oneArg), Two(twoArg), Pascal(pascal) {}

  TEvaluationList Compile(std::string text);

private:
  const std::map<std::string, double*>& Vars;
  const std::map<std::string, TOneArgFunction>& One;
  const std::map<std::string, TTwoArgFunction>& Two;
  bool Pascal;
  // Whether a text is of a kind, remembered per compile: a part is examined
  // from many splits of its enclosing texts.
  std::unordered_map<std::string, std::array<signed char, kKindCount>> Memo;

  // Compilation table: the index in Made of the step filed at each level
  // and position, -1 for none.
  std::vector<TEvaluationStep> Made;
  std::array<std::array<int, MaxPositions + 1>, MaxLevel + 1> Slots{};
  std::array<int, MaxLevel + 1> Count{};
  int Deepest = 0;
  TEvaluationList Out;

  bool Fits(const std::string& t, TKind k, TTerm* term);
  bool FitsMemo(const std::string& t, TKind k);
  bool Admit(std::string& part, TKindSet kinds);
  bool Bracketed(const std::string& t, std::string* inside);
  bool Valid(const std::string& t, std::string* replaced);
  bool Split(const std::string& t, const std::string& op, TKindSet first, TKindSet second, TTerm* term);
  bool PowerSplit(const std::string& t, TTerm* term);
  bool Call1(const std::string& t, TTerm* term);
  bool Call2(const std::string& t, TTerm* term);
  void Build(const std::string& text, int level, int pos, int side);
  // Steps keep the returned address, so Cells has to be a container whose elements stay put while
  // it grows and when Out is moved to the caller.
  double* NewCell(double v) {
    Out.Cells.push_back(v);
    return &Out.Cells.back();
  }
};

bool TCompiler::FitsMemo(const std::string& t, TKind k) {
  // Fits recurses into shorter texts and adds entries for them. The reference stays valid because
  // an unordered_map does not move its elements when it rehashes.
  auto& m = Memo.try_emplace(t).first->second;
  if (m[k] == 0) {
    // Not filled yet: the array starts zeroed, so 1 means yes and -1 no.
    m[k] = Fits(t, k, nullptr) ? 1 : -1;
  }
  return Memo[t][k] == 1;
}

// Brackets at both ends prove nothing alone: (A)+(B) has them, but its inside A)+(B fits no kind,
// so Valid turns it down.
bool TCompiler::Bracketed(const std::string& t, std::string* inside) {
  if (t.size() < 2 || t.front() != '(' || t.back() != ')') return false;
  return Valid(t.substr(1, t.size() - 2), inside);
}

// On success replaced gets the text without its enclosing brackets, however many: ((A)) passes
// through Bracketed twice and yields A.
bool TCompiler::Valid(const std::string& t, std::string* replaced) {
  if (t.empty()) return false;
  for (int k = kVariable; k <= kCall2; ++k)
    if (FitsMemo(t, static_cast<TKind>(k))) {
      if (replaced) *replaced = t;
      return true;
    }
  return Bracketed(t, replaced);
}

// Whether a part is of one of the kinds; a bracketed part is replaced by
// its inside.
bool TCompiler::Admit(std::string& part, TKindSet kinds) {
  if ((kinds & Bit(kVariable)) && FitsMemo(part, kVariable)) return true;
  if ((kinds & Bit(kNumber)) && FitsMemo(part, kNumber)) return true;
  // Brackets may hold a kind that is not in kinds: in (A+B)*C the first part passes as A+B. The
  // caller's string is rewritten, so Build receives it without brackets.
  if (kinds & Bit(kBracketed)) {
    std::string inside;
    if (Bracketed(part, &inside)) {
      part = inside;
      return true;
    }
  }
  for (int k = kNegation; k <= kCall2; ++k)
    if ((kinds & Bit(static_cast<TKind>(k))) && FitsMemo(part, static_cast<TKind>(k))) return true;
  return false;
}

bool TCompiler::Split(const std::string& t, const std::string& op, TKindSet firstKinds,
                      TKindSet secondKinds, TTerm* term) {
  // DIV and MOD may also be letters of a name, so an occurrence at the very start or end is passed
  // over and the search goes on.
  const bool word = op.size() > 1;
  size_t from = 0;
  while (true) {
    const size_t pos = t.find(op, from);
    if (pos == std::string::npos) return false;
    from = pos + 1;
    if (!word && pos + 1 == t.size()) return false;
    if (pos == 0) {
      // A leading minus is a sign, not a subtraction: -A-B is split at its second minus into -A
      // and B.
      if (word || op == "-") continue;
      return false;
    }
    std::string first = t.substr(0, pos);
    std::string second = t.substr(pos + op.size());
    if (term) {
      term->First = first;
      term->Second = second;
    }
    if (Balance(first) != 0 || Balance(second) != 0) continue;
    if (Admit(first, firstKinds) && Admit(second, secondKinds)) {
      if (term) {
        term->First = first;
        term->Second = second;
      }
      return true;
    }
  }
}

bool TCompiler::PowerSplit(const std::string& t, TTerm* term) {
  size_t from = 0;
  while (true) {
    const size_t pos = t.find('^', from);
    if (pos == std::string::npos || pos + 1 == t.size() || pos == 0) return false;
    from = pos + 1;
    std::string first = t.substr(0, pos);
    std::string second = t.substr(pos + 1);
    if (term) {
      term->First = first;
      term->Second = second;
    }
    if (Balance(first) != 0 || Balance(second) != 0) continue;
    if (!Admit(first, PowerFirst)) continue;
    // Kept when the exponent is not a plain number, is fractional or does not fit 32 bits. In
    // Pascal mode a bracketed (2) keeps it too, as the number test sees the brackets.
    uint8_t code = scPower;
    double v = 0;
    if (ReadParserNumber(second, Pascal, v)) {
      // The exponent test truncates to 64 bits, which a processor refuses
      // for magnitudes of 2^63 and more.
      if (!(std::fabs(v) < 9223372036854775808.0)) throw EInvalidOp();
      const int64_t whole = static_cast<int64_t>(v);
      // Comparing the low 32 bits with v tests for a whole number and for range at once: 0.5 gives
      // 0 and 5000000000 wraps, so both differ, while -3 stays -3 and selects scIntPower.
      const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
      if (v == 2)
        code = scSquare;
      else if (v == 3)
        code = scCube;
      else if (v == 4)
        code = scFourth;
      else if (static_cast<double>(low) == v)
        code = scIntPower;
    } else if (!Admit(second, Bit(kVariable) | Bit(kBracketed) | Call)) {
      continue;
    }
    if (term) {
      term->First = first;
      term->Second = second;
      term->Code = code;
    }
    return true;
  }
}

bool TCompiler::Call1(const std::string& t, TTerm* term) {
  const size_t open = t.find('(');
  if (open == std::string::npos || open == 0) return false;
  const auto f = One.find(t.substr(0, open));
  if (f == One.end()) return false;
  std::string inside;
  const std::string rest = t.substr(open);
  // The raw argument is stored before it is tested, so a call with a faulty argument can show it
  // in the error message.
  if (term && rest.size() >= 2) term->First = rest.substr(1, rest.size() - 2);
  if (!Bracketed(rest, &inside)) return false;
  if (term) {
    term->First = inside;
    term->F1 = f->second;
  }
  return true;
}

bool TCompiler::Call2(const std::string& t, TTerm* term) {
  const size_t open = t.find('(');
  if (open == std::string::npos || open == 0 || t.back() != ')') return false;
  const auto f = Two.find(t.substr(0, open));
  if (f == Two.end()) return false;
  const std::string args = t.substr(open + 1, t.size() - open - 2);
  size_t from = 0;
  while (true) {
    // Commas of nested calls are tried as well: F(G(A,B),C) fails at the first, where G(A is not
    // valid, and succeeds at the second with G(A,B) and C.
    const size_t comma = args.find(',', from);
    if (comma == std::string::npos || comma == 0 || comma + 1 == args.size()) return false;
    from = comma + 1;
    std::string a = args.substr(0, comma), b = args.substr(comma + 1);
    if (term) {
      term->First = a;
      term->Second = b;
    }
    std::string ra, rb;
    if (Valid(a, &ra) && Valid(b, &rb)) {
      if (term) {
        term->First = ra;
        term->Second = rb;
        term->F2 = f->second;
      }
      return true;
    }
  }
}

bool TCompiler::Fits(const std::string& t, TKind k, TTerm* term) {
  auto code = [&](uint8_t c) {
    if (term) term->Code = c;
    return true;
  };
  switch (k) {
    case kVariable:
      return Vars.count(t) > 0;
    case kNumber: {
      double v;
      return ReadParserNumber(t, Pascal, v);
    }
    case kNegation: {
      if (t.size() < 2 || t[0] != '-') return false;
      std::string rest = t.substr(1);
      if (term) term->First = rest;
      if (!Admit(rest, NegationRest)) return false;
      if (term) term->First = rest;
      return code(scNegate);
    }
    case kSum:
      return Split(t, "+", SumFirst, SumSecond, term) && code(scSum);
    case kDifference:
      return Split(t, "-", SumFirst, DifferenceSecond, term) && code(scDifference);
    case kProduct:
      return Split(t, "*", ProductFirst, ProductSecond, term) && code(scProduct);
    case kDiv:
      return Split(t, "DIV", QuotientFirst, QuotientSecond, term) && code(scDiv);
    case kMod:
      return Split(t, "MOD", QuotientFirst, QuotientSecond, term) && code(scMod);
    case kQuotient:
      return Split(t, "/", QuotientFirst, QuotientSecond, term) && code(scQuotient);
    case kPower:
      // PowerSplit sets the code itself, because it depends on the exponent.
      return PowerSplit(t, term);
    case kCall1:
      return Call1(t, term) && code(scCall1);
    case kCall2:
      return Call2(t, term) && code(scCall2);
    default:
      return false;
  }
}

// Classifies the node of `text` at (level, pos) and files its cell or step;
// `side` says which operand of the step in the node's own slot it feeds.
void TCompiler::Build(const std::string& text, int level, int pos, int side) {
  // The step is looked up by index at each use, since Made may have moved its elements while
  // growing.
  auto feed = [&](double* cell) {
    TEvaluationStep& s = Made[Slots[level][pos]];
    (side == 1 ? s.First : s.Second) = cell;
  };
  TTerm term;
  int kind = -1;
  for (int k = kVariable; k <= kCall2 && kind < 0; ++k)
    if (Fits(text, static_cast<TKind>(k), &term)) kind = k;
  // Only the whole formula can fail here, as parts passed down were already admitted. Both fields
  // are still blank when no split was attempted, as with an unknown name.
  if (kind < 0) {
    if (term.First == " " && term.Second == " ")
      throw ESyntaxError("Error parsing expression:\r" + text);
    throw ESyntaxError("Error parsing expression:\r" + term.First + "\r" + term.Second);
  }
  if (kind == kVariable) {
    feed(Vars.at(text));
    return;
  }
  if (kind == kNumber) {
    double v = 0;
    ReadParserNumber(text, Pascal, v);
    feed(NewCell(v));
    return;
  }
  const int child = level + 1;
  if (child > MaxLevel) throw ETooManyNestings();
  Deepest = std::max(Deepest, child);
  // The count runs across the whole formula, so steps of different branches at the same depth get
  // separate positions.
  const int p = Count[child] + 1;
  if (p > MaxPositions) throw EExpressionTooComplex();
  TEvaluationStep step;
  step.Code = term.Code;
  step.Function1 = term.F1;
  step.Function2 = term.F2;
  step.Result = NewCell(0);
  Made.push_back(step);
  Slots[child][p] = static_cast<int>(Made.size()) - 1;
  feed(step.Result);
  // Relies on the codes from scSquare to scCall1 being numbered together, one-operand steps only.
  // Second is not built for them: it may be an exponent the code already implies, as in A^2, or a
  // leftover from a failed split.
  const bool oneOperand = term.Code == scNegate || (term.Code >= scSquare && term.Code <= scCall1);
  if (oneOperand) {
    ++Count[child];
    Build(term.First, child, p, 1);
  } else {
    Build(term.First, child, p, 1);
    Build(term.Second, child, p, 2);
    ++Count[child];
  }
}

void SetRoutine(TEvaluationStep& s);

TEvaluationList TCompiler::Compile(std::string text) {
  // Names in the maps must therefore be in capitals to be found. It also lets pi, div and an
  // exponent's e match tests that know capitals only.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const size_t b = text.find_first_not_of(' ');
  const size_t e = text.find_last_not_of(' ');
  text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
  // Only outer blanks are trimmed, so word operators are written closed up, as in 7DIV2.
  if (text.find(' ') != std::string::npos) throw EExpressionHasBlanks();
  if (text.size() > MaxTextLength) throw EExpressionTooComplex();
  if (Balance(text) != 0) throw EMissMatchingBracket();
  std::string inside;
  while (Bracketed(text, &inside)) text = inside;

  // Zero would be a valid index, that of the placeholder, so empty slots need -1.
  for (auto& row : Slots) row.fill(-1);
  Made.push_back(TEvaluationStep{});  // the placeholder that receives the value
  Slots[0][1] = 0;
  Count[0] = 1;
  Build(text, 0, 1, 1);

  // A lone variable or number makes no step. The placeholder then becomes the only one, with the
  // operand's own cell as its Result.
  if (Deepest == 0) {
    TEvaluationStep s = Made[0];
    s.Result = s.First;
    Out.Steps.push_back(s);
  } else {
    // For 2*3+4 the sum is filed at level 1 and the product at level 2, so the product runs first.
    // Level 1 has a single step, which comes last and leaves the formula's value in its Result.
    for (int level = Deepest; level >= 1; --level)
      for (int p = 1; p <= MaxPositions; ++p)
        if (Slots[level][p] >= 0) Out.Steps.push_back(Made[Slots[level][p]]);
  }
  for (auto& s : Out.Steps) SetRoutine(s);
  return std::move(Out);
}

// --- Step routines ---------------------------------------------------------
TFloat Op1(const TEvaluationStep& s) { return *s.First; }
TFloat Op2(const TEvaluationStep& s) { return *s.Second; }
void Store(TEvaluationStep& s, TFloat v) { *s.Result = static_cast<double>(v); }

// Truncation to 64 bits, refused as a processor would for magnitudes of
// 2^63 and more (and for NaN).
int64_t Trunc64(TFloat v) {
  if (!(std::fabs(v) < 9223372036854775808.0L)) throw EInvalidOp();
  return static_cast<int64_t>(v);
}

void NoOp(TEvaluationStep&) {}
void Negate(TEvaluationStep& s) { Store(s, -Op1(s)); }
void Sum(TEvaluationStep& s) { Store(s, Op1(s) + Op2(s)); }
void Difference(TEvaluationStep& s) { Store(s, Op1(s) - Op2(s)); }
void Product(TEvaluationStep& s) { Store(s, Op1(s) * Op2(s)); }
void Quotient(TEvaluationStep& s) { Store(s, Op1(s) / Op2(s)); }
// Operands are truncated first and the result takes the sign of the dividend: 7.9 MOD 3 gives 1,
// -7 MOD 3 gives -1. A divisor of -1 is answered directly, because INT64_MIN % -1 is undefined in
// C++.
void Mod(TEvaluationStep& s) {
  const int64_t a = Trunc64(Op1(s)), b = Trunc64(Op2(s));
  if (b == 0) throw EDivByZero();
  Store(s, b == -1 ? 0 : static_cast<TFloat>(a % b));
}
// Rounds toward zero, so -7 DIV 2 is -3. INT64_MIN / -1 has no 64-bit result and is refused before
// dividing.
void Div(TEvaluationStep& s) {
  const int64_t a = Trunc64(Op1(s)), b = Trunc64(Op2(s));
  if (b == 0) throw EDivByZero();
  if (b == -1 && a == INT64_MIN) throw EIntOverflow();
  Store(s, static_cast<TFloat>(a / b));
}
// Repeated squaring: for exponent 10, binary 1010, r collects base^2 and base^8. PowerSplit admits
// only 32-bit whole exponents to this step, so the cast and -n cannot overflow.
void IntPower(TEvaluationStep& s) {
  const int64_t n = static_cast<int64_t>(*s.Second);
  uint64_t bits = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
  TFloat base = Op1(s), r = 1;
  while (bits) {
    if (bits & 1) r *= base;
    bits >>= 1;
    // Skipped after the last bit, where the square would not be used and could overflow.
    if (bits) base *= base;
  }
  Store(s, n < 0 ? 1 / r : r);
}
// The zero exponent is tested first, so 0^0 is 1. A negative base, or a zero base with a negative
// exponent, gives 0 instead of reaching the logarithm.
void Power(TEvaluationStep& s) {
  const TFloat a = Op1(s), b = Op2(s);
  if (b == 0)
    Store(s, 1);
  else if (a == 0 && b > 0)
    Store(s, 0);
  else if (a > 0)
    Store(s, std::exp(b * std::log(a)));
  else
    Store(s, 0);
}
void Square(TEvaluationStep& s) {
  const TFloat a = Op1(s);
  Store(s, a * a);
}
void Cube(TEvaluationStep& s) {
  const TFloat a = Op1(s);
  Store(s, (a * a) * a);
}
void Fourth(TEvaluationStep& s) {
  const TFloat a = Op1(s);
  Store(s, (a * a) * (a * a));
}
void CallOne(TEvaluationStep& s) { Store(s, s.Function1(Op1(s))); }
void CallTwo(TEvaluationStep& s) { Store(s, s.Function2(Op1(s), Op2(s))); }

void SetRoutine(TEvaluationStep& s) {
  // Indexed by step code, so the order of entries must follow the numbering of the codes; the two
  // calls are handled separately below.
  static constexpr std::array<TStepRoutine, 14> routines = {NoOp,     NoOp,     Negate,   Sum,  Difference,
                                                            Product,  Quotient, Mod,      Div,  IntPower,
                                                            Power,    Square,   Cube,     Fourth};
  if (s.Code == scCall1)
    s.Routine = CallOne;
  else if (s.Code == scCall2)
    s.Routine = CallTwo;
  else
    s.Routine = routines[s.Code];
}
}  // namespace

// Leaves value unchanged when it returns false. PI is matched in capitals only, which Compile
// provides.
bool ReadParserNumber(const std::string& text, bool pascal, double& value) {
  if (text == "PI") {
    value = std::numbers::pi;
    return true;
  }
  if (text == "-PI") {
    value = -std::numbers::pi;
    return true;
  }
  if (!pascal) {
    if (text.empty() || text.find(' ') != std::string::npos) return false;
    return TryTextToFloat(text, value);
  }
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == n) return false;
  int digits = 0, points = 0;
  for (; i < n && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'); ++i) {
    if (text[i] == '.')
      ++points;
    else
      ++digits;
  }
  if (points > 1) return false;
  if (i < n && text[i] == 'E') {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t expDigits = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    // An exponent needs at least one digit: 2E+3 reads as 2000, while 2E is refused.
    if (i == expDigits) return false;
  }
  if (i != n) return false;
  // This takes in a lone point and also E5. A variable called E5 still wins in a formula, because
  // kVariable is tried before kNumber.
  if (digits == 0) {
    value = 0;  // a mantissa without digits reads as 0
    return true;
  }
  // Formed in extended precision, whatever the C locale's decimal point.
  const size_t start = text[0] == '+' ? 1 : 0;
  long double v = 0;
  const auto r = std::from_chars(text.data() + start, text.data() + n, v);
  // The second test catches values that fit the extended type but not a double, such as 1E400
  // where long double is wider.
  if (r.ec != std::errc() || !std::isfinite(static_cast<double>(v))) return false;
  value = static_cast<double>(v);
  return true;
}

// The maps are needed only during the call, but the doubles they point to must outlive the
// returned list, whose steps read them through those pointers.
TEvaluationList ParseExpression(const std::string& text, const std::map<std::string, double*>& variables,
                                const std::map<std::string, TOneArgFunction>& oneArg,
                                const std::map<std::string, TTwoArgFunction>& twoArg,
                                bool pascalNumberFormat) {
  TCompiler compiler(variables, oneArg, twoArg, pascalNumberFormat);
  return compiler.Compile(text);
}
