// Panels of PANEL and OBJECT elements on the engine's plain windows: their
// attributes and sizes, the host's events, placement and hiding, the
// OBJECT's attribute and PARAM lines, and printing; image buttons' hover
// and pressed states.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "FormSupport.h"
#include "GifImage.h"
#include "ImageObj.h"
#include "PanelObj.h"
#include "TestCanvas.h"
#include "TextSection.h"
#include "Tolerance.h"

namespace {
using Lines = std::vector<std::string>;

void Layout(TSectionList& root, int width = 600, int height = 400) {
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  root.LayoutContent(canvas, 0, width, height, 0, needed, cursor);
}

void Paint(TSectionList& root, TCanvas& canvas, int width = 600) {
  root.PaintContent(canvas, Rect(0, 0, width, 400), width, 0, 0, 0, 0);
}

struct TPanelDocument {
  // Before Root: Root's end destroys its panels, which the host logs.
  Lines Created, Destroyed;
  TSectionList Root;
  explicit TPanelDocument(const std::string& html,
                          const std::function<void(TPanelWindow&)>& onCreate = nullptr) {
    Root.SetDefaults(TDocumentDefaults());
    Root.PanelCreate = [this, onCreate](const std::string& name, const std::string& type, const std::string& src,
                                        TPanelWindow& panel) {
      Created.push_back(name + "|" + type + "|" + src);
      if (onCreate) onCreate(panel);
    };
    Root.PanelDestroy = [this](TPanelWindow& panel) { Destroyed.push_back(panel.Name); };
    THtmlParser parser(Root);
    parser.ParseHTML(html, {});
  }
  TPanelObj& Panel(size_t i = 0) { return *Root.Panels.at(i); }
};

// The text the document shows, placeholders as "#".
std::string ShownText(TSectionList& root) {
  Layout(root);
  root.SelFirst = 0;
  root.SelEnd = 1 << 30;
  std::u16string buffer(4096, u'\0');
  const int n = root.CopySelection(buffer.data(), static_cast<int>(buffer.size()));
  std::string text;
  for (int i = 0; i < n; ++i) text += buffer[i] < 32 ? '#' : static_cast<char>(buffer[i]);
  root.SelFirst = root.SelEnd = 0;
  return text;
}
}  // namespace

TEST(Panels, AttributesSpacesAndTheHostsEvents) {
  TPanelDocument d(
      "<p>a <panel name=chart1 type=\"x/y\" src=\"s.dat\" alt=\"Flow\r\n\" hspace=-50 vspace=7> b "
      "<panel align=left name=\"9bad\"> <panel align=middle hspace=-2147483648></p>",
      [](TPanelWindow& panel) { panel.SetBounds(panel.Left(), panel.Top(), 120, 60); });
  ASSERT_EQ(d.Root.Panels.size(), 3u);
  EXPECT_EQ(d.Created, (Lines{"chart1|x/y|s.dat", "9bad||", "||"}));
  TPanelObj& first = d.Panel(0);
  EXPECT_EQ(first.Panel->Name, "chart1");
  EXPECT_EQ(first.AltText, "Flow");
  EXPECT_EQ(first.Title, "Flow");
  EXPECT_EQ(first.AltTextW, u"Flow");
  EXPECT_EQ(first.SpaceLeft, 40);
  EXPECT_EQ(first.SpaceRight, 40);
  EXPECT_EQ(first.SpaceTop, 7);
  EXPECT_EQ(first.SpaceBottom, 7);
  // The host's size is the panel's own.
  EXPECT_EQ(first.OrigWidth, 120);
  EXPECT_EQ(first.OrigHeight, 60);
  // A name that is no identifier is not the window's, but the event has it.
  EXPECT_EQ(d.Panel(1).Panel->Name, "");
  EXPECT_EQ(d.Panel(1).FloatAlign, oaLeft);
  EXPECT_EQ(d.Panel(1).SpaceLeft, 3);
  EXPECT_EQ(d.Panel(2).FloatAlign, oaMiddle);
  EXPECT_EQ(d.Panel(2).SpaceLeft, 40);  // the most negative number, without overflow
  // Panels take a place in the text, but copy as nothing.
  EXPECT_EQ(ShownText(d.Root).substr(0, 5), "a  b ");
  d.Root.Clear();
  EXPECT_TRUE(d.Root.Panels.empty());
  EXPECT_EQ(d.Destroyed, (Lines{"chart1", "", ""}));
}

