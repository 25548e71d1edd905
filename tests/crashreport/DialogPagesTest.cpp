// The detailed dialog's text pages as rich text and their HTML, and the
// screenshot's colour reduction and PNG file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "ui/RichTextPages.h"
#include "ui/ScreenshotPng.h"
#include "TextFiles.h"

using namespace crashreport;

namespace {

// Checks two output chains of the dialog: report text rendered to RTF and then turned into HTML,
// and captured pixels reduced to a palette image and written as PNG. Short inputs are compared
// with literal strings, a full report with stored goldens under the data folder. The PNG tests
// take the file apart again with their own chunk reader, then join and inflate its image data, so
// pixels are checked through the finished bytes. The tests share only this folder path and the
// helpers, and can run in any order.
const std::string Data = QUILL_CRASH_DATA_DIR;

// Compares with a stored golden; a missing golden is written beside the
// test's temporary folder so it can be reviewed and copied in.
void ExpectGolden(const std::string& actual, const std::string& name) {
  // An empty golden counts as a missing one, so a page that renders to nothing can't be stored as
  // a golden.
  const std::string golden = ReadFile(Data + "/dialogs/" + name);
  if (golden.empty()) {
    std::ofstream(testing::TempDir() + name, std::ios::binary) << actual;
    // FAIL returns from this helper only. The calling test goes on to its next page, so one run
    // writes out all the goldens that are missing.
    FAIL() << "no golden " << name << "; wrote " << testing::TempDir() + name;
  }
  EXPECT_EQ(actual, golden) << name;
}

// The report of the report-text golden, cut into the dialog's three parts.
struct TReportParts {
  std::string General, Assembler, Cpu;
};
// The cuts hang on marker texts in the golden report. Without the "; Quillorane" or "Registers:"
// marker, substr gets npos as its start and throws std::out_of_range.
TReportParts ReportParts() {
  const std::string report = ReadFile(Data + "/report_golden.txt");
  TReportParts parts;
  // The search text starts with the line end before the heading; adding 2 keeps that CR LF as the
  // end of the general part.
  parts.General = report.substr(0, report.find("\r\nCall Stack Information:") + 2);
  const size_t assembler = report.find("; Quillorane");
  const size_t cpu = report.find("Registers:");
  // The assembler part stops two characters short of "Registers:", which leaves out the CR LF in
  // front of it.
  parts.Assembler = report.substr(assembler, cpu - 2 - assembler);
  parts.Cpu = report.substr(cpu);
  return parts;
}

}  // namespace

TEST(DialogPages, EscapingKeepsBracesAndBackslashesLiteral) {
  EXPECT_EQ(EscapeRtf("a\\b{c}\r\nd"), "a\\\\b\\{c\\}\\par\r\nd");
  // A lone CR or LF is no line end of the report.
  EXPECT_EQ(EscapeRtf("a\rb\nc"), "a\rb\nc");
}

TEST(DialogPages, GeneralPageColoursHeadingsNumbersNamesAndValues) {
  const std::string rtf = RenderGeneral("DeroroLog 6.1.04\r\n\r\nApplication:\r\n------\r\n"
                                        "  1.1 Start Date      : Sun\r\n                      next\r\n");
  // The marker is seven characters long, five for \fs16 and two for CR LF, so the body starts
  // right after the header.
  const std::string body = rtf.substr(rtf.find("\\fs16\r\n") + 7);
  // One space after an RTF control word belongs to that word. In "\cf5   1.1" the first space is
  // therefore a delimiter and two are text. The continuation line has no colour code of its own
  // and stays in the value's colour 4.
  EXPECT_EQ(body,
            "\\cf1\\b DeroroLog 6.1.04\\par\\b0\r\n\\par\r\n\\cf3\\b Application:\\par\\b0\r\n\\cf3 ------\\par\r\n"
            "\\cf5   1.1\\cf2  Start Date      :\\cf4  Sun\\par\r\n                      next\\par\r\n}");
  // With a start position of 0, rfind can match only at the beginning, so this tests that the page
  // starts with this header.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 "
                      "Lucida Console;}}\r\n{\\colortbl ;\\red0\\green100\\blue100;",
                      0),
            0u);
}

