#pragma once
// A result document as the main window sets it up, fed from log lines.
#include <string>
#include <utility>
#include <vector>

#include "AllDefs.h"
#include "DateTime.h"
#include "ResultLog.h"
#include "StringList.h"
#include "TextTable.h"

struct TLogLine {
  int Kind;
  std::string Text;
};

// Every test document is dated 5 March 2024 ("5/03/24" in the default
// short date format) and captioned "Quillorane".
inline void SetUpDocument(TTextTable& doc) {
  ResetSharedSettings();
  doc.Today = [] { return EncodeDate(2024, 3, 5); };
  doc.Caption = "Quillorane";
  doc.SetFilename("");
}

inline void Replay(TTextTable& doc, const std::vector<TLogLine>& lines) {
  TStringList log(true);
  for (const auto& l : lines) log.AddObject(l.Text, NewInteger(l.Kind));
  ReplayResultLog(doc, log);
}

// The worked example: a heading, a text with a slash, an ampersand and a
// superscript, and a three-row table with a spanning cell.
inline std::vector<TLogLine> WorkedExample() {
  return {{0, "Mann-Kendall trend test|clBlack|clWhite|taLeftjustify|[fsBold]|0"},
          {0, "Value = 3 mg/L & x{\\super 2}"},
          {1, "BeginTable|1"},
          {2, "Site~N~P"},
          {2, "A~12~0.05"},
          {2, "B+~7"},
          {3, "EndTable"}};
}

// The head of the document above with the start-up fonts and colours.
inline std::vector<std::string> DefaultHead(const std::string& fileLine = "") {
  std::vector<std::string> head{
      "<html>", "<head>", "<title> 5/03/24</title>", "<meta name=\"author\" content=\"Quillorane\">",
      "<style type=\"text/css\">", "<!--", "H3",
      "{line-height:120%;text-align:left; font-face:Arial; font-family:Arial;  color:#000000; font-size:12pt; "
      "font-style:normal; font-weight:normal}",
      "-->", "</style>",
      "<style type=\"text/css\">", "<!--", "p",
      "{line-height:100%; text-align:left;font-face:Arial; font-family:Arial  ;color:#000000; font-size:10pt; "
      "font-style:normal; font-weight:normal}",
      "-->", "</style>",
      "<style type=\"text/css\">", "<!--", ".p1",
      "{line-height:100%;Margin-top:0;Margin-bottom:0;text-align:left;font-face:Arial; font-family:Arial   "
      ";color:#000000; font-size:10pt; font-style:normal; font-weight:normal}",
      "-->", "</style>",
      "<style type=\"text/css\">", "<!--", ".tealtable, .tealtable TD, .tealtable TH",
      "{font-family:Arial; background-color:#008080; color:#FFFFFF; font-size:10pt;} ",
      "-->", "</style>",
      "<style type=\"text/css\">", "<!--", ".bodytable, .bodytable TD, .bodytable TH",
      "{font-family:Arial; background-color:FFFFFF; color:#000000; font-size:10pt;} ",
      "-->", "</style>",
      "<style type=\"text/css\">", "<!--", ".boldtable, .boldtable TD, .boldtable TH",
      "{font-family:Arial; background-color:FFFFFF; color:#000000; font-weight: bold; font-size:10pt;} ",
      "-->", "</style>",
      "<STYLE TYPE=\"text/css\"> ", "<!-- ", ".indented ", "   { padding-left: 50pt} ", "-->", "</STYLE>",
      "</head>", "<body>", "<h3>", "<p><b>Quillorane 5/03/24</b></p>"};
  if (!fileLine.empty()) head.push_back(fileLine);
  head.insert(head.end(), {"</h3>", "<p>"});
  return head;
}

inline std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}
