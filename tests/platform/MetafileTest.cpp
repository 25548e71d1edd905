#include "Metafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>

#include "EmfFormat.h"
#include "MetafileCanvas.h"
#include "MetafilePlayer.h"
#include "TempPath.h"
#include "TestCanvas.h"
#include "Tolerance.h"

namespace {
// A small picture that uses every kind of record our drawing writes.
void DrawScene(TCanvas& c) {
  c.Brush.Color = clYellow;
  c.FillRect(Rect(0, 0, 100, 50));
  c.Pen.Color = clRed;
  c.Pen.Width = 2;
  c.MoveTo(10, 10);
  c.LineTo(40, 10);
  c.LineTo(40, 30);
  c.Pen.Style = TPenStyle::psDot;
  c.Pen.Width = 1;
  c.LineTo(10, 30);
  c.Brush.Style = TBrushStyle::bsClear;
  c.Pen.Style = TPenStyle::psSolid;
  c.Rectangle(50, 5, 90, 45);
  c.Brush = TBrush{clBlue, TBrushStyle::bsSolid};
  c.Ellipse(60, 10, 70, 20);
  c.Polygon({{1, 1}, {5, 1}, {3, 4}});
  c.SetPixel(99, 49, clGreen);
  c.Font.Size = 12;
  c.Font.Color = clNavy;
  c.Font.Style = fsBold;
  c.BkMode = TBkMode::bmTransparent;
  c.TextAlign = TA_CENTER | TA_BASELINE;
  c.TextOut(50, 40, "Ab\xC3\xA9");
  c.Font.Orientation = 900;
  c.TextAlign = TA_LEFT;
  c.TextOut(5, 45, "up");
}

std::vector<uint8_t> Record(int width, int height, void (*draw)(TCanvas&), TFixedFontMetrics& metrics) {
  TMetafile mf;
  mf.Width = width;
  mf.Height = height;
  {
    TMetafileCanvas canvas(mf, metrics, "", "Quillorane graph");
    draw(canvas);
  }
  return mf.Bytes();
}

std::vector<std::string> Play(const std::vector<uint8_t>& bytes, const TRect& dest, bool* ok = nullptr) {
  TTestCanvas target;
  const bool played = PlayMetafile(target, bytes.data(), bytes.size(), dest);
  if (ok) *ok = played;
  return target.Calls;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return emf::U32At(b.data(), at); }
}  // namespace

TEST(Metafile, ReplaysWhatWasDrawn) {
  TFixedFontMetrics metrics;
  const auto bytes = Record(100, 50, DrawScene, metrics);
  const std::vector<std::string> expected = {
      "FillRect 0,0,100,50 brush=00FFFF",
      // joined lines of one pen become one polyline
      "Polyline 10,10 40,10 40,30 pen=0000FF/2",
      "Polyline 40,30 10,30 pen=0000FF/1",
      "Rectangle 50,5,90,45 pen=0000FF/1 brush=clear",
      "Ellipse 60,10,70,20 pen=0000FF/1 brush=FF0000",
      "Polygon 1,1 5,1 3,4 pen=0000FF/1 brush=FF0000",
      "Pixel 99,49 008000",
      "Text 50,40 \"Ab\xC3\xA9\" font=Arial/10/1/800000/h16 brush=clear align=30",
      "Text 5,45 \"up\" font=Arial/10/1/800000/h16 brush=clear angle=900",
  };
  EXPECT_EQ(Play(bytes, Rect(0, 0, 100, 50)), expected);
}

TEST(Metafile, ScalesTheFrameOntoTheDestination) {
  TFixedFontMetrics metrics;
  const auto bytes = Record(100, 50, DrawScene, metrics);
  const auto calls = Play(bytes, Rect(10, 20, 210, 120));  // twice the size, moved
  ASSERT_GE(calls.size(), 9u);
  EXPECT_EQ(calls[0], "FillRect 10,20,210,120 brush=00FFFF");
  EXPECT_EQ(calls[1], "Polyline 30,40 90,40 90,80 pen=0000FF/4");
  EXPECT_EQ(calls[7], "Text 110,100 \"Ab\xC3\xA9\" font=Arial/10/1/800000/h32 brush=clear align=30");
}