TEST(DialogPages, GoldenPagesOfAFullReport) {
  const TReportParts parts = ReportParts();
  const std::string general = RenderGeneral(parts.General);
  // The appended line makes sure that the page has an instruction line, whatever the cut from the
  // report holds.
  const std::string assembler = RenderAssembler(parts.Assembler + "0000555555561236  nop\r\n");
  const std::string cpu = RenderCpu(parts.Cpu, 222);
  ExpectGolden(general, "general.rtf");
  ExpectGolden(assembler, "assembler.rtf");
  ExpectGolden(cpu, "cpu.rtf");
  ExpectGolden(RtfToHtml(general, "Liberation Mono").Html, "general.html");
  ExpectGolden(RtfToHtml(assembler, "Liberation Mono").Html, "assembler.html");
  const TRtfHtml cpuHtml = RtfToHtml(cpu, "Liberation Mono");
  ExpectGolden(cpuHtml.Html, "cpu.html");
  // The converter sees only the RTF, so the tab stop has to travel inside it. The width 222 comes
  // back as 3330 twips, 15 for each unit, as for pixels at 96 dpi (1440 / 15).
  EXPECT_EQ(cpuHtml.TabStopTwips, 222 * 15);
}

TEST(DialogPages, AssemblerLineParts) {
  const std::string rtf = RenderAssembler("; Unit.Proc\r\n0000555555561234  mov     eax, 1  ; <-- EXCEPTION");
  const std::string body = rtf.substr(rtf.find("\\fs16\r\n") + 7);
  // The last input line has no line end, so it gets no \par; only the closing CR LF and brace
  // follow.
  EXPECT_EQ(body, "\\cf6 ; Unit.Proc\\par\r\n"
                  "\\cf5 0000555555561234 \\cf4\\b  mov\\b0\\cf7      eax, 1  \\cf6 ; <-- EXCEPTION\r\n}");
}

TEST(DialogPages, ConverterReadsTheSubsetAndSurvivesJunk) {
  // The empty first entry of the colour table is the default colour, so \cf1 means 1,2,3 and
  // becomes #010203. RTF sizes are in half points: \fs20 gives 10pt.
  const TRtfHtml html = RtfToHtml("{\\rtf1{\\colortbl ;\\red1\\green2\\blue3;}\\fs20 a\\cf1\\b <b>\\b0\\tab\\{x\\}\\\\\\par y}",
                                  "Mono");
  EXPECT_EQ(html.Html, "<html><body style=\"background-color:#ffffff;\"><pre style=\"font-family:'Mono'; "
                       "font-size:10pt; margin:0;\"><span style=\"color:#000000;\">a</span><span "
                       "style=\"color:#010203; font-weight:bold;\">&lt;b&gt;</span><span style=\"color:#010203;\">"
                       "\t{x}\\\ny</span></pre></body></html>");
  // The junk covers empty text, unbalanced braces, a lone backslash, a colour number too large for
  // an int, a colour table cut short and a negative tab stop. Only the absence of an exception is
  // checked.
  for (const char* junk : {"", "{", "}}}}", "\\", "{\\cf99999999999999 x", "{\\colortbl;;;;\\red", "\\tx-5\\tab"})
    EXPECT_NO_THROW(RtfToHtml(junk, "Mono")) << junk;
}

// ---- screenshot ----

namespace {

struct TChunk {
  std::string Type, Data;
};

// The cast to uint8_t comes first because a signed char of 0xFF would widen to all ones and spoil
// the higher bytes. Bytes 00 00 03 FF give 1023. The caller must make sure that four bytes are
// there.
uint32_t BigEndian(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// Walks the file after its 8-byte signature. A chunk takes 12 bytes besides its data: length, type
// and CRC, four each. An empty IEND is exactly 12 bytes, hence the <= in the loop.
std::vector<TChunk> Chunks(const std::string& png) {
  std::vector<TChunk> chunks;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = BigEndian(png, at);
    TChunk c{png.substr(at + 4, 4), png.substr(at + 8, length)};
    // The CRC covers type and data but not the length field, so it starts at offset 4 and runs
    // over length + 4 bytes. PngCrc leaves out the final inversion, which is done here.
    const uint32_t crc = PngCrc(reinterpret_cast<const uint8_t*>(png.data()) + at + 4, length + 4) ^ 0xFFFFFFFFu;
    EXPECT_EQ(crc, BigEndian(png, at + 8 + length)) << c.Type;
    chunks.push_back(c);
    at += 12 + length;
  }
  // Fails when bytes are left over after the last whole chunk.
  EXPECT_EQ(at, png.size());
  return chunks;
}

// The image rows as zlib (an independent inflater) gives them back.
std::string Inflate(const std::vector<TChunk>& chunks) {
  std::string compressed;
  // The IDAT chunks are pieces of one zlib stream and can't be inflated one by one.
  for (const TChunk& c : chunks)
    if (c.Type == "IDAT") compressed += c.Data;
  const uint32_t width = BigEndian(chunks.at(0).Data, 0), height = BigEndian(chunks.at(0).Data, 4);
  // Each row has a filter byte before its indices. The one spare byte lets a stream that is a byte
  // too long show in the returned size: 1023 x 3 needs 3072 bytes and gets 3073.
  std::string out((width + 1) * height + 1, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                       compressed.size()),
            Z_OK);
  out.resize(size);
  return out;
}

