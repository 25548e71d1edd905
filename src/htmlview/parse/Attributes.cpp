/*
 * Looks up a tag's attributes by symbol, derives class, ID, style and link data from them, and
 * tests points against image-map areas. Link numbers come from one program-wide counter, and
 * SetLast compares them to recognise the text runs of one link. The two text collectors share
 * Length: text is added first, then Terminate gives the result. AddArea admits an area only with
 * enough coordinates for its shape, which lets Contains index them without checking.
 */
#include "Attributes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

TAttributeList::TInlineStyleParser& InlineStyleParser() {
  // A function-local static is constructed at the first call, so a parser can be installed even
  // while other globals are still being initialised.
  static TAttributeList::TInlineStyleParser parser;
  return parser;
}

int LinkCounter = 0;

std::string Trim(const std::string& s) {
  // Everything up to the blank counts as white space, control characters included. The unsigned
  // casts keep bytes from 0x80 up, which would be negative as signed chars, from being stripped.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string LowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

constexpr int MaxAreas = 1000;
constexpr int MaxCoords = 301;
constexpr size_t MaxCoordChars = 20;

}  // namespace

void TAttributeList::SetInlineStyleParser(TInlineStyleParser parser) { InlineStyleParser() = std::move(parser); }

const TAttribute* TAttributeList::Find(THtmlSymbol symbol) const {
  for (const TAttribute& a : Items)
    if (a.Symbol == symbol) return &a;
  return nullptr;
}

std::vector<std::string> TAttributeList::AsNameValueList() const {
  std::vector<std::string> lines;
  lines.reserve(Items.size());
  for (const TAttribute& a : Items) lines.push_back(a.Name + "=" + a.Value);
  return lines;
}

std::string TAttributeList::GetClass() const {
  const TAttribute* a = Find(sym::Class);
  if (!a) return {};
  std::string s = LowerAscii(Trim(a->Value));
  // A single name needs no splitting or sorting and returns here.
  if (s.find(' ') == std::string::npos) return s;
  std::vector<std::string> names;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    std::string name = Trim(s.substr(i, j - i));
    // Runs of blanks produce empty pieces, which are dropped: "b  A" gives "b", "" and "a", and so
    // "a.b". Repeated names are kept.
    if (!name.empty()) names.push_back(name);
    i = j + 1;
  }
  std::stable_sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& n : names) joined += (joined.empty() ? "" : ".") + n;
  return joined;
}

std::string TAttributeList::GetID() {
  // An empty cache means not looked up yet or no ID, so the search is then repeated. Once filled,
  // the value stays until Clear, whatever is added to the list later.
  if (CachedID.empty())
    if (const TAttribute* a = Find(sym::ID)) CachedID = LowerAscii(a->Value);
  return CachedID;
}

std::string TAttributeList::GetTitle() const {
  const TAttribute* a = Find(sym::Title);
  return a ? a->Value : std::string();
}

TProperties* TAttributeList::GetStyle() {
  const TAttribute* a = Find(sym::Style);
  if (!a) return nullptr;
  Style.reset();
  if (InlineStyleParser()) Style = InlineStyleParser()(a->Value);
  return Style.get();
}

void TAttributeList::Clear() {
  CachedID.clear();
  Items.clear();
  Style.reset();
}

void TUrlTarget::Assign(const std::string& url, const std::string& target, int start,
                        const TAttributeList* attributes) {
  Url = url;
  Target = target;
  // Each call takes a fresh number, even for the same URL, so two adjacent links to one page stay
  // distinct.
  ID = LinkCounter++;
  Start = start;
  Attributes.clear();
  if (attributes)
    for (const std::string& line : attributes->AsNameValueList()) Attributes += line + "\r\n";
}

void TUrlTarget::SetLast(const std::vector<TUrlTarget*>& runTargets, int last) {
  Last = last;
  for (auto it = runTargets.rbegin(); it != runTargets.rend(); ++it) {
    // A null entry ends the walk just as another link's number does. With IDs 3, 4, 4 and this
    // link being 4, the last two entries are updated.
    if (!*it || (*it)->ID != ID) break;
    (*it)->Last = last;
  }
}

void SelTextCount::AddText(const char16_t* chars, int count) {
  // Objects sit in section text as the control characters 2 and 4.
  for (int i = 0; i < count; ++i)
    if (chars[i] != 2 && chars[i] != 4) ++Length;
}

void SelTextCount::AddTextCR(const char16_t* chars, int count) {
  static const char16_t crlf[] = {u'\r', u'\n'};
  // AddText is virtual, so in a SelTextBuf both calls copy into the buffer rather than just count.
  AddText(chars, count);
  AddText(crlf, 2);
}

void SelTextBuf::AddText(const char16_t* chars, int count) {
  for (int i = 0; i < count && Length < Capacity - 1; ++i)
    if (chars[i] != 2 && chars[i] != 4 && chars[i] != 8) Buffer[Length++] = chars[i];
}

