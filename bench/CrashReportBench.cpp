// What every crash pays for its log: a log of 32 reports of about 200 KB
// is loaded, searched for the same error (whose count is raised when found)
// and, for a new error, the report is added (the oldest dropped) and the
// log saved.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BenchSupport.h"
#include "delivery/LogFile.h"
#include "delivery/LogManager.h"
#include "ui/ModuleOptions.h"

using namespace crashreport;
namespace fs = std::filesystem;

namespace {

constexpr int ReportsInLog = 32;
constexpr size_t ReportBytes = 200 * 1024;

std::string Report(int id) {
  TLogItem header(0);
  header.AddSection("Exception");
  header.AddField("Date", "Sat, 12 Dec 2026 10:05:00", true);
  header.AddField("Message", "Access violation at address 00007F0012345678", true);
  for (const char* name : {"Type", "Module"}) header.AddField(name, "x", true);
  header.AddField("Module Version", "3.31", true);
  header.AddField("Address", "00007F0012345678", true);
  char idText[8];
  std::snprintf(idText, sizeof idText, "%04X", id);
  header.AddField("ID", idText, true);
  header.AddField("Count", "1", true);
  header.AddField("Status", "New", true);
  header.AddField("Note", "", true);
  std::string text = "DeroroLog 6.1.04\r\n\r\n" + header.GetText() + "\r\nCall Stack Information:\r\n";
  const std::string rule(100, '-');
  text += rule + "\r\n|Address|Module|Unit|Class|Procedure|Line|\r\n" + rule + "\r\n";
  for (int row = 0; text.size() < ReportBytes; ++row)
    text += "|00005555AAAA" + std::to_string(1000 + row % 9000) +
            "|Quillorane|TrendCommands.cpp|TMain|MannKendallClick|" + std::to_string(row) + "[3]|\r\n";
  return text + rule + "\r\n\r\n";
}

struct TLogFixture {
  TLogFixture() : Folder(fs::temp_directory_path() / ("quill_bench_" + std::to_string(::getpid()))) {
    fs::create_directories(Folder);
    Master = Folder / "master.dlf";
    Working = Folder / "Quill.dlf";
    TLogFile log(Master.string(), false);
    for (int i = 0; i < ReportsInLog; ++i) log.AddReport(Report(i), ReportsInLog);
    log.Save();
  }
  ~TLogFixture() { fs::remove_all(Folder); }
  fs::path Folder, Master, Working;
};

TLogFixture& Fixture() {
  static TLogFixture fixture;
  return fixture;
}

// id: the new report's identifier; one already logged is counted instead.
void BM_LogStep(benchmark::State& state) {
  TLogFixture& fixture = Fixture();
  TDeroroModuleOptions options("");
  options.SetLogPath(fixture.Working.string());
  options.SetLogFlags(options.LogFlags() | logflag::SkipDuplicates);
  const int id = static_cast<int>(state.range(0));
  const std::string report = Report(id);
  TPeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(fixture.Master, fixture.Working, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    TReportContext context;
    char idText[8];
    std::snprintf(idText, sizeof idText, "%04X", id);
    context.ExceptionId = idText;
    TLogManager manager(options, context);
    manager.CheckDuplicateReport(true);
    manager.LogReport(report);
    benchmark::DoNotOptimize(manager.DuplicateFound);
  }
  peak.Report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(fixture.Master)));
}

}  // namespace

// 1000: a new error, added; 5: the sixth report's error again, counted.
BENCHMARK(BM_LogStep)->ArgName("id")->Arg(1000)->Arg(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