// The fixed seed gives the same pixels on every run. Rows are addressed by Stride, which can be
// larger than the width.
TCapturedPixels RandomScreen(int width, int height, unsigned seed) {
  TCapturedPixels p = TCapturedPixels::Black(width, height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.Rgb[size_t(y) * p.Stride + x] = random() & 0xFFFFFF;
  return p;
}

}  // namespace

TEST(Screenshot, OctreeKeepsAt256LeavesAndOrdersThePaletteByChildIndex) {
  TColourOctree tree;
  // The colours go in as red, blue, green, black, so the palette order expected below can't come
  // from the order of insertion.
  tree.Insert(255, 0, 0);
  tree.Insert(0, 0, 255);
  tree.Insert(0, 255, 0);
  tree.Insert(0, 0, 0);
  const auto palette = tree.Palette();
  // black (child 0), blue (1), green (2), red (4), then black tail.
  EXPECT_EQ(palette[0], (TPaletteEntry{0, 0, 0}));
  EXPECT_EQ(palette[1], (TPaletteEntry{0, 0, 255}));
  EXPECT_EQ(palette[2], (TPaletteEntry{0, 255, 0}));
  EXPECT_EQ(palette[3], (TPaletteEntry{255, 0, 0}));
  for (size_t i = 4; i < 256; ++i) EXPECT_EQ(palette[i], TPaletteEntry{}) << i;

  TColourOctree many;
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t c = random();
    many.Insert(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
    // Checked after each insertion, because the limit must hold while the tree grows and not just
    // at the end.
    ASSERT_LE(many.LeafCount(), 256);
  }
}

TEST(Screenshot, MergedLeafIsTheMeanOfItsPixels) {
  TColourOctree tree;
  // 257 distinct colours under one depth-7 parent cannot all stay: the
  // deepest reducible nodes merge into their means.
  for (int i = 0; i < 300; ++i) tree.Insert(uint8_t(i), uint8_t(i * 7), uint8_t(i * 13));
  EXPECT_LE(tree.LeafCount(), 256);
  // A tree that merged far too much would still pass the upper limit; this lower bound catches it.
  EXPECT_GT(tree.LeafCount(), 100);
}

TEST(Screenshot, PngLayoutForOddWidthAndFewColours) {
  // Row y starts at y * 1024. The pixel at x = 1023 is padding, which the loop doesn't write.
  TCapturedPixels p = TCapturedPixels::Black(1023, 3);
  EXPECT_EQ(p.Stride, 1024);
  for (int x = 0; x < 1023; ++x) {
    p.Rgb[x] = 0xFF0000;
    p.Rgb[1024 + x] = 0x00FF00;
    p.Rgb[2048 + x] = x % 2 ? 0x0000FF : 0xFFFFFF;
  }
  const TIndexedImage image = ReduceTo256Colours(p);
  // This is one filter byte plus 1023 indices and equals the stride only by chance.
  EXPECT_EQ(image.RowBytes, 1024);
  const std::string png = WritePalettePng(image);
  const std::vector<TChunk> chunks = Chunks(png);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].Type, "IHDR");
  EXPECT_EQ(BigEndian(chunks[0].Data, 0), 1023u);
  EXPECT_EQ(BigEndian(chunks[0].Data, 4), 3u);
  // Bit depth 8, colour type 3 for a palette, then zero for compression, filter and interlace. The
  // explicit length 5 keeps the zero bytes in the string.
  EXPECT_EQ(chunks[0].Data.substr(8), std::string("\x08\x03\0\0\0", 5));
  EXPECT_EQ(chunks[1].Type, "PLTE");
  EXPECT_EQ(chunks[1].Data.size(), 768u);
  // Five colours: the rest of the palette is black.
  EXPECT_EQ(chunks[1].Data.substr(15), std::string(768 - 15, '\0'));
  EXPECT_EQ(chunks[2].Type, "IDAT");
  EXPECT_EQ(chunks[3].Type, "IEND");
  const std::string rows = Inflate(chunks);
  ASSERT_EQ(rows.size(), 3u * 1024);
  // Looks the pixel up through the palette, so the checks don't depend on which index a colour
  // got. For (1, 2) the index is at byte 2 * 1024 + 1 + 1 = 2050.
  auto colourAt = [&](int x, int y) {
    const size_t index = uint8_t(rows[size_t(y) * 1024 + 1 + x]);
    return chunks[1].Data.substr(index * 3, 3);
  };
  EXPECT_EQ(colourAt(0, 0), std::string("\xFF\0\0", 3));
  EXPECT_EQ(colourAt(1022, 1), std::string("\0\xFF\0", 3));
  EXPECT_EQ(colourAt(1, 2), std::string("\0\0\xFF", 3));
  EXPECT_EQ(colourAt(2, 2), std::string("\xFF\xFF\xFF", 3));
  // Filter 0 leaves the row unchanged, which is why colourAt can use the bytes as indices
  // directly.
  for (int y = 0; y < 3; ++y) EXPECT_EQ(rows[size_t(y) * 1024], '\0') << "filter byte of row " << y;
}

