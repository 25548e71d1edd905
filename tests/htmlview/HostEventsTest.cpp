// The viewer's host events: a host that logs and answers each one sees it
// fire once, where the document has it, with its arguments, and what it
// answers (included text, a style sheet, pictures) takes effect; a host
// that sets none sees the document as before. Drags reach the host in the
// order enter, moves, leave, then the drop.
#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include <filesystem>
#include <zlib.h>

#include "Colors.h"
#include "Exceptions.h"
#include "HtmlPane.h"
#include "ImageCollect.h"
#include "ImageObj.h"
#include "ParserSupport.h"
#include "Pictures.h"
#include "Streams.h"
#include "TempPath.h"
#include "TestModalUI.h"
#include "ViewerParser.h"

namespace {

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ",") + s;
  return out;
}

// A host that writes every event it gets into Log and answers: "greet"
// directives with a bold greeting, "mem.css" with a sheet that colours P
// blue, and nothing else.
struct TLoggingHost {
  std::vector<std::string> Log;
  TMemoryStream Sheet{std::string("p { color: #0000ff }")};

  void Attach(THtmlPane& pane) {
    pane.OnLink = [this](THtmlPane&, const std::string& rel, const std::string& rev, const std::string& href) {
      Log.push_back("link " + rel + "|" + rev + "|" + href);
    };
    pane.OnMeta = [this](THtmlPane&, const std::string& httpEquiv, const std::string& name,
                         const std::string& content) { Log.push_back("meta " + httpEquiv + "|" + name + "|" + content); };
    pane.OnMetaRefresh = [this](THtmlPane&, int delay, const std::string& url) {
      Log.push_back("refresh " + std::to_string(delay) + " " + url);
    };
    pane.OnScript = [this](THtmlPane&, const std::string& name, const std::string& language,
                           const std::string& script) { Log.push_back("script " + name + "|" + language + "|" + script); };
    pane.OnInclude = [this](THtmlPane&, const std::string& command, const std::vector<std::string>& params,
                            std::string& text) {
      Log.push_back("include " + command + "|" + Join(params));
      if (command == "greet") text = "<b>Hello</b> ";
    };
    pane.OnhtStreamRequest = [this](THtmlPane&, const std::string& src, TMemoryStream*& stream) {
      Log.push_back("stream " + src);
      if (src == "mem.css") stream = &Sheet;
    };
    pane.OnObjectTag = [this](THtmlPane&, ThvPanel*, const std::vector<std::string>& attributes,
                              const std::vector<std::string>&, bool&) { Log.push_back("object " + Join(attributes)); };
  }
};

void Load(THtmlPane& pane, const std::string& html) {
  TMemoryStream stream(html);
  pane.LoadFromMemoryStream(stream, "");
}

TColor FirstTextColor(THtmlPane& pane) {
  const TSection* text = FindFirstText(*pane.SectionList);
  return text ? ColorToRGB(text->FontRuns.Runs[0]->RunFont().Color) & 0xFFFFFF : -1;
}

