// Reading a worksheet of n rows by 10 columns into the grid (an .xlsx
// written once per size to the temporary folder: a site name from the
// shared strings, a date cell and eight numbers per row), beside two peers
// reading the same file in the same run:
//   BM_ReadWorkbook   the worksheet read into a grid, values turned into
//                     texts; peak_MB beside grid_MB (the grid it leaves),
//                     sheet_MB (the unpacked sheet) and file_MB (the package);
//   BM_LibreOfficeCsv soffice --headless --convert-to csv of the file;
//   BM_OpenpyxlRead   python3 openpyxl in read-only mode, every row read
//                     (bench/openpyxl_read.py).
// The peers are skipped when missing; child_peak_MB is a peer's resident
// peak. Sizes: 200,000 rows; 1,048,575 rows (a full worksheet with its
// header); and the same rows with 40 columns, a package
// of about 100 MB.
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "CellGridModel.h"
#include "MyExcel.h"

namespace fs = std::filesystem;

namespace {
struct TBenchFile {
  std::string Path;
  size_t SheetBytes = 0;
};

void AddPart(zipFile zip, const char* name, const std::string& content) {
  zip_fileinfo info{};
  zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
  zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
  zipCloseFileInZip(zip);
}

// The package of `rows` data rows and `cols` columns (at least 10).
const TBenchFile& BenchFile(int rows, int cols) {
  static std::map<std::pair<int, int>, TBenchFile> made;
  TBenchFile& file = made[{rows, cols}];
  if (!file.Path.empty()) return file;
  {
    const std::string path = (fs::temp_directory_path() / ("quill_workbook_bench_" + std::to_string(rows) + "x" +
                                                          std::to_string(cols) + ".xlsx")).string();
    // A package left by an earlier run is read as it is, without building
    // its sheet in memory again (a whole-process peak then shows the read).
    std::error_code ec;
    if (fs::exists(path, ec)) {
      unzFile unz = unzOpen64(path.c_str());
      unz_file_info64 info{};
      if (unz && unzLocateFile(unz, "xl/worksheets/sheet1.xml", 1) == UNZ_OK &&
          unzGetCurrentFileInfo64(unz, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
        unzClose(unz);
        file.SheetBytes = info.uncompressed_size;
        file.Path = path;
        return file;
      }
      if (unz) unzClose(unz);
    }
    std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                        "<row r=\"1\">";
    const char* headers[] = {"Site", "Date", "Flow", "Temp", "pH", "DO", "TN", "TP", "Turb", "Cond"};
    std::string shared;
    for (int c = 0; c < 10; ++c) shared += std::string("<si><t>") + headers[c] + "</t></si>";
    for (int s = 0; s < 300; ++s) shared += "<si><t>Site " + std::to_string(s) + "</t></si>";
    for (int c = 0; c < cols; ++c) sheet += "<c t=\"s\"><v>" + std::to_string(c % 10) + "</v></c>";
    sheet += "</row>";
    char cell[96];
    sheet.reserve(static_cast<size_t>(rows) * (60 + 20 * cols));
    for (int r = 1; r <= rows; ++r) {
      sheet += "<row r=\"" + std::to_string(r + 1) + "\"><c t=\"s\"><v>" + std::to_string(10 + r % 300) +
               "</v></c><c s=\"1\"><v>" + std::to_string(32874 + r % 11000) + "</v></c>";
      const unsigned v = static_cast<unsigned>(r) * 2654435761u;
      for (int c = 0; c < cols - 2; ++c) {
        const unsigned x = (v >> (c % 8 * 3)) % 100000 + static_cast<unsigned>(c) * 7919u % 1000u;
        std::snprintf(cell, sizeof cell, "<c><v>%u.%03u</v></c>", x / 1000, x % 1000);
        sheet += cell;
      }
      sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    file.SheetBytes = sheet.size();
    file.Path = path;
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
            "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
            "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
            "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
            "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    AddPart(zip, "xl/sharedStrings.xml",
            "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "spreadsheetml/2006/main\">" + shared + "</sst>");
    AddPart(zip, "xl/worksheets/sheet1.xml", sheet);
    zipClose(zip, nullptr);
  }
  return file;
}

void Describe(benchmark::State& state, const TBenchFile& file) {
  state.counters["sheet_MB"] = static_cast<double>(file.SheetBytes) / 1e6;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file.Path)) / 1e6;
}

void BM_ReadWorkbook(benchmark::State& state) {
  const TBenchFile& file = BenchFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    TPeakMemory peak;
    TCellGridModel grid;
    TMyExcel chooser;
    std::string sheet;
    if (!chooser.ReadWorkbook(grid, 1, 0, file.Path, sheet) || grid.RowCount() != state.range(0) + 1)
      state.SkipWithError("the worksheet was not read");
    peak.Report(state);
    peak.ReportHeld(state, "grid_MB");  // the resulting data set
  }
  Describe(state, file);
}

// A peer's reading of the size's file: `check` tells whether the peer is
// installed, `command` reads the file (its own resident peak is reported).
void RunPeerBenchmark(benchmark::State& state, const TBenchFile& file, const char* check, const char* missing,
                      const std::string& command) {
  if (std::system(check) != 0) {
    state.SkipWithError(missing);
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    peak = RunPeerCommand(command);
    if (peak < 0) state.SkipWithError("the peer failed");
  }
  state.counters["child_peak_MB"] = peak;
  Describe(state, file);
}

void BM_LibreOfficeCsv(benchmark::State& state) {
  const TBenchFile& file = BenchFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const fs::path out = fs::temp_directory_path() / "quill_workbook_bench_csv";
  RunPeerBenchmark(state, file, "command -v soffice >/dev/null 2>&1", "LibreOffice (soffice) is not installed",
                   "soffice --headless -env:UserInstallation=file://" + out.string() + "/profile --convert-to csv --outdir " +
                       out.string() + " " + file.Path + " >/dev/null 2>&1");
  fs::remove_all(out);
}

void BM_OpenpyxlRead(benchmark::State& state) {
  const TBenchFile& file = BenchFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // Debian's interpreter, whose openpyxl is the package python3-openpyxl
  // (a python3 earlier in PATH may lack it).
  RunPeerBenchmark(state, file, "/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1",
                   "openpyxl is not installed (Debian python3-openpyxl)",
                   "/usr/bin/python3 " QUILL_BENCH_DIR "/openpyxl_read.py " + file.Path + " " + std::to_string(state.range(0) + 1));
}

// Each size's three readers one after the other, ours first.
void Sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [rows, cols] : std::vector<std::pair<int, int>>{{200000, 10}, {1048575, 10}, {1048575, 40}})
    b->Args({rows, cols});
}
BENCHMARK(BM_ReadWorkbook)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibreOfficeCsv)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenpyxlRead)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the chooser needs no screen
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
