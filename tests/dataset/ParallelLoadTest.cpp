// A large delimited file is read and split into cells on several threads:
// the grid, the review of its columns and the messages it shows must be
// exactly those of reading it on one thread, wherever the parts are cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "CellGridModel.h"
#include "AllDefs.h"
#include "DataSet.h"
#include "ParallelWork.h"
#include "ProgressHook.h"
#include "Streams.h"
#include "TestModalUI.h"
#include "Tolerance.h"

namespace {
std::string TempFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quill_pload_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

class TCells : public TDataCells {
public:
  explicit TCells(const TCellGridModel& grid) : Grid(grid) {}
  int ColCount() const override { return Grid.ColCount(); }
  int RowCount() const override { return Grid.RowCount(); }
  std::string_view Cell(int col, int row) const override { return Grid.CellView(col, row); }
  const TCellGridModel& Grid;
};

// Everything a load gives that a user or an analysis can see: the grid's
// shape and cells, what the file was found to be, the column review (kinds,
// ranges of values and dates, detection limits read) and its messages.
std::string Loaded(const std::string& file, TParallelLoad setting) {
  const TParallelLoad old = SetParallelLoad(setting);
  ResetSharedSettings();
  TTestModalUI ui;
  std::string out;
  try {
    TCellGridModel grid;
    grid.LoadFromFile(file);
    out = std::to_string(grid.RowCount()) + "x" + std::to_string(grid.ColCount()) + " delimiter " +
          std::to_string(grid.FileDelimiter()) + " encoding " + std::to_string(static_cast<int>(grid.FileEncoding())) +
          "\n";
    for (int r = 0; r < grid.RowCount(); ++r) {
      for (int c = 0; c < grid.ColCount(); ++c) (out += grid.Cells(c, r)) += '|';
      out += '\n';
    }
    std::vector<std::string> headers(static_cast<size_t>(grid.ColCount()));
    for (int c = 0; c < grid.ColCount(); ++c) headers[c] = StripHeaderSuffix(grid.Cells(c, 0));
    NumberEqualHeaders(headers);
    for (const std::string& h : headers) out += h + "|";
    TColumnKinds k;
    ReviewColumns(TCells(grid), k);
    for (int c = 0; c < grid.ColCount(); ++c) {
      char line[200];
      std::snprintf(line, sizeof line, "\ncol %d: %d%d%d %.17g %.17g %.17g %.17g", c, k.NumericColumns[c],
                    k.DateColumns[c], k.TextColumns[c], k.NumericMin[c], k.NumericMax[c], k.DateMin[c], k.DateMax[c]);
      out += line;
    }
  } catch (const std::exception& e) {
    out = std::string("error ") + e.what();
  }
  for (const std::string& m : ui.MessageTexts()) out += "\nmessage " + m;
  SetParallelLoad(old);
  return out;
}

TParallelLoad OneThread() { return TParallelLoad{1, 1 << 20, 256 << 10}; }
// Every file split, into parts of a few bytes when it is small.
TParallelLoad Threads(int n) { return TParallelLoad{n, 0, 1}; }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Values, gaps, "NA", detection limits (one with both signs, which the
// review reports each time), dates, a text among numbers and the largest
// magnitudes, on rows that differ, so that every part holds bad cells.
std::string MonitoringRows(int rows, const char* eol) {
  std::string out = std::string("Site,Date,Flow (m3),Flow,Flow,Nitrate") + eol;
  const char* cells[] = {"4.5", "", " NA ", "<0.5", ">1<5", "abc", "1e308", "-1e308", ">2", "0.001"};
  for (int r = 0; r < rows; ++r) {
    out += "S" + std::to_string(r % 7) + "," + std::to_string(1 + r % 28) + "/0" + std::to_string(1 + r % 9) +
           "/2001," + cells[r % 10] + "," + cells[(r * 3) % 10] + "," + std::to_string(r) + ".25," +
           cells[(r * 7 + 1) % 10] + eol;
  }
  return out;
}

// A literal's bytes, embedded NULs included, without its terminating NUL.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}
}  // namespace

TEST(ParallelLoad, EveryFileGivesWhatOneThreadGives) {
  std::string longHeader;
  for (int c = 0; c < 20000; ++c) longHeader += (c ? "," : "") + std::string("H") + std::to_string(c % 300);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bad cells in every part", MonitoringRows(300, "\n")},
      {"CR LF line ends", MonitoringRows(120, "\r\n")},
      {"CR line ends", MonitoringRows(120, "\r")},
      {"no line end after the last line", "a,b\n1,2\n3,4\n5,6"},
      // Quoted fields holding line ends and doubled quotes, often enough
      // that the split points fall inside them.
      {"quoted fields across the split points",
       "A,B,C\n" + Repeat("1,\"x\ny\",2\n\"q\"\"uote\",\"a,b\r\nc\",3\n4, \"lead\",\"\"\n", 40) +
           "\"one\ntwo\nthree\nfour\nfive\nsix\",7,8\n" + Repeat("9,10,11\n", 20)},
      {"a quote that is never closed runs to the end", "A,B\n1,2\n3,\"open\n4,5\n6,7\n8,9\n"},
      {"a quote inside a field is text", Repeat("ab\"c,d\"e\n1,\"2\"x,3\n", 30)},
      {"quotes only inside one long record", "A,B\n1,\"" + Repeat("line\n", 200) + "\",2\n3,4\n"},
      {"blank and unprintable lines", "\n\n  \nA,B\n" + Repeat("1,2\n\n \t \n3,,4\n\x01\x02\n", 30)},
      {"later rows are wider, then narrower", "A,B\n" + Repeat("1,2\n", 40) + Repeat("1,2,3,4,5,6\n", 5) +
                                                   Repeat("7\n", 40) + Repeat(",,,,,,,,9\n", 3)},
      {"TAB-separated, quotes are text", Repeat("\"a\tb\"\t1\t\t2\n", 50)},
      {"blank-separated", Repeat("Site   Temp  pH\nA  1.5 7\n", 30)},
      {"UTF-8 with its mark and wide characters", "\xEF\xBB\xBFSite,Name\n" + Repeat("1,M\xC3\xBCnster \xE2\x82\xAC\n", 60)},
      {"one byte that is not UTF-8", "Site,Name\n" + Repeat("1,M\xC3\xBCnster\n", 60) + "2,M\xFCnster\n" +
                                         Repeat("3,S\xC3\xA3o\n", 60)},
      {"code page 1252", Repeat("Site,Temp\nM\xFCnster,4\xB0\n", 60)},
      {"UTF-16", Bytes("\xFF\xFE" "A\0,\0B\0\n\0" "1\0,\0" "2\0\n\0" "3\0,\0" "4\0\n\0")},
      {"a NUL byte ends the text", Bytes("A,B\n1,2\n3,\0" "4\n5,6\n")},
      {"a long header line", longHeader + "\n" + Repeat("1,2,3\n", 30)},
      {"no data", "\n \n\t\n"},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const Case& c : cases) files.emplace_back(c.name, c.bytes);
  for (const char* fixture : {"dataset/badutf8.csv", "dataset/nul.csv", "dataset/censored.csv", "dataset/river.csv"})
    files.emplace_back(fixture, ReadFileBytes(TestDataPath(fixture)));
  const std::string file = TempFile("equal.csv");
  for (const auto& [name, bytes] : files) {
    WriteFileBytes(file, bytes);
    const std::string expected = Loaded(file, OneThread());
    EXPECT_EQ(expected.rfind("error", 0), std::string::npos) << name;
    for (int threads : {2, 3, 5, 8})
      EXPECT_EQ(Loaded(file, Threads(threads)), expected) << name << ", " << threads << " threads";
  }
  std::filesystem::remove(file);
}