TEST(HostEvents, EachEventFiresOnceWithItsArgumentsAndItsAnswerCounts) {
  TTestModalUI ui;
  InstallDocumentParser();
  struct TCase {
    std::string Html;
    std::vector<std::string> Log;
    std::string Outline;
  };
  const TCase cases[] = {
      {"<link rel=next rev=prev href=two.htm><p>x", {"link next|prev|two.htm"}, "body\n  p\n    \"x \"\n"},
      {"<meta name=author content=Q><meta http-equiv=Refresh content=\"0; url=a.htm\"><p>x",
       {"meta |author|Q", "meta Refresh||0; url=a.htm", "refresh 1 a.htm"},
       "body\n  p\n    \"x \"\n"},
      // The text reaches the host with its lines in CR LF; nothing of it shows.
      {"<p>a<script language=JavaScript name=s1>if (a < b)\n  go(\"</p>\");</script>b",
       {"script s1|JavaScript|if (a < b)\r\n  go(\"</p>\");"},
       "body\n  p\n    \"ab \"\n"},
      // A directive that opens the document is read as one; its text shows
      // in its place.
      {"<!--#greet who=\"World\" n=2-->there", {"include greet|WHO=World,N=2"}, "body\n  \"Hello there \"\n"},
      {"<p>a<!--#unknown-->b", {"include unknown|"}, "body\n  p\n    \"ab \"\n"},
      // The host's sheet is read; the event gets the name as written.
      {"<link rel=stylesheet href=mem.css><p>x", {"stream mem.css", "link stylesheet||mem.css"},
       "body\n  p\n    \"x \"\n"},
  };
  for (const TCase& c : cases) {
    THtmlPane pane;
    pane.resize(400, 300);
    TLoggingHost host;
    host.Attach(pane);
    Load(pane, c.Html);
    EXPECT_EQ(host.Log, c.Log) << c.Html;
    EXPECT_EQ(Outline(*pane.SectionList), c.Outline) << c.Html;
  }
  THtmlPane pane;
  TLoggingHost host;
  host.Attach(pane);
  Load(pane, "<link rel=stylesheet href=mem.css><p>x");
  EXPECT_EQ(FirstTextColor(pane), 0xFF0000);  // blue, as the canvas stores it
  // A sheet the host does not serve is read from its file.
  const std::string file = TempTestPath("host_events_sheet.css").string();
  WriteFileBytes(file, "p { color: #00ff00 }");
  host.Log.clear();
  Load(pane, "<link rel=stylesheet href=\"" + file + "\"><p>x");
  EXPECT_EQ(host.Log, (std::vector<std::string>{"stream " + file, "link stylesheet||" + file}));
  EXPECT_EQ(FirstTextColor(pane), 0x00FF00);
  // A name relative to the page: the host is asked for it as written, and
  // OnLink gets the file that was read, in the page's folder.
  const std::filesystem::path dir = TempTestPath("host_events_sheets");
  std::filesystem::create_directories(dir / "css");
  WriteFileBytes((dir / "css" / "near.css").string(), "p { color: #00ff00 }");
  WriteFileBytes((dir / "page.htm").string(), "<link rel=stylesheet href=css/near.css><p>x");
  host.Log.clear();
  pane.LoadFileAs((dir / "page.htm").string(), 0);
  EXPECT_EQ(host.Log,
            (std::vector<std::string>{"stream css/near.css", "link stylesheet||" + (dir / "css/near.css").string()}));
  EXPECT_EQ(FirstTextColor(pane), 0x00FF00);
  std::filesystem::remove(file);
  std::filesystem::remove_all(dir);
}

TEST(HostEvents, AHostWithoutHandlersSeesTheDocumentAsBefore) {
  TTestModalUI ui;
  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(400, 300);
  Load(pane,
       "<!--#greet--><link rel=stylesheet href=/nonexistent/none.css><meta name=a content=b>"
       "<p>a<script>hidden</script>b");
  EXPECT_EQ(Outline(*pane.SectionList), "body\n  p\n    \"ab \"\n");
  EXPECT_EQ(FirstTextColor(pane), 0);
}

TEST(HostEvents, IncludedTextNestsNoDeeperThanTheLimit) {
  TTestModalUI ui;
  InstallDocumentParser();
  THtmlPane pane;
  int asked = 0;
  // A page that includes itself: every answer holds the directive again.
  pane.OnInclude = [&](THtmlPane&, const std::string&, const std::vector<std::string>&, std::string& text) {
    if (++asked < 1000) text = "<!--#self-->x";
  };
  Load(pane, "<p>a<!--#self-->b");
  EXPECT_EQ(asked, THtmlReader::MaxIncludeDepth);
  EXPECT_EQ(Outline(*pane.SectionList),
            "body\n  p\n    \"a" + std::string(THtmlReader::MaxIncludeDepth, 'x') + "b \"\n");
}

TEST(HostEvents, AHandlerClearedDuringTheParseLosesNothingOfThePage) {
  TTestModalUI ui;
  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(400, 300);
  TLoggingHost host;
  host.Attach(pane);
  std::vector<std::string> later;
  pane.OnSoundRequest = [&](THtmlPane&, const std::string& src, int, bool) { later.push_back("sound " + src); };
  pane.OnProgress = [&](THtmlPane&, int stage, int) { later.push_back("progress " + std::to_string(stage)); };
  // The first META clears every other handler of the parse.
  pane.OnMeta = [&](THtmlPane& sender, const std::string&, const std::string&, const std::string&) {
    later.push_back("meta");
    sender.OnLink = nullptr;
    sender.OnhtStreamRequest = nullptr;
    sender.OnSoundRequest = nullptr;
    sender.OnInclude = nullptr;
    sender.OnObjectTag = nullptr;
    sender.OnScript = nullptr;
    sender.OnProgress = nullptr;
  };
  // A paragraph past the reader's progress step, so that progress is asked
  // for after the META.
  Load(pane, "<meta name=a content=b><link rel=next href=n.htm><link rel=stylesheet href=mem.css>"
             "<bgsound src=a.wav><script>s</script><p>" +
                 std::string(5000, 'x') + "<p>one<!--#greet-->two<object data=o.bin>obj</object>end");
  EXPECT_TRUE(host.Log.empty()) << Join(host.Log);
  EXPECT_EQ(later, (std::vector<std::string>{"progress 0", "sound ", "meta"}));
  EXPECT_EQ(Outline(*pane.SectionList),
            "body\n  p\n    \"" + std::string(5000, 'x') + " \"\n  p\n    \"onetwoobjend \"\n");
  // The sheet the host no longer serves is looked for as a file.
  EXPECT_EQ(FirstTextColor(pane), 0);
}