int SelTextBuf::Terminate() {
  if (Capacity > 0) Buffer[std::min(Length, Capacity - 1)] = 0;
  // The result includes the terminating zero: "abcdef" into a capacity of 5 stores "abcd" and the
  // zero, and gives 5.
  return Length + 1;
}

void TMapItem::AddArea(const TAttributeList& attributes) {
  if (AreaCount() >= MaxAreas) return;
  TArea area;
  for (int i = 0; i < attributes.Count(); ++i) {
    const TAttribute& a = attributes[i];
    switch (a.Symbol) {
      case sym::Title: area.Title = a.Value; break;
      case sym::Href: area.Href = a.Value; break;
      case sym::NoHref: area.Href.clear(); break;
      case sym::Target: area.Target = a.Value; break;
      case sym::Shape: {
        // Four letters are enough to accept both "circ" and "circle", "poly" and "polygon"; any
        // other word means a rectangle.
        std::string s = LowerAscii(a.Value).substr(0, 4);
        area.Shape = s == "circ" ? TShape::Circle : s == "poly" ? TShape::Poly : TShape::Rect;
        break;
      }
      case sym::Coords: {
        std::string s = Trim(a.Value);
        size_t i = 0;
        while (i < s.size() && static_cast<int>(area.Coords.size()) < MaxCoords) {
          size_t j = i;
          while (j < s.size() && s[j] != ',' && s[j] != ' ') ++j;
          std::string number = s.substr(i, std::min(j - i, MaxCoordChars));
          char* end = nullptr;
          long v = std::strtol(number.c_str(), &end, 10);
          // A piece that is not wholly a number counts as 0 instead of being skipped, so later
          // coordinates keep their places: "10,x,30" gives 10, 0, 30.
          area.Coords.push_back(end && *end == 0 && !number.empty() ? static_cast<int>(v) : 0);
          while (j < s.size() && (s[j] == ',' || s[j] == ' ')) ++j;
          i = j;
        }
        break;
      }
      default: break;
    }
  }
  // Checked only after the loop, because SHAPE may follow COORDS in the tag. A polygon needs three
  // points, hence 6 numbers.
  const size_t needed = area.Shape == TShape::Rect ? 4 : area.Shape == TShape::Circle ? 3 : 6;
  if (area.Coords.size() < needed) return;
  Areas.push_back(std::move(area));
}

bool TMapItem::TArea::Contains(int x, int y) const {
  const std::vector<int>& c = Coords;
  switch (Shape) {
    case TShape::Rect:
      // Both edges are inclusive: 0,0,10,10 holds the point (10, 10).
      return x >= c[0] && x <= c[2] && y >= c[1] && y <= c[3];
    case TShape::Circle: {
      // The ellipse inscribed in (cx - r, cy - r, cx + r + 1, cy + r + 1),
      // tested at the pixel's centre.
      double r = c[2] + 0.5, dx = x + 0.5 - (c[0] + 0.5), dy = y + 0.5 - (c[1] + 0.5);
      // With radius 2, r is 2.5: the offset (2, 1) gives 5, within 6.25, while (2, 2) gives 8 and
      // is outside. A negative radius holds nothing.
      return r > 0 && dx * dx + dy * dy <= r * r;
    }
    case TShape::Poly: {
      // Winding rule over the pixel's centre.
      size_t n = c.size() / 2;
      double px = x + 0.5, py = y + 0.5;
      int winding = 0;
      for (size_t i = 0; i < n; ++i) {
        double x1 = c[2 * i], y1 = c[2 * i + 1];
        double x2 = c[2 * ((i + 1) % n)], y2 = c[2 * ((i + 1) % n) + 1];
        // The sign tells on which side of the edge the point lies. For the square
        // 0,0,10,0,10,10,0,10 and pixel (5, 5), only the edge from (10, 0) to (10, 10) counts,
        // with cross 45, so winding ends at 1.
        double cross = (x2 - x1) * (py - y1) - (px - x1) * (y2 - y1);
        if (y1 <= py) {
          if (y2 > py && cross > 0) ++winding;
        } else if (y2 <= py && cross < 0) {
          --winding;
        }
      }
      return winding != 0;
    }
  }
  return false;
}

bool TMapItem::HitTest(int x, int y, std::unique_ptr<TUrlTarget>& target, std::string& title) const {
  for (const TArea& area : Areas) {
    if (!area.Contains(x, y)) continue;
    // An area without a link still hides the areas added after it. The outputs are left untouched.
    if (area.Href.empty()) return false;
    target = std::make_unique<TUrlTarget>();
    target->Url = area.Href;
    target->Target = area.Target;
    title = area.Title;
    return true;
  }
  return false;
}