TEST(ParallelLoad, JustBelowAndJustAboveTheSizeThatSplits) {
  const std::string bytes = MonitoringRows(2000, "\n");
  const std::string file = TempFile("threshold.csv");
  WriteFileBytes(file, bytes);
  const std::string expected = Loaded(file, OneThread());
  for (const size_t minBytes : {bytes.size() + 1, bytes.size()}) {
    const TParallelLoad setting{4, minBytes, 4096};
    const TParallelLoad old = SetParallelLoad(setting);
    EXPECT_EQ(LoadParts(bytes.size()), minBytes > bytes.size() ? 1 : 4);
    SetParallelLoad(old);
    EXPECT_EQ(Loaded(file, setting), expected) << minBytes;
  }
  std::filesystem::remove(file);
}

TEST(ParallelLoad, ProgressRisesToTheEnd) {
  std::vector<int> positions;
  struct TBar : TProgressWindow {
    std::vector<int>& Positions;
    explicit TBar(std::vector<int>& p) : Positions(p) {}
    void SetCaption(const std::string&) override {}
    void SetDescription(const std::string&) override {}
    void SetRange(int, int) override {}
    void SetPosition(int position) override { Positions.push_back(position); }
    void Show() override {}
  };
  const TProgressFactory oldFactory = SetProgressFactory([&] { return std::make_unique<TBar>(positions); });
  const std::string file = TempFile("progress.csv");
  WriteFileBytes(file, MonitoringRows(50000, "\n"));
  const TParallelLoad old = SetParallelLoad(Threads(4));
  TCellGridModel grid;
  grid.LoadFromFile(file);
  SetParallelLoad(old);
  SetProgressFactory(oldFactory);
  EXPECT_EQ(grid.RowCount(), 50001);
  ASSERT_FALSE(positions.empty());
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(positions.back(), 100);
  std::filesystem::remove(file);
}