// --- Pictures --------------------------------------------------------------------------------

std::string PngBytes(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

TEST(HostEvents, APictureShownAloneFiresNoEventWhateverItsName) {
  TTestModalUI ui;
  InstallDocumentParser();
  // A file name may hold markup and entities; the picture's page is made
  // from it. A "/" in a name is a folder's end, so the closing tags come
  // from the file's folder.
  const std::filesystem::path scriptDir = TempTestPath("x\"><script>s<");
  const std::filesystem::path objectDir = TempTestPath("x\"><object data=o><param name=p value=v><");
  std::filesystem::create_directories(scriptDir);
  std::filesystem::create_directories(objectDir);
  const std::string files[] = {
      TempTestPath("x\"><link rel=a href=b><meta name=n content=c>.png").string(),
      (scriptDir / "script>.png").string(),
      (objectDir / "object>.png").string(),
      TempTestPath("a&amp;b&quot;c&lt;d&.png").string(),
  };
  for (const std::string& file : files) {
    WriteFileBytes(file, PngBytes(7, 5, Qt::red));
    THtmlPane pane;
    pane.resize(400, 300);
    TLoggingHost host;
    host.Attach(pane);
    pane.LoadFileAs(file, 2);
    EXPECT_TRUE(host.Log.empty()) << file << ": " << Join(host.Log);
    // The picture itself shows: the name reached the loader as it is.
    const std::vector<TImageObj*> images = ImagesOf(*pane.SectionList);
    ASSERT_EQ(images.size(), 1u) << file;
    EXPECT_FALSE(images[0]->Missing()) << file;
    EXPECT_EQ(images[0]->BoxWidth, 7) << file;
    std::filesystem::remove(file);
  }
  std::filesystem::remove_all(scriptDir);
  std::filesystem::remove_all(objectDir);
}

TEST(HostEvents, PicturesComeFromTheHostOrFromTheirFiles) {
  TTestModalUI ui;
  InstallDocumentParser();
  const std::string file = TempTestPath("host_events_file.png").string();
  WriteFileBytes(file, PngBytes(7, 5, Qt::red));
  // A file the host answers with a bitmap all the same.
  const std::string hostFile = TempTestPath("host_events_host_file.png").string();
  WriteFileBytes(hostFile, PngBytes(7, 5, Qt::red));
  TMemoryStream png(PngBytes(9, 4, Qt::blue));
  // Claims 30000 x 30000 pixels (its header's check sum made right): the
  // stream's reader refuses it as a file's would.
  std::string huge = PngBytes(1, 1, Qt::black);
  huge.replace(16, 8, std::string("\x00\x00\x75\x30\x00\x00\x75\x30", 8));
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);  // "IHDR" and its data
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  TMemoryStream bomb(huge);
  std::vector<std::string> asked;

  THtmlPane pane;
  pane.resize(500, 400);
  pane.OnBitmapRequest = [&](THtmlPane&, const std::string& src, std::shared_ptr<TBitmap>& bitmap, TColor&) {
    asked.push_back("bitmap " + src);
    if (src == "mem.bmp" || src == hostFile) {
      bitmap = std::make_shared<TBitmap>();
      bitmap->SetSize(3, 2);
    }
  };
  pane.OnImageRequest = [&](THtmlPane&, const std::string& src, TMemoryStream*& stream) {
    asked.push_back("image " + src);
    if (src == "mem.png") stream = &png;
    if (src == "later.png") stream = PendingImageStream();
    if (src == "bomb.png") stream = &bomb;
  };
  Load(pane, "<body background=mem.png><img src=mem.bmp><img src=mem.png><img src=later.png><img src=\"" + file +
                 "\"><img src=bomb.png><img src=\"" + hostFile + "\">");
  std::vector<TImageObj*> images = ImagesOf(*pane.SectionList);
  ASSERT_EQ(images.size(), 6u);
  struct TExpect {
    int W, H;
    bool Pending, Missing;
  };
  const TExpect expect[] = {
      {3, 2, false, false},   // the host's bitmap
      {9, 4, false, false},   // the host's stream
      {24, 24, true, true},   // comes later: the placeholder's box
      {7, 5, false, false},   // the host left it to its file
      {24, 24, false, true},  // the error picture's box
      {3, 2, false, false},   // the host's bitmap, not the file of that name
  };
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i]->BoxWidth, expect[i].W) << i;
    EXPECT_EQ(images[i]->BoxHeight, expect[i].H) << i;
    EXPECT_EQ(images[i]->Pending, expect[i].Pending) << i;
    EXPECT_EQ(images[i]->Missing(), expect[i].Missing) << i;
  }
  ASSERT_NE(pane.SectionList->BackgroundPicture, nullptr);
  EXPECT_EQ(pane.SectionList->BackgroundPicture->Width(), 9);
  // Each source is asked for once (the background and the second IMG
  // share the cache), by both events, with its name as written.
  const std::vector<std::string> sources = {"mem.bmp", "mem.png", "later.png", file, "bomb.png", hostFile};
  for (const std::string& src : sources) {
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "bitmap " + src), 1) << src;
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "image " + src), 1) << src;
  }
  // A host that sets neither event: the sources are files again.
  THtmlPane alone;
  alone.resize(500, 400);
  Load(alone, "<img src=mem.png><img src=\"" + file + "\">");
  images = ImagesOf(*alone.SectionList);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(images[0]->Missing());
  EXPECT_EQ(images[1]->BoxWidth, 7);
  // A host that sets only the bitmap event and gives none: the file.
  THtmlPane bitmapsOnly;
  bitmapsOnly.resize(500, 400);
  bitmapsOnly.OnBitmapRequest = [](THtmlPane&, const std::string&, std::shared_ptr<TBitmap>&, TColor&) {};
  Load(bitmapsOnly, "<img src=\"" + file + "\">");
  images = ImagesOf(*bitmapsOnly.SectionList);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_FALSE(images[0]->Missing());
  EXPECT_EQ(images[0]->BoxWidth, 7);
  std::filesystem::remove(file);
  std::filesystem::remove(hostFile);
}

