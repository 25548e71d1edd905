#pragma once
// Result-log lines built so that text from the data can never change a
// report's structure.
//
// A line of the result log is markup (see ResultLog.h and ReportText.h):
// "|" separates formatting fields, "~", "+" and "&" shape table rows, and
// "{\super ...}" groups are kept by the RTF. Only the writer's own string
// literals are taken as markup. Everything else that goes into a line (a
// std::string, a TDataText, a formatted number, a picture's file name or
// caption, a bullet's text) is escaped on the way in with
// EscapeReportText, so a column header such as "pH|a~b" is shown as it
// stands and never splits a cell or adds a field:
//
//   TReportLine line;
//   line << "Variable " << header << HeadingSuffix;       // header escaped
//   line << "Group~" << groupName << "~" << FormatNumber(x, 3);
//   log.Add(line, rlText);
//
// Markup composed at run time from the writer's own pieces (never from the
// data) is passed with TReportLine::Markup, which stands out in review.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text taken from the data (a column header, a group name, a file name, a
// caption, a cell), made inert for the report markup when it is made.
class TDataText {
public:
  explicit TDataText(std::string_view raw);
  // The escaped text, as it goes into a line.
  const std::string& Escaped() const { return EscapedV; }

private:
  std::string EscapedV;
};

class TReportLine {
public:
  TReportLine() = default;
  // A line that starts with the writer's own markup.
  template <std::size_t N>
  TReportLine(const char (&markup)[N]) : TextV(markup, N - 1) {}  // NOLINT: literals convert on purpose
  // A line that starts with data text.
  TReportLine(const TDataText& data) : TextV(data.Escaped()) {}  // NOLINT
  // Markup the writer composed from its own pieces at run time; never data.
  static TReportLine Markup(std::string markup);

  template <std::size_t N>
  TReportLine& operator<<(const char (&markup)[N]) {
    TextV.append(markup, N - 1);
    return *this;
  }
  TReportLine& operator<<(const TDataText& data);
  // Any other text is data, and is escaped.
  TReportLine& operator<<(std::string_view data);
  TReportLine& operator<<(const std::string& data) { return *this << std::string_view(data); }
  TReportLine& operator<<(int value);
  TReportLine& operator<<(long value);
  TReportLine& operator<<(long long value);
  TReportLine& operator<<(const TReportLine& line);

  // The line as the log stores it.
  const std::string& Str() const { return TextV; }
  bool operator==(const TReportLine&) const = default;

private:
  std::string TextV;
};

// A picture line (kind rlPicture): the file name and, when given, "|" and
// the caption, both escaped.
TReportLine PictureLine(std::string_view fileName);
TReportLine PictureLine(std::string_view fileName, std::string_view caption);
