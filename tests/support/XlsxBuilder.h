#pragma once
// Builds small .xlsx packages for tests and fuzz targets: the content
// types, the package and workbook relationships, one worksheet, and the
// shared strings and styles parts when they are given. Parts go in with
// the compression level asked for (9 for bombs). Links minizip.
#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

struct TXlsxParts {
  std::string Workbook =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  std::string Sheet;
  std::string SharedStrings;  // none when empty
  std::string Styles;         // none when empty
  std::string WorkbookRels;   // made from the parts present when empty
  // Parts added as they stand (name, content).
  std::vector<std::pair<std::string, std::string>> Extra;
};

// A worksheet part holding `sheetData` (the <row> elements).
inline std::string WorksheetXml(const std::string& sheetData) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + sheetData +
         "</sheetData></worksheet>";
}

// Writes the package to `path`; false when minizip fails.
inline bool WriteXlsx(const std::string& path, const TXlsxParts& parts, int level = 6) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  auto add = [&](const std::string& name, const std::string& content) {
    zip_fileinfo info{};
    ok = ok &&
         zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level,
                               content.size() >= 0xffffffffu) == ZIP_OK;
    // Written in pieces: zipWriteInFileInZip takes an unsigned length.
    for (size_t at = 0; ok && at < content.size(); at += size_t(1) << 30) {
      const size_t n = std::min(content.size() - at, size_t(1) << 30);
      ok = zipWriteInFileInZip(zip, content.data() + at, static_cast<unsigned>(n)) == ZIP_OK;
    }
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  };
  const std::string ns = "http://schemas.openxmlformats.org/";
  const std::string rel = ns + "officeDocument/2006/relationships/";
  add("[Content_Types].xml",
      "<Types xmlns=\"" + ns + "package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  add("_rels/.rels", "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                         rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  std::string workbookRels = "<Relationships xmlns=\"" + ns + "package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  if (!parts.SharedStrings.empty())
    workbookRels += "<Relationship Id=\"rId2\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  if (!parts.Styles.empty()) workbookRels += "<Relationship Id=\"rId3\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/>";
  add("xl/_rels/workbook.xml.rels", parts.WorkbookRels.empty() ? workbookRels + "</Relationships>" : parts.WorkbookRels);
  add("xl/workbook.xml", parts.Workbook);
  add("xl/worksheets/sheet1.xml", parts.Sheet);
  if (!parts.SharedStrings.empty()) add("xl/sharedStrings.xml", parts.SharedStrings);
  if (!parts.Styles.empty()) add("xl/styles.xml", parts.Styles);
  for (const auto& [name, content] : parts.Extra) add(name, content);
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}