TEST(Panels, Sizes) {
  struct Case {
    const char* Attributes;
    int HostWidth, HostHeight;  // the window after the create event (-1: as made, 30 x 20)
    int Width, Height;          // the box in 600 x 400
  };
  const Case cases[] = {
      {"width=50%", -1, -1, 300, 200},     // the height keeps the proportions at creation
      {"width=50% height=150%", -1, -1, 300, 200},  // a height above 100 percent is ignored
      {"width=50% height=25%", -1, -1, 300, 100},
      {"width=10% height=40", -1, -1, 60, 40},
      {"height=50%", -1, -1, 300, 200},
      {"height=50% width=77", -1, -1, 77, 200},
      {"width=90 height=45", -1, -1, 90, 45},
      // A pixel side is the window's own at creation, so the other keeps.
      {"height=60", -1, -1, 30, 60},
      {"width=60", -1, -1, 60, 20},
      {"height=60", 60, 40, 90, 60},
      {"", 80, 50, 80, 50},
      {"width=200%", -1, -1, 600, 400},  // percentages are cut to 100
      // A panel its host made 0 high or wide: the other side is 0, not -1.
      {"width=50%", 0, 0, 300, 0},
      {"height=50%", 0, 0, 0, 200},
      {"width=40", 0, 0, 40, 0},
      {"height=0", 0, 0, 0, 1},  // HEIGHT is at least 1
      // Huge pixel sizes are cut to the largest window side.
      {"width=2000000000 height=5", -1, -1, MaxControlSide, 5},
  };
  for (const Case& c : cases) {
    TPanelDocument d(std::string("<panel ") + c.Attributes + ">", [&c](TPanelWindow& panel) {
      if (c.HostWidth >= 0) panel.SetBounds(panel.Left(), panel.Top(), c.HostWidth, c.HostHeight);
    });
    ASSERT_EQ(d.Root.Panels.size(), 1u) << c.Attributes;
    TTestCanvas canvas;
    TPanelObj& p = d.Panel();
    p.CalcSize(&d.Root, canvas, nullptr, 600, 400);
    EXPECT_EQ(p.BoxWidth, c.Width) << c.Attributes;
    EXPECT_EQ(p.BoxHeight, c.Height) << c.Attributes;
    if (p.BoxWidth > 0 && p.BoxHeight > 0) {
      EXPECT_EQ(p.Panel->Width(), p.BoxWidth) << c.Attributes;
      EXPECT_EQ(p.Panel->Height(), p.BoxHeight) << c.Attributes;
    }
  }
}

TEST(Panels, PlacedInTheTextShownAndHidden) {
  TPanelDocument d("<p>Flow <panel width=100 height=40> and <panel width=50 height=50 align=right></p>"
                   "<p>hidden <panel width=10 height=10></p>");
  ASSERT_EQ(d.Root.Panels.size(), 3u);
  d.Panel(2).Panel->SetPanelShown(false);
  Layout(d.Root);
  TPanelObj& inLine = d.Panel(0);
  TPanelObj& floating = d.Panel(1);
  EXPECT_EQ(inLine.Panel->Left(), ParkedControlLeft);
  TTestCanvas canvas;
  Paint(d.Root, canvas);
  EXPECT_TRUE(inLine.Panel->Visible());
  EXPECT_GT(inLine.Panel->Left(), 0);
  EXPECT_EQ(inLine.Panel->Width(), 100);
  EXPECT_EQ(inLine.Panel->Top(), inLine.PlacedTop);
  // The right float stands at the right edge of the body's content.
  EXPECT_TRUE(floating.Panel->Visible());
  EXPECT_EQ(floating.Panel->Left() + 50 + floating.SpaceRight, 600 - 10);
  // A panel its host hid stays hidden.
  EXPECT_FALSE(d.Panel(2).Panel->Visible());
  // Scrolled: the panels follow; scrolled out of the painted part they hide.
  d.Root.SetTopOffset(10);
  Paint(d.Root, canvas);
  EXPECT_EQ(inLine.Panel->Top(), inLine.PlacedTop - 10);
  d.Root.SetTopOffset(5000);
  Paint(d.Root, canvas);
  EXPECT_FALSE(inLine.Panel->Visible());
  EXPECT_FALSE(floating.Panel->Visible());
}