// A colour the host answers with its bitmap is the picture's transparent
// colour: the page shows there. Without one (-1) the picture is opaque.
TEST(HostEvents, TheColourAnsweredWithABitmapIsItsTransparentColour) {
  TTestModalUI ui;
  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(400, 300);
  pane.OnBitmapRequest = [](THtmlPane&, const std::string& src, std::shared_ptr<TBitmap>& bitmap, TColor& color) {
    bitmap = std::make_shared<TBitmap>();
    bitmap->SetSize(40, 20, 0xFF0000FFu);  // blue, its left half red
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) bitmap->SetPixel(x, y, 0xFFFF0000u);
    if (src == "keyed.bmp") color = clRed;
  };
  Load(pane, "<body bgcolor=white><img src=keyed.bmp><img src=opaque.bmp>");
  const std::vector<TImageObj*> images = ImagesOf(*pane.SectionList);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_NE(images[0]->Mask, nullptr);
  EXPECT_EQ(images[1]->Mask, nullptr);
  const QImage shown = pane.PaintPanel->grab().toImage();
  struct TCase {
    int Image, X;
    QRgb Colour;
  };
  const TCase cases[] = {
      {0, 10, qRgb(255, 255, 255)}, {0, 30, qRgb(0, 0, 255)}, {1, 10, qRgb(255, 0, 0)}, {1, 30, qRgb(0, 0, 255)}};
  for (const TCase& c : cases) {
    const TImageObj& image = *images[static_cast<size_t>(c.Image)];
    EXPECT_EQ(shown.pixel(image.PlacedLeft + c.X, image.PlacedTop + 10), c.Colour) << c.Image << " at " << c.X;
  }
}

// --- Loads from inside a load ----------------------------------------------------------------

