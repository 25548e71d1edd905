/*
 * Builds result lines by appending to one string. Data text passes through TDataText, whose
 * constructor escapes it, while markup, numbers and finished lines go in as they are.
 */
#include "ReportLine.h"

#include <utility>

#include "ReportText.h"

TDataText::TDataText(std::string_view raw) : EscapedV(EscapeReportText(std::string(raw))) {}

TReportLine TReportLine::Markup(std::string markup) {
  TReportLine line;
  line.TextV = std::move(markup);
  return line;
}

TReportLine& TReportLine::operator<<(const TDataText& data) {
  TextV += data.Escaped();
  return *this;
}

TReportLine& TReportLine::operator<<(std::string_view data) { return *this << TDataText(data); }

TReportLine& TReportLine::operator<<(int value) { return *this << static_cast<long long>(value); }
TReportLine& TReportLine::operator<<(long value) { return *this << static_cast<long long>(value); }
TReportLine& TReportLine::operator<<(long long value) {
  TextV += std::to_string(value);
  return *this;
}

// The other line is already escaped; escaping it again would turn its own "|" into a shown
// character.
TReportLine& TReportLine::operator<<(const TReportLine& line) {
  TextV += line.TextV;
  return *this;
}

TReportLine PictureLine(std::string_view fileName) { return TReportLine(TDataText(fileName)); }

TReportLine PictureLine(std::string_view fileName, std::string_view caption) {
  TReportLine line = PictureLine(fileName);
  // The literal picks the markup overload, so this "|" stays a separator, while one inside the
  // caption is escaped.
  line << "|" << TDataText(caption);
  return line;
}