// Also with the parts in turn on the calling thread, as the fuzz target
// runs them.
TEST(ParallelLoad, WorkRunsEveryPartAndPassesOnTheFirstFailure) {
  for (const bool inTurn : {false, true})
    for (const bool ticking : {false, true}) {
      SCOPED_TRACE(std::string(inTurn ? "in turn" : "on threads") + (ticking ? ", ticking" : ""));
      const TParallelLoad old = SetParallelLoad(TParallelLoad{4, 0, 1, inTurn});
      std::vector<std::atomic<int>> ran(6);
      std::atomic<int> elsewhere{0};
      const std::thread::id caller = std::this_thread::get_id();
      try {
        RunParallel(
            6,
            [&](int part) {
              ++ran[part];
              if (std::this_thread::get_id() != caller) ++elsewhere;
              if (part == 2 || part == 4) throw std::runtime_error("part " + std::to_string(part));
            },
            ticking ? std::function<void()>([] {}) : std::function<void()>());
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "part 2");
      }
      SetParallelLoad(old);
      for (const auto& n : ran) EXPECT_EQ(n, 1);
      EXPECT_EQ(elsewhere == 0, inTurn);
    }
}

TEST(ParallelLoad, SearchesInPartsFindWhatOnePassFinds) {
  // A valid sequence cut at a split point, and a bad byte alone in a part.
  const std::string text = Repeat("abc\xC3\xBC\xE2\x82\xAC", 3000);
  for (int parts : {1, 2, 3, 7, 64}) {
    EXPECT_TRUE(IsValidUtf8Parallel(text, parts)) << parts;
    EXPECT_FALSE(IsValidUtf8Parallel(text + "\xE2\x82", parts)) << parts;
    EXPECT_FALSE(IsValidUtf8Parallel(std::string(text).insert(9001, "\xFC"), parts)) << parts;
    EXPECT_EQ(FindByteParallel(text, '\0', parts), std::string::npos);
    std::string withNul = text;
    withNul[17000] = '\0';
    withNul[20000] = '\0';
    EXPECT_EQ(FindByteParallel(withNul, '\0', parts), 17000u) << parts;
  }
}