// A host that, from one chosen event, asks for every load and every change
// that lays out again: the running load must ignore them all and finish
// its own document, with Processing set throughout.
TEST(HostEvents, ALoadAskedForFromAnEventOfARunningLoadIsIgnored) {
  TTestModalUI ui;
  InstallDocumentParser();
  const std::filesystem::path dir = TempTestPath("host_events_nested");
  std::filesystem::create_directories(dir);
  const std::string page = (dir / "page.htm").string(), other = (dir / "other.htm").string();
  const std::string picture = (dir / "alone.png").string();
  const std::string html =
      "<meta http-equiv=refresh content=\"5; url=next.htm\"><link rel=stylesheet href=s.css>"
      "<script>x</script><body background=bg.png><p>one<!--#inc-->two<img src=pic.png>three";
  WriteFileBytes(page, html);
  WriteFileBytes(other, "<p>other");
  WriteFileBytes(picture, PngBytes(3, 3, Qt::green));
  TMemoryStream sheet(std::string("p { color: #0000ff }")), png(PngBytes(9, 4, Qt::blue));

  struct THost {
    std::string ReloadIn;  // the event that asks for the other loads
    bool Asked = false;
    std::vector<std::string> Log;  // what fires once a load: Processing, the sound stop, the refresh
  };
  auto attach = [&](THtmlPane& pane, THost& host) {
    auto reload = [&pane, &host, &other, &picture](const std::string& event) {
      if (event != host.ReloadIn || host.Asked) return;
      host.Asked = true;
      pane.LoadFileAs(other, 0);
      pane.LoadFileAs(other, 1);
      pane.OpenFile(other);
      pane.OpenPictureFile(picture);
      TMemoryStream stream(std::string("<p>other"));
      pane.LoadFromMemoryStream(stream, other);
      pane.LoadFromMemoryStream(TMemoryStream(std::string("<p>other")), other);
      pane.LoadDocumentText("<p>other", other, false);
      pane.ClearDocument();
      pane.Relayout();
      // A layout would reach the document half read and end Building.
      const int layouts = pane.LayoutRuns;
      const bool building = pane.Building;
      pane.LayoutDocument();
      EXPECT_EQ(pane.LayoutRuns, layouts) << event;
      EXPECT_EQ(pane.Building, building) << event;
      pane.SetScrollBars(TScrollStyle::ssNone);
      pane.SetViewImages(false);
      EXPECT_TRUE(pane.Processing) << event;
    };
    pane.OnMeta = [=](THtmlPane&, const std::string&, const std::string&, const std::string&) { reload("meta"); };
    pane.OnLink = [=](THtmlPane&, const std::string&, const std::string&, const std::string&) { reload("link"); };
    pane.OnScript = [=](THtmlPane&, const std::string&, const std::string&, const std::string&) {
      reload("script");
    };
    pane.OnInclude = [=](THtmlPane&, const std::string&, const std::vector<std::string>&, std::string& text) {
      reload("include");
      text = "<b>in</b>";
    };
    pane.OnhtStreamRequest = [=, &sheet](THtmlPane&, const std::string&, TMemoryStream*& stream) {
      reload("stream");
      stream = &sheet;
    };
    pane.OnBitmapRequest = [=](THtmlPane&, const std::string&, std::shared_ptr<TBitmap>&, TColor&) {
      reload("bitmap");
    };
    pane.OnImageRequest = [=, &png](THtmlPane&, const std::string&, TMemoryStream*& stream) {
      reload("image");
      stream = &png;
    };
    pane.OnParseBegin = [=](THtmlPane&, std::string&) { reload("parse begin"); };
    pane.OnParseEnd = [=](THtmlPane&) { reload("parse end"); };
    pane.OnSoundRequest = [=, &host](THtmlPane&, const std::string&, int, bool) {
      host.Log.push_back("sound");
      reload("sound");
    };
    pane.OnProgress = [=](THtmlPane&, int stage, int) { reload("progress " + std::to_string(stage)); };
    pane.OnProcessing = [&host](THtmlPane&, bool on) { host.Log.push_back(on ? "processing" : "done"); };
    pane.OnMetaRefresh = [&host](THtmlPane&, int delay, const std::string& url) {
      host.Log.push_back("refresh " + std::to_string(delay) + " " + url);
    };
  };

  // The document as a load that nobody disturbs leaves it.
  THtmlPane plain;
  plain.resize(400, 300);
  THost quiet;
  attach(plain, quiet);
  plain.LoadFileAs(page, 0);
  const std::string outline = Outline(*plain.SectionList);
  ASSERT_NE(outline.find("oneintwo#three"), std::string::npos) << outline;
  const std::vector<std::string> log = {"processing", "sound", "done", "refresh 5 next.htm"};
  EXPECT_EQ(quiet.Log, log);

  for (bool fromFile : {true, false})
    for (const char* event : {"meta", "link", "script", "include", "stream", "bitmap", "image", "parse begin",
                              "parse end", "sound", "progress 0", "progress 2"}) {
      const std::string what = std::string(event) + (fromFile ? " (file)" : " (stream)");
      THtmlPane pane;
      pane.resize(400, 300);
      THost host;
      host.ReloadIn = event;
      attach(pane, host);
      if (fromFile)
        pane.LoadFileAs(page, 0);
      else
        pane.LoadFromMemoryStream(TMemoryStream(std::string(html)), page);
      EXPECT_TRUE(host.Asked) << what;
      EXPECT_FALSE(pane.Processing) << what;
      EXPECT_EQ(host.Log, log) << what;
      EXPECT_EQ(Outline(*pane.SectionList), outline) << what;
      EXPECT_EQ(pane.LoadedFile, page) << what;
      EXPECT_EQ(pane.LoadedFileType, 0) << what;
      EXPECT_EQ(pane.ScrollBars, TScrollStyle::ssBoth) << what;
      EXPECT_TRUE(pane.ViewImages()) << what;
      ASSERT_NE(pane.SectionList->BackgroundPicture, nullptr) << what;
      EXPECT_EQ(pane.SectionList->BackgroundPicture->Width(), 9) << what;
      const std::vector<TImageObj*> images = ImagesOf(*pane.SectionList);
      ASSERT_EQ(images.size(), 1u) << what;
      EXPECT_EQ(images[0]->BoxWidth, 9) << what;
      EXPECT_EQ(FirstTextColor(pane), 0xFF0000) << what;
      // Once the load is over, the host may load again.
      pane.LoadFileAs(other, 0);
      EXPECT_EQ(Outline(*pane.SectionList), "body\n  p\n    \"other \"\n") << what;
    }
  // The refresh is announced once the load is over: its handler may load
  // the next page.
  for (bool fromFile : {true, false}) {
    THtmlPane pane;
    pane.resize(400, 300);
    pane.OnMetaRefresh = [&](THtmlPane& sender, int, const std::string&) { sender.LoadFileAs(other, 0); };
    if (fromFile)
      pane.LoadFileAs(page, 0);
    else
      pane.LoadFromMemoryStream(TMemoryStream(std::string(html)), page);
    EXPECT_EQ(pane.LoadedFile, other) << fromFile;
    EXPECT_EQ(Outline(*pane.SectionList), "body\n  p\n    \"other \"\n") << fromFile;
  }
  std::filesystem::remove_all(dir);
}