TEST(Metafile, HeaderCarriesSizeFrameAndDescription) {
  TFixedFontMetrics metrics;
  const auto bytes = Record(100, 50, DrawScene, metrics);
  const auto h = ReadMetafileHeader(bytes.data(), bytes.size());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->FileBytes, bytes.size());
  EXPECT_EQ(h->Frame, Rect(0, 0, 2646, 1323));  // hundredths of a millimetre at 96 per inch
  EXPECT_EQ(h->Bounds, Rect(0, 0, 99, 49));
  EXPECT_EQ(h->Creator, "");
  EXPECT_EQ(h->Description, "Quillorane graph");
  EXPECT_DOUBLE_EQ(h->PixelsPerInchX(), 96.0);
  EXPECT_EQ(bytes.size() % 4, 0u);
  // The records counted in the header are the records in the file, the
  // last one the end record.
  size_t pos = 0, records = 0, lastType = 0;
  while (pos < bytes.size()) {
    lastType = U32(bytes, pos);
    pos += U32(bytes, pos + 4);
    ++records;
  }
  EXPECT_EQ(pos, bytes.size());
  EXPECT_EQ(records, h->Records);
  EXPECT_EQ(lastType, emf::EMR_EOF);

  // A file written and read back keeps the natural size.
  TMetafile mf;
  mf.LoadFromBytes(bytes);
  const auto path = TempTestPath("metafile_test.wmf").string();
  mf.SaveToFile(path);
  TMetafile loaded;
  loaded.LoadFromFile(path);
  std::filesystem::remove(path);
  EXPECT_EQ(loaded.Width, 100);
  EXPECT_EQ(loaded.Height, 50);
  EXPECT_EQ(loaded.Bytes(), bytes);
}

TEST(Metafile, SizeFollowsTheDrawingWhenNotSetAndEmptyStaysEmpty) {
  TFixedFontMetrics metrics;
  TMetafile page;
  {
    TMetafileCanvas canvas(page, metrics, "", "", TReferenceDevice{600, 600, 4960, 7016});
    canvas.Brush.Color = clWhite;
    canvas.FillRect(Rect(0, 0, 4960, 7016));  // an A4 page at 600 per inch
  }
  const auto h = page.Header();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Frame, Rect(0, 0, 20997, 29701));
  EXPECT_NEAR(h->PixelsPerInchY(), 600.0, 0.01);  // micrometres are whole
  EXPECT_EQ(page.Width, 794);  // screen pixels

  TMetafile empty;
  { TMetafileCanvas canvas(empty, metrics); }
  ASSERT_TRUE(empty.Header());
  EXPECT_EQ(empty.Header()->Bounds, Rect(0, 0, -1, -1));
  EXPECT_EQ(empty.Width, 0);
  EXPECT_TRUE(Play(empty.Bytes(), Rect(0, 0, 10, 10)).empty());
}

// A line reaching far past the page both ways, at a printer's scale,
// bounds the picture at the int range's edges (its pen's reach too)
// instead of wrapping round.
TEST(Metafile, FarDrawingIsBoundedAtTheEdgeOfTheIntRange) {
  TFixedFontMetrics metrics;
  TMetafile mf;
  {
    TMetafileCanvas canvas(mf, metrics);
    canvas.SetMapping({{0, 0}, {1, 1}, {0, 0}, {100, 100}});
    constexpr int Far = INT_MAX / 4;
    canvas.Pen.Width = 4;
    canvas.Polyline({{-Far, 5}, {Far, 5}});
  }
  const auto h = mf.Header();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Bounds, Rect(INT_MIN, 498, INT_MAX, 502));
  EXPECT_EQ(h->Frame.Left, INT_MIN);
  EXPECT_EQ(h->Frame.Right, INT_MAX);
  EXPECT_GT(mf.Width, 0);
}

