#pragma once
// The compiler of the expression parser: turns a formula text into an
// evaluation list bound to the parser's variable cells and function tables.
#include <map>
#include <string>

#include "ExprParser.h"

// Upper-cases and trims text (blanks only) and compiles it. Throws the
// EMathParserError family for a text that is not a formula (and
// EExpressionTooComplex for one of more than 1000 characters), and
// EInvalidOp for an exponent constant of magnitude 2^63 or more.
TEvaluationList ParseExpression(const std::string& text, const std::map<std::string, double*>& variables,
                                const std::map<std::string, TOneArgFunction>& oneArg,
                                const std::map<std::string, TTwoArgFunction>& twoArg,
                                bool pascalNumberFormat);

// Reads a number text as the parser does; false when it is not a number.
bool ReadParserNumber(const std::string& text, bool pascalNumberFormat, double& value);
