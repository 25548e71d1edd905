#pragma once
// The crash reporter's message texts: every text it shows or writes is one
// of 158 indexed texts of an option set, read through GetText. Beside them
// stand the 48 report-field names (entry k names bit k of ReportFields),
// the variables that texts may reference as %NAME%, and the message-name
// table that text-editing tools show (group headings carry index -1).
#include <array>
#include <string>

namespace crashreport {

constexpr int TextCount = 158;
using TCustomizedTexts = std::array<std::string, TextCount>;

// The default texts, in index order (text 153 is unused and empty).
extern const std::array<const char*, TextCount> DefaultTexts;
TCustomizedTexts DefaultCustomizedTexts();

constexpr int ReportFieldCount = 48;
extern const std::array<const char*, ReportFieldCount> ReportFieldNames;

constexpr int VariableCount = 26;
extern const std::array<const char*, VariableCount> VariableDescriptions;

struct EMsgsRec {
  const char* Name;
  int Index;  // -1 for a group heading
};
constexpr int MessageNameCount = 171;
extern const std::array<EMsgsRec, MessageNameCount> MessageNames;

// Indexes that code refers to by name.
namespace text {
constexpr int CaptionInformation = 0;
constexpr int CaptionQuestion = 1;
constexpr int CaptionError = 2;
constexpr int ExceptionCount = 52;
constexpr int ReproduceCaption = 123;
constexpr int FreezeMessage = 156;
}  // namespace text

}  // namespace crashreport