TEST(Metafile, ClipMappingAndStateRoundTrip) {
  TFixedFontMetrics metrics;
  const auto bytes = Record(100, 100, [](TCanvas& c) {
    c.SetClipRect(Rect(10, 10, 50, 50));
    c.SetMapping({{0, 0}, {10, 10}, {0, 0}, {20, 20}});
    c.Brush.Color = clRed;
    c.FillRect(Rect(1, 1, 3, 3));
    c.ClearClipRect();
    c.SetMapping({});
    c.Pen.Mode = TPenMode::pmNotXor;
    c.DrawLine(0, 0, 5, 5);
    c.StretchDrawPixels(Rect(0, 0, 4, 2), {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}, 2, 2);
  }, metrics);
  TTestCanvas target;
  target.SetClipRect(Rect(0, 0, 30, 200));  // the target's own clip narrows the picture's
  target.Pen.Color = clLime;
  PlayMetafile(target, bytes.data(), bytes.size(), Rect(0, 0, 200, 200));
  const std::vector<std::string> expected = {
      "Clip 0,0,30,200",
      "Clip 20,20,30,100",
      "FillRect 4,4,12,12 brush=0000FF",
      "Clip 0,0,30,200",
      "Polyline 0,0 10,10 pen=000000/2/notxor",  // widths scale too
      "Image 0,0,8,4 2x2",
      "Clip 0,0,30,200",  // the target's state back
  };
  EXPECT_EQ(target.Calls, expected);
  EXPECT_EQ(target.Pen.Color, clLime);
}

// Structure-level faults: every prefix of a file, record sizes that lie,
// records we do not know, handles out of range.
TEST(Metafile, MalformedFilesNeverCrashThePlayer) {
  TFixedFontMetrics metrics;
  const auto bytes = Record(100, 50, DrawScene, metrics);
  const auto full = Play(bytes, Rect(0, 0, 100, 50));
  for (size_t n = 0; n < bytes.size(); n += 4) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
    bool ok = false;
    const auto calls = Play(cut, Rect(0, 0, 100, 50), &ok);
    EXPECT_LE(calls.size(), full.size());
    if (n < emf::HEADER_SIZE) {
      EXPECT_FALSE(ok) << n;
    }
  }
  EXPECT_FALSE(PlayMetafile(*std::make_unique<TTestCanvas>(), nullptr, 0, Rect(0, 0, 1, 1)));

  // An unknown record in the middle is skipped.
  const size_t headerSize = U32(bytes, 4);
  std::vector<uint8_t> withUnknown(bytes.begin(), bytes.begin() + headerSize);
  for (uint32_t v : {999u, 16u, 0xDEADBEEFu, 0u}) {
    emf::TWriter w;
    w.U32(v);
    withUnknown.insert(withUnknown.end(), w.Bytes.begin(), w.Bytes.end());
  }
  withUnknown.insert(withUnknown.end(), bytes.begin() + headerSize, bytes.end());
  EXPECT_EQ(Play(withUnknown, Rect(0, 0, 100, 50)), full);

  // A record claiming more than the file holds, or an odd size, ends the replay.
  for (uint32_t badSize : {0x7FFFFFF0u, 6u, 13u}) {
    auto lying = bytes;
    emf::TWriter w;
    w.U32(badSize);
    std::copy(w.Bytes.begin(), w.Bytes.end(), lying.begin() + headerSize + 4);
    bool ok = false;
    EXPECT_TRUE(Play(lying, Rect(0, 0, 100, 50), &ok).empty()) << badSize;
    EXPECT_TRUE(ok);
  }

  // Objects created or selected outside the handle table are ignored; a
  // text whose characters run past its record is skipped.
  std::vector<uint8_t> hostile(bytes.begin(), bytes.begin() + headerSize);
  emf::TWriter w;
  for (uint32_t handle : {0u, 70000u}) {
    w.U32(emf::EMR_CREATEBRUSHINDIRECT);
    w.U32(24);
    w.U32(handle);
    w.U32(emf::BS_SOLID);
    w.U32(0xFF);
    w.U32(0);
    w.U32(emf::EMR_SELECTOBJECT);
    w.U32(12);
    w.U32(handle);
  }
  w.U32(emf::EMR_EXTTEXTOUTW);
  w.U32(76);
  for (int i = 0; i < 7; ++i) w.U32(0);
  w.U32(1000000);  // characters
  w.U32(76);
  for (int i = 0; i < 6; ++i) w.U32(0);
  hostile.insert(hostile.end(), w.Bytes.begin(), w.Bytes.end());
  bool ok = false;
  EXPECT_TRUE(Play(hostile, Rect(0, 0, 100, 50), &ok).empty());
  EXPECT_TRUE(ok);
}