TEST(Panels, ObjectElementsGoToTheHost) {
  const std::string html =
      "<p>before <object classid=\"clsid:1\" width=80 height=30 name=obj><param name=a value=\"1 2\">"
      "<param name=flag> <param value=nameless><b>fallback</b></object> after</p>"
      "<pre>x<object data=p></object>\ry</pre>";
  {
    // Without a host the content shows.
    TPanelDocument d(html);
    EXPECT_TRUE(d.Root.Panels.empty());
    EXPECT_NE(ShownText(d.Root).find("fallback"), std::string::npos);
  }
  for (bool want : {true, false}) {
    std::vector<Lines> attributes, params;
    // Declared before the document, whose destruction still counts.
    int destroyed = 0;
    TSectionList root;
    root.SetDefaults(TDocumentDefaults());
    root.PanelDestroy = [&destroyed](TPanelWindow&) { ++destroyed; };
    root.ObjectTag = [&](TPanelWindow& panel, const Lines& a, const Lines& p, bool& wantPanel) {
      attributes.push_back(a);
      params.push_back(p);
      EXPECT_EQ(panel.Width(), a.size() > 1 ? 80 : 30);
      wantPanel = want;
    };
    bool created = false;
    root.PanelCreate = [&created](const std::string&, const std::string&, const std::string&, TPanelWindow&) {
      created = true;
    };
    THtmlParser parser(root);
    parser.ParseHTML(html, {});
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0], (Lines{"CLASSID=clsid:1", "WIDTH=80", "HEIGHT=30", "NAME=obj"}));
    EXPECT_EQ(params[0], (Lines{"a=1 2", "flag"}));
    EXPECT_EQ(attributes[1], (Lines{"DATA=p"}));
    EXPECT_TRUE(params[1].empty());
    EXPECT_FALSE(created);  // the object event was the host's say
    const std::string text = ShownText(root);
    // Preformatted text reads on after the object either way.
    EXPECT_NE(text.find("x##y"), std::string::npos) << text;
    if (want) {
      ASSERT_EQ(root.Panels.size(), 2u);
      EXPECT_EQ(root.Panels[0]->BoxWidth, 80);
      EXPECT_EQ(text.find("fallback"), std::string::npos) << text;
      EXPECT_NE(text.find("before  after"), std::string::npos) << text;
      EXPECT_EQ(destroyed, 0);
    } else {
      EXPECT_TRUE(root.Panels.empty());
      EXPECT_EQ(destroyed, 2);
      EXPECT_NE(text.find("before fallback after"), std::string::npos) << text;
    }
  }
}

// An OBJECT in preformatted text that an include directive brought: the
// text after the object, and after the directive, reads on.
TEST(Panels, AnObjectInIncludedPreformattedTextKeepsTheRest) {
  for (bool want : {true, false}) {
    TSectionList root;
    root.SetDefaults(TDocumentDefaults());
    root.ObjectTag = [want](TPanelWindow&, const Lines&, const Lines&, bool& wantPanel) { wantPanel = want; };
    TParseEvents events;
    events.OnInclude = [](const std::string&, const std::vector<std::string>&, std::string& text) {
      text = "<pre>x<object data=p></object>\ry</pre>in";
    };
    THtmlParser parser(root);
    parser.ParseHTML("<p>a<!--#include-->b</p>", events);
    const std::string text = ShownText(root);
    EXPECT_NE(text.find("x##y"), std::string::npos) << text;
    EXPECT_NE(text.find("inb"), std::string::npos) << text;
  }
}