// A handler that fails as a load, layout or switch ends (its OnProcessing
// loading a file that is missing, or its OnProgress of the end throwing)
// hands its failure to the caller, with the work finished.
TEST(HostEvents, AHandlerThatFailsAsTheWorkEndsHandsItsFailureToTheCaller) {
  TTestModalUI ui;
  InstallDocumentParser();
  const std::string page = TempTestPath("host_events_ends.htm").string();
  WriteFileBytes(page, "<p>page");
  struct TEntry {
    const char* Name;
    bool Progress;  // reports its end through OnProgress
    std::function<void(THtmlPane&)> Run;
  };
  const TEntry entries[] = {
      {"LoadFileAs", true, [&](THtmlPane& pane) { pane.LoadFileAs(page, 0); }},
      {"LoadFromMemoryStream", true, [](THtmlPane& pane) { Load(pane, "<p>page"); }},
      {"Relayout", true, [](THtmlPane& pane) { pane.Relayout(); }},
      {"SetViewImages", false, [](THtmlPane& pane) { pane.SetViewImages(!pane.ViewImages()); }},
      {"SetScrollBars", false, [](THtmlPane& pane) { pane.SetScrollBars(TScrollStyle::ssVertical); }},
      {"LayoutDocument", false, [](THtmlPane& pane) { pane.LayoutDocument(); }},
  };
  for (bool loads : {true, false})
    for (const TEntry& e : entries) {
      if (!loads && !e.Progress) continue;
      const std::string what = std::string(e.Name) + (loads ? " (a load)" : " (a throw)");
      const auto& entry = e.Run;
      THtmlPane pane;
      pane.resize(400, 300);
      Load(pane, "<p>page");
      bool failed = false;
      if (loads)
        pane.OnProcessing = [&](THtmlPane& sender, bool on) {
          if (!on && !failed) {
            failed = true;
            sender.LoadFileAs("/nonexistent/next.htm", 0);
          }
        };
      else
        pane.OnProgress = [&](THtmlPane&, int stage, int) {
          if (stage == 2 && !failed) {
            failed = true;
            throw EStreamError("stopped");
          }
        };
      EXPECT_THROW(entry(pane), EStreamError) << what;
      EXPECT_TRUE(failed) << what;
      EXPECT_FALSE(pane.Processing) << what;
      EXPECT_FALSE(pane.Building) << what;
      EXPECT_EQ(Outline(*pane.SectionList), "body\n  p\n    \"page \"\n") << what;
    }
  std::filesystem::remove(page);
}