TEST(Metafile, LoadRejectsWhatIsNotAMetafile) {
  TMetafile mf;
  mf.Width = 7;
  EXPECT_THROW(mf.LoadFromBytes({'G', 'I', 'F', '8', '9', 'a'}), EMetafileError);
  EXPECT_EQ(mf.Width, 7);  // unchanged
  EXPECT_THROW(mf.SaveToFile("/tmp/never-written.wmf"), EMetafileError);
}

// A file of another writer: LibreOffice's export of
// tests/reference/gdi/libreoffice_sample.svg (the command is in
// libreoffice_check.sh). Its shapes come as paths of Bezier curves and its
// strokes as filled outlines, under clip regions and saved states.
TEST(Metafile, PlaysAnotherWritersFile) {
  TMetafile mf;
  mf.LoadFromFile(TestDataPath("gdi/libreoffice_sample.emf"));
  EXPECT_EQ(mf.Width, 372);
  EXPECT_EQ(mf.Height, 272);
  TTestCanvas target;
  ASSERT_TRUE(PlayMetafile(target, mf, Rect(0, 0, mf.Width, mf.Height)));
  auto count = [&](const std::string& prefix, const std::string& suffix) {
    return std::count_if(target.Calls.begin(), target.Calls.end(), [&](const std::string& c) {
      return c.rfind(prefix, 0) == 0 && c.size() >= suffix.size() &&
             c.compare(c.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
  };
  EXPECT_EQ(count("Polygon 86,106 6,106 6,6 166,6 166,106", "pen=clear brush=00FFFF"), 1);  // yellow box
  EXPECT_EQ(count("Polygon", "pen=clear brush=0000FF"), 9);    // its red frame
  EXPECT_EQ(count("Polygon 355,66", "pen=clear brush=FF0000"), 1);  // the blue ellipse's path
  EXPECT_EQ(count("Polygon", "pen=clear brush=008000"), 7);    // the green line
  EXPECT_EQ(count("Text 26,146 \"Nitrate 2.5 mg/L\" font=Liberation Sans/10/0/000000/h28", "align=24"), 1);
  EXPECT_EQ(target.Calls.back(), "NoClip");  // the target's own state back
}

namespace {
// Records written by hand after the header of an empty 10 by 10 picture.
std::vector<uint8_t> WithRecords(const emf::TWriter& records) {
  TFixedFontMetrics metrics;
  TMetafile mf;
  mf.Width = mf.Height = 10;
  { TMetafileCanvas canvas(mf, metrics); }
  std::vector<uint8_t> bytes(mf.Bytes().begin(), mf.Bytes().end() - 20);  // without the end record
  bytes.insert(bytes.end(), records.Bytes.begin(), records.Bytes.end());
  emf::TWriter size;
  size.U32(static_cast<uint32_t>(bytes.size()));
  std::copy(size.Bytes.begin(), size.Bytes.end(), bytes.begin() + 48);
  return bytes;
}

// Keeps the pixels of each picture drawn.
class TPixelCanvas : public TTestCanvas {
public:
  std::vector<std::vector<uint32_t>> Images;
  void StretchDrawPixels(const TRect& r, const std::vector<uint32_t>& argb, int w, int h) override {
    TTestCanvas::StretchDrawPixels(r, argb, w, h);
    Images.push_back(argb);
  }
};

// A STRETCHDIBITS record of a 2 by 2 bitmap with the given bit count,
// colour table and rows (bottom row first), onto (0, 0, 2, 2).
void StretchDib(emf::TWriter& w, uint16_t bits, const std::vector<uint32_t>& palette,
                const std::vector<uint8_t>& rows) {
  const uint32_t bmiSize = 40 + 4 * static_cast<uint32_t>(palette.size());
  w.U32(emf::EMR_STRETCHDIBITS);
  w.U32(80 + bmiSize + static_cast<uint32_t>(rows.size()));
  for (int v : {0, 0, 1, 1, 0, 0, 0, 0, 2, 2}) w.I32(v);  // bounds, destination, source
  w.U32(80);
  w.U32(bmiSize);
  w.U32(80 + bmiSize);
  w.U32(static_cast<uint32_t>(rows.size()));
  w.U32(emf::DIB_RGB_COLORS);
  w.U32(emf::SRCCOPY);
  w.I32(2);
  w.I32(2);
  w.U32(40);
  w.I32(2);
  w.I32(2);
  w.U16(1);
  w.U16(bits);
  for (int i = 0; i < 6; ++i) w.U32(0);
  for (uint32_t c : palette) w.U32(c);
  for (uint8_t b : rows) w.U8(b);
}
}  // namespace

TEST(Metafile, DecodesBitmapsOfEveryDepth) {
  emf::TWriter w;
  // Rows are padded to four bytes; the bottom row comes first.
  StretchDib(w, 24, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
  StretchDib(w, 8, {0x000000, 0x00FF8000}, {1, 0, 0, 0, 0, 1, 0, 0});
  StretchDib(w, 1, {0xFFFFFF, 0x0000FF}, {0x40, 0, 0, 0, 0x80, 0, 0, 0});
  StretchDib(w, 32, {}, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0});  // alpha unused: opaque
  StretchDib(w, 16, {}, std::vector<uint8_t>(8, 0));  // a depth we do not draw
  TPixelCanvas target;
  const auto bytes = WithRecords(w);
  PlayMetafile(target, bytes.data(), bytes.size(), Rect(0, 0, 10, 10));
  const std::vector<std::vector<uint32_t>> expected = {
      {0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00},  // ARGB, top row first
      {0xFF000000, 0xFFFF8000, 0xFFFF8000, 0xFF000000},
      {0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF},
      {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504},
  };
  EXPECT_EQ(target.Images, expected);
}

TEST(Metafile, WorldTransformAndMappingModes) {
  emf::TWriter w;
  auto rec = [&](uint32_t type, std::initializer_list<int32_t> values) {
    w.U32(type);
    w.U32(8 + 4 * static_cast<uint32_t>(values.size()));
    for (int32_t v : values) w.I32(v);
  };
  rec(emf::EMR_MOVETOEX, {1, 1});
  rec(emf::EMR_LINETO, {2, 1});
  rec(emf::EMR_SAVEDC, {});
  // Scale by two, then move by (3, 0).
  w.U32(emf::EMR_MODIFYWORLDTRANSFORM);
  w.U32(36);
  for (float f : {2.0f, 0.0f, 0.0f, 2.0f, 3.0f, 0.0f}) w.F32(f);
  w.U32(emf::MWT_LEFTMULTIPLY);
  rec(emf::EMR_LINETO, {2, 2});
  rec(emf::EMR_RESTOREDC, {-1});
  // Hundredths of a millimetre with y upwards, at 96 pixels per inch.
  rec(emf::EMR_SETMAPMODE, {static_cast<int32_t>(emf::MM_HIMETRIC)});
  rec(emf::EMR_MOVETOEX, {0, 0});
  rec(emf::EMR_LINETO, {254, -254});
  const auto bytes = WithRecords(w);
  TTestCanvas target;
  PlayMetafile(target, bytes.data(), bytes.size(), Rect(0, 0, 10, 10));
  const std::vector<std::string> expected = {
      "Line 1,1-2,1 pen=000000/1",
      "Line 7,2-7,4 pen=000000/1",  // both ends through the transform
      "Line 0,0-10,10 pen=000000/1",
  };
  EXPECT_EQ(target.Calls, expected);
}
