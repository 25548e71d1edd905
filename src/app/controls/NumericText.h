#pragma once
// The rules of the validated numeric edits without the window: how a key is
// classed, what text an edit would hold if a keystroke, paste, cut or
// deletion were accepted, whether that text may stand in a real or an
// unsigned edit, how a value is shown through its format, and how the text
// is read back when the edit loses the focus.
#include <cstdint>
#include <string>

enum class TNumericKind { Real, Cardinal };

// What a typed character does: insert it, erase before the caret, accept
// the edit as it is (Enter), or refuse it.
enum TCharClass { ccInsert = 0, ccErase = 1, ccAccept = 2, ccRefuse = 3 };

constexpr char KeyBackspace = 8;
constexpr char KeyReturn = 13;

// Real edits insert "+", "-", ".", digits, "E" and "e"; unsigned edits only
// digits. Both erase with backspace; Enter is accepted by real edits only.
TCharClass CharClass(TNumericKind kind, char key);

// A text an edit of the kind may hold: empty, a lone sign, or a number
// (unsigned: a whole number below 4294967296). A real edit also holds a
// number on its way, a text that one more digit makes a number ("1E",
// "1E-", "."), so "1E-12" can be typed key by key.
bool IsValidNumericText(TNumericKind kind, const std::string& candidate);

// Candidate texts. text is the edit's text, selStart the characters before
// the caret or selection, selLength the selection's length; at most 255
// characters after the selection are kept, as the edit window holds them.
std::string CandidateInsert(const std::string& text, int selStart, int selLength, const std::string& inserted);
// Backspace: the selection, or else the character before the caret, removed.
std::string CandidateErase(const std::string& text, int selStart, int selLength);
// Delete: the selection, or else the character after the caret, removed.
std::string CandidateDelete(const std::string& text, int selStart, int selLength);

// The value through a printf-like format with one argument. "%g" is the
// general format with 15 significant digits: fixed notation from 0.00001
// while the integer part fits in 15 digits, otherwise scientific with an
// upper-case "E" and no leading zeros in the exponent ("1E-6", "1.5E20").
// The separator is always ".".
std::string FormatReal(const std::string& format, long double value);
std::string FormatCardinal(const std::string& format, uint32_t value);

// Reading the text back: a number (real) or a 32-bit signed whole number
// (unsigned edit) is taken; false when it does not convert.
bool TryReadReal(const std::string& text, long double& value);
bool TryReadCardinal(const std::string& text, uint32_t& value);

// What a reading that changed the typed text tells the user: the value
// must be <wanted> ("a number from 0 to 0.1"), and the typed text was
// changed to the value taken.
std::string ChangedNote(const std::string& wanted, const std::string& typed, const std::string& taken);