TEST(Panels, PrintThroughTheHostOrAsTheirAlternativeText) {
  struct Case {
    const char* Attributes;
    bool Painter;
    const char* Expected;  // the first drawing call on paper
  };
  const Case cases[] = {
      {"width=60 height=30 alt=\"Flow chart\"", false, "Rectangle"},
      {"width=60 height=30", true, "Image"},
      // A bitmap past the pictures' limit is not made: the box prints.
      {"width=30000 height=30000 alt=big", true, "Rectangle"},
  };
  for (const Case& c : cases) {
    TPanelDocument d(std::string("<p><panel ") + c.Attributes + "></p>");
    int painted = 0;
    int sizeSeen = 0;
    if (c.Painter)
      d.Root.PanelPrint = [&](TPanelWindow& panel, TBitmap& bitmap) {
        ++painted;
        sizeSeen = panel.Width();
        bitmap.Fill(0xFFFF0000u);
        return true;
      };
    Layout(d.Root);
    TPanelObj& source = d.Panel();
    source.Panel->SetColor(clYellow);
    const int width = source.Panel->Width();
    auto copy = TSectionList::CreateCopy(d.Root);
    copy->Printing = true;
    Layout(*copy);
    ASSERT_EQ(copy->Panels.size(), 1u);
    TTestCanvas canvas;
    Paint(*copy, canvas);
    std::string first;
    for (const std::string& call : canvas.Calls)
      if (call.rfind("Rectangle", 0) == 0 || call.rfind("Image", 0) == 0) {
        first = call;
        break;
      }
    EXPECT_EQ(first.rfind(c.Expected, 0), 0u) << c.Attributes << ": " << canvas.Dump();
    if (first.rfind("Rectangle", 0) == 0) {
      // The panel's colour, a black pen.
      EXPECT_NE(first.find("pen=000000/1"), std::string::npos) << first;
      char yellow[16];
      std::snprintf(yellow, sizeof yellow, "brush=%06X", static_cast<unsigned>(clYellow));
      EXPECT_NE(first.find(yellow), std::string::npos) << first;
      if (std::string(c.Attributes).find("Flow") != std::string::npos) {
        EXPECT_NE(canvas.Dump().find("\"Flow chart\""), std::string::npos) << canvas.Dump();
      }
    }
    EXPECT_EQ(painted, std::string(c.Expected) == "Image" ? 1 : 0) << c.Attributes;
    if (painted) {
      EXPECT_EQ(sizeSeen, copy->Panels[0]->BoxWidth);
    }
    // The source panel keeps its size, and the host's window is not the copy's.
    EXPECT_EQ(source.Panel->Width(), width);
    EXPECT_NE(copy->Panels[0]->Panel.get(), source.Panel.get());
    copy.reset();
    EXPECT_TRUE(d.Destroyed.empty());  // the host never saw the copy's panels
  }
  // A panel its host hid does not print.
  TPanelDocument hidden("<panel width=20 height=20 alt=x>", [](TPanelWindow& p) { p.SetPanelShown(false); });
  Layout(hidden.Root);
  auto copy = TSectionList::CreateCopy(hidden.Root);
  Layout(*copy);
  TTestCanvas canvas;
  Paint(*copy, canvas);
  EXPECT_EQ(canvas.Dump().find("Rectangle"), std::string::npos);
}

TEST(ImageButtons, HoverAndPressedLooks) {
  TFormDocument d("<form><p>Go <input type=image name=go active src=\"" +
                  TestDataPath("htmlview/gif/keep.gif") + "\"></p></form>");
  d.Root.PicturesOn = true;
  bool leftDown = false;
  d.Root.LeftButtonDown = [&leftDown] { return leftDown; };
  Layout(d.Root);
  TTestCanvas canvas;
  Paint(d.Root, canvas);
  auto* button = dynamic_cast<TImageFormControlObj*>(&d.Control(0));
  ASSERT_NE(button, nullptr);
  TImageObj& image = *button->Image;
  auto* gif = dynamic_cast<TGIFImage*>(image.Image.get());
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(gif->FrameTotal, 2);
  const int x = image.PlacedLeft + image.BoxWidth / 2, y = image.PlacedTop + image.BoxHeight / 2;
  auto hit = [&](int px, int py) {
    std::unique_ptr<TUrlTarget> target;
    TFormControlObj* control = nullptr;
    std::string title;
    d.Root.HitLink(canvas, px, py, target, control, title);
    return control;
  };
  EXPECT_EQ(hit(x, y), button);
  EXPECT_EQ(d.Root.HoverButton, &image);
  EXPECT_EQ(image.HoverState, 1);
  EXPECT_EQ(gif->ShownFrame, 2);
  d.Root.SetButtonPressed(true);
  EXPECT_EQ(image.HoverState, 2);
  d.Root.SetButtonPressed(false);
  EXPECT_EQ(image.HoverState, 1);
  leftDown = true;  // moved onto it with the button held
  hit(x + 5000, y);
  EXPECT_EQ(d.Root.HoverButton, nullptr);
  EXPECT_EQ(image.HoverState, 0);
  EXPECT_EQ(gif->ShownFrame, 1);
  hit(x, y);
  EXPECT_EQ(image.HoverState, 2);
  d.Root.ClearHover();
  EXPECT_EQ(d.Root.HoverButton, nullptr);
  EXPECT_EQ(image.HoverState, 0);
}