// --- Drag and drop ----------------------------------------------------------------------------

TEST(HostEvents, DragsReachTheHostEnterMovesLeaveThenDrop) {
  TTestModalUI ui;
  THtmlPane pane;
  pane.resize(300, 200);
  QMimeData data;
  data.setText("dragged");
  std::vector<std::string> log;
  bool refuseAt50 = false;
  const char* states[] = {"enter", "leave", "move"};
  pane.OnDragOver = [&](THtmlPane& sender, QObject*, const QMimeData* d, int x, int y,
                        THtmlPane::TDragState state, bool& accept) {
    EXPECT_EQ(&sender, &pane);
    log.push_back(std::string(states[static_cast<int>(state)]) + " " + std::to_string(x) + "," + std::to_string(y) +
                  " " + (d ? d->text().toStdString() : "-"));
    if (refuseAt50 && x == 50) accept = false;
  };
  pane.OnDragDrop = [&](THtmlPane& sender, QObject*, const QMimeData* d, int x, int y) {
    EXPECT_EQ(&sender, &pane);
    log.push_back("drop " + std::to_string(x) + "," + std::to_string(y) + " " + d->text().toStdString());
  };
  QWidget* panel = pane.PaintPanel;
  auto drag = [&](QPoint p, QEvent::Type type) {
    if (type == QEvent::DragEnter) {
      QDragEnterEvent e(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(panel, &e);
      return e.isAccepted();
    }
    QDragMoveEvent e(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &e);
    return e.isAccepted();
  };
  auto drop = [&](QPoint p) {
    QDropEvent e(QPointF(p), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &e);
    return e.isAccepted();
  };
  // Enter, a move, the drop: the drag leaves before it drops.
  EXPECT_TRUE(drag({10, 12}, QEvent::DragEnter));
  EXPECT_TRUE(drag({20, 22}, QEvent::DragMove));
  EXPECT_TRUE(drop({20, 22}));
  EXPECT_EQ(log, (std::vector<std::string>{"enter 10,12 dragged", "move 20,22 dragged", "leave 20,22 dragged",
                                           "drop 20,22 dragged"}));
  // A place the host refuses at the drop takes no drop.
  log.clear();
  refuseAt50 = true;
  EXPECT_TRUE(drag({50, 5}, QEvent::DragEnter));  // taken, so the moves come
  EXPECT_FALSE(drag({50, 6}, QEvent::DragMove));
  EXPECT_FALSE(drop({50, 7}));
  EXPECT_EQ(log, (std::vector<std::string>{"enter 50,5 dragged", "move 50,6 dragged", "leave 50,7 dragged"}));
  // A drag that goes away leaves where it was last seen.
  log.clear();
  EXPECT_TRUE(drag({30, 5}, QEvent::DragEnter));
  EXPECT_TRUE(drag({30, 6}, QEvent::DragMove));
  QDragLeaveEvent leave;
  QApplication::sendEvent(panel, &leave);
  EXPECT_EQ(log, (std::vector<std::string>{"enter 30,5 dragged", "move 30,6 dragged", "leave 30,6 dragged"}));
  // Without OnDragOver nothing is taken and OnDragDrop never fires.
  log.clear();
  pane.OnDragOver = nullptr;
  EXPECT_FALSE(drag({10, 10}, QEvent::DragEnter));
  EXPECT_FALSE(drop({10, 10}));
  EXPECT_TRUE(log.empty());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
