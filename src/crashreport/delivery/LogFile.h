#pragma once
// The report log (".dlf"): reports one after another, each followed by
// four CR-LF pairs; no header, count or index. Only reports that hold a
// table (a line ending in "-" directly above a line beginning with "|") are
// kept on load.
//
// A writable log holds an exclusive lock (flock) on its file from loading
// to its destruction, so two processes that crash together take turns and
// neither loses the other's report; a read-only log holds a shared lock.
// File-system errors throw EStreamError.
#include <string>
#include <vector>

namespace crashreport {

// CR alone and LF alone become CR-LF (an LF as the very first character
// stays); text without such a break is returned as it is.
std::string NormalizeLineBreaks(const std::string& text);

inline constexpr char LogSeparator[] = "\r\n\r\n\r\n\r\n";

// The lines between CR-LF pairs; a text that ends in one ends with an
// empty line.
std::vector<std::string> SplitCrLf(const std::string& text);

class TLogFile {
public:
  // Resolves fileName (%NAME% expanded; when the file cannot be opened
  // there, the same name in the private folder's program sub-folder) and
  // loads it when it exists. Throws EStreamError when an existing file
  // cannot be opened.
  TLogFile(const std::string& fileName, bool readOnly);
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  int ReportCount() const { return static_cast<int>(Reports.size()); }
  const std::string& Report(int index) const { return Reports.at(static_cast<size_t>(index)); }
  // Every report followed by a CR-LF pair.
  std::string AllText() const;
  // Appends text and three CR-LF pairs; with capacity other than -1 the
  // oldest reports go first, so that capacity remain.
  void AddReport(const std::string& text, int capacity);
  // The index of the last report that holds this text (as AddReport got
  // it, or as Report() gives it; line breaks compared as CR-LF, the breaks
  // at its end left out), -1 when the log holds none.
  int IndexOfReport(const std::string& report) const;
  // Puts text, stored as AddReport stores it, in the place of a report.
  void ReplaceReport(int index, const std::string& text);
  void DeleteReport(int index);
  // Rewrites the whole file (creating it when it did not exist). A failure
  // (a full disk, a size limit) leaves the file as it was.
  void Save();
  // The index of the last report in which one of the named fields ("n.m")
  // holds its value, -1 when none does.
  int FindReport(const std::vector<std::string>& names, const std::vector<std::string>& values) const;
  // The value of field name ("n.m") of a report; empty when absent.
  std::string ReadField(const std::string& name, int index) const;
  // Replaces the field's value, or adds the field line (aligned with the
  // section's other fields, at the section's end) when it is absent.
  void ReplaceField(const std::string& name, const std::string& newValue, int index, const std::string& labelText);
  // The version on a report's first line ("6.1.04").
  std::string ReportVersion(int index) const;
  // The XML copy of every report, oldest first.
  void SaveAsXML(const std::string& fileName) const;
  std::string ReportAsXml(int index) const;

  std::string FileName;
  // When set, enciphered names of call stacks are deciphered in the XML
  // copy (with the cipher key last set in the process).
  std::string PassPhrase;

private:
  void Open(bool readOnly);
  void Load();

  int Handle = -1;       // the open file, -1 when none
  bool Created = false;  // made empty by this object and not yet saved
  std::vector<std::string> Reports;
};

// The numbered sections at the head of a report.
class TLogItem {
public:
  explicit TLogItem(unsigned firstSection) : SectionNumber(int(firstSection)), FirstSection(firstSection) {}
  void AddSection(const std::string& title);
  // The field takes its number even when it is not visible.
  void AddField(const std::string& fieldName, const std::string& value, bool visible);
  // Sections without visible fields dropped, ": " aligned per section, each
  // title underlined as long as its longest field line.
  std::string GetText() const;

  std::string Text;
  int SectionNumber = 0;
  int FieldNumber = 0;
  unsigned FirstSection = 0;
};

}  // namespace crashreport