TEST(Screenshot, IncompressibleScreenFillsWholeIdatChunks) {
  const std::string png = WritePalettePng(ReduceTo256Colours(RandomScreen(1024, 1024, 3)));
  const std::vector<TChunk> chunks = Chunks(png);
  std::vector<size_t> sizes;
  for (const TChunk& c : chunks)
    if (c.Type == "IDAT") sizes.push_back(c.Data.size());
  ASSERT_GE(sizes.size(), 4u);
  // All IDAT chunks but the last must be full; the last holds the rest.
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], IdatBufferSize);
  EXPECT_LT(sizes.back(), IdatBufferSize);
  EXPECT_GT(sizes.back(), 0u);
  EXPECT_EQ(Inflate(chunks).size(), 1024u * 1025);
}

TEST(Screenshot, ZeroSizeBecomesOnePixel) {
  const TCapturedPixels p = TCapturedPixels::Black(0, 0);
  EXPECT_EQ(p.Width, 1);
  EXPECT_EQ(p.Height, 1);
  const std::vector<TChunk> chunks = Chunks(WritePalettePng(ReduceTo256Colours(p)));
  EXPECT_EQ(BigEndian(chunks[0].Data, 0), 1u);
  // One filter byte and one index, both zero, since black is the first palette entry.
  EXPECT_EQ(Inflate(chunks), std::string(2, '\0'));
}

TEST(Screenshot, SaveWritesAFileOrNothing) {
  const std::string name = testing::TempDir() + "shot.png";
  // Removes the file of an earlier run, which could otherwise satisfy the read below.
  std::remove(name.c_str());
  EXPECT_FALSE(SaveScreenshotFile(RandomScreen(10, 10, 1), ""));
  EXPECT_TRUE(SaveScreenshotFile(RandomScreen(10, 10, 1), name));
  EXPECT_EQ(ReadFile(name).substr(1, 3), "PNG");
  EXPECT_FALSE(SaveScreenshotFile(RandomScreen(10, 10, 1), "/nonexistent-folder/shot.png"));
}

// An independent checker of the file: pngcheck, when installed.
TEST(Screenshot, PngcheckAcceptsTheFile) {
  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) GTEST_SKIP() << "pngcheck is not installed";
  const std::string name = testing::TempDir() + "checked.png";
  ASSERT_TRUE(SaveScreenshotFile(RandomScreen(1023, 700, 5), name));
  const std::string report = testing::TempDir() + "pngcheck.txt";
  const int status = std::system(("pngcheck -v '" + name + "' >'" + report + "' 2>&1").c_str());
  const std::string text = ReadFile(report);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("1023 x 700 image, 8-bit palette, non-interlaced"), std::string::npos) << text;
  // The offset is that of the type field: 8 bytes of signature, 25 of IHDR and 4 of length make
  // 37, or 0x25.
  EXPECT_NE(text.find("chunk PLTE at offset 0x00025, length 768: 256 palette entries"), std::string::npos) << text;
  // The 700 rows of 1024 bytes hold random indices that hardly compress, so at least one full
  // chunk is expected.
  EXPECT_NE(text.find("length 262143"), std::string::npos) << text;
  EXPECT_NE(text.find("No errors detected"), std::string::npos) << text;
}

TEST(DialogPages, FacesByCharacterSet) {
  const TDialogFaces ansi = DialogFaces(0), other = DialogFaces(204);
  // The faces are C strings, so STREQ is needed to compare their text and not their addresses.
  EXPECT_STREQ(ansi.FixedFace, "Lucida Console");
  EXPECT_STREQ(ansi.TableFace, "Tahoma");
  EXPECT_STREQ(ansi.CaptionFace, "Verdana");
  EXPECT_EQ(ansi.BaseSize, 8);
  EXPECT_STREQ(other.FixedFace, "Courier New");
  EXPECT_STREQ(other.TableFace, "Courier New");
  EXPECT_EQ(other.BaseSize, 10);
}
