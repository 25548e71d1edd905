// Reading a worksheet of 200,000 rows by 10 columns into the grid (an .xlsx
// written once to the temporary folder: a site name from the shared
// strings, a date cell and eight numbers per row):
//   BM_ReadWorkbook   the worksheet read into a grid, values turned into
//                     texts; peak_MB beside sheet_MB, the unpacked sheet
//                     (target: well under ten times it);
//   BM_LibreOfficeCsv soffice --headless --convert-to csv of the same file,
//                     the yardstick (skipped when LibreOffice is missing);
//                     child_peak_MB is its resident peak.
#include <benchmark/benchmark.h>
#include <minizip/zip.h>
#include <sys/resource.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "CellGridModel.h"
#include "MyExcel.h"

namespace fs = std::filesystem;

namespace {
constexpr int BenchRows = 200000;
size_t SheetBytes = 0;

void AddPart(zipFile zip, const char* name, const std::string& content) {
  zip_fileinfo info{};
  zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
  zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
  zipCloseFileInZip(zip);
}

const std::string& BenchFile() {
  static const std::string name = [] {
    const std::string path = (fs::temp_directory_path() / "quill_workbook_bench_2e5x10.xlsx").string();
    std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                        "<row r=\"1\">";
    const char* headers[] = {"Site", "Date", "Flow", "Temp", "pH", "DO", "TN", "TP", "Turb", "Cond"};
    std::string shared;
    for (int c = 0; c < 10; ++c) shared += std::string("<si><t>") + headers[c] + "</t></si>";
    for (int s = 0; s < 300; ++s) shared += "<si><t>Site " + std::to_string(s) + "</t></si>";
    for (int c = 0; c < 10; ++c) sheet += "<c t=\"s\"><v>" + std::to_string(c) + "</v></c>";
    sheet += "</row>";
    char cell[96];
    for (int r = 1; r <= BenchRows; ++r) {
      sheet += "<row r=\"" + std::to_string(r + 1) + "\"><c t=\"s\"><v>" + std::to_string(10 + r % 300) +
               "</v></c><c s=\"1\"><v>" + std::to_string(32874 + r % 11000) + "</v></c>";
      const unsigned v = static_cast<unsigned>(r) * 2654435761u;
      for (int c = 0; c < 8; ++c) {
        const unsigned x = (v >> (c * 3)) % 100000;
        std::snprintf(cell, sizeof cell, "<c><v>%u.%03u</v></c>", x / 1000, x % 1000);
        sheet += cell;
      }
      sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    SheetBytes = sheet.size();
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    const std::string ns = "http://schemas.openxmlformats.org/";
    AddPart(zip, "[Content_Types].xml",
            "<?xml version=\"1.0\"?><Types xmlns=\"" + ns + "package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
            "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
            "</Types>");
    AddPart(zip, "_rels/.rels",
            "<?xml version=\"1.0\"?><Relationships xmlns=\"" + ns + "package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" + ns + "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>");
    AddPart(zip, "xl/workbook.xml",
            "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                "officeDocument/2006/relationships\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    AddPart(zip, "xl/_rels/workbook.xml.rels",
            "<?xml version=\"1.0\"?><Relationships xmlns=\"" + ns + "package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" + ns + "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"" + ns + "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
            "<Relationship Id=\"rId3\" Type=\"" + ns + "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
            "</Relationships>");
    AddPart(zip, "xl/styles.xml",
            "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + ns + "spreadsheetml/2006/main\">"
            "<fonts count=\"1\"><font/></fonts><fills count=\"1\"><fill/></fills><borders count=\"1\"><border/></borders>"
            "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    AddPart(zip, "xl/sharedStrings.xml",
            "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "spreadsheetml/2006/main\">" + shared + "</sst>");
    AddPart(zip, "xl/worksheets/sheet1.xml", sheet);
    zipClose(zip, nullptr);
    return path;
  }();
  return name;
}

void BM_ReadWorkbook(benchmark::State& state) {
  const std::string& file = BenchFile();
  for (auto _ : state) {
    TPeakMemory peak;
    TCellGridModel grid;
    TMyExcel chooser;
    std::string sheet;
    if (!chooser.ReadWorkbook(grid, 1, 0, file, sheet) || grid.RowCount() != BenchRows + 1)
      state.SkipWithError("the worksheet was not read");
    peak.Report(state);
  }
  state.counters["sheet_MB"] = static_cast<double>(SheetBytes) / 1e6;
}
BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibreOfficeCsv(benchmark::State& state) {
  const std::string& file = BenchFile();
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    state.SkipWithError("LibreOffice (soffice) is not installed");
    return;
  }
  const fs::path out = fs::temp_directory_path() / "quill_workbook_bench_csv";
  const std::string command = "soffice --headless -env:UserInstallation=file://" + out.string() +
                              "/profile --convert-to csv --outdir " + out.string() + " " + file + " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("soffice failed");
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["child_peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  fs::remove_all(out);
}
BENCHMARK(BM_LibreOfficeCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the chooser needs no screen
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
