/*
 * Maps HTML tag, attribute and character entity names to numbers, and tag symbols back to
 * lower-case tag names. Tag and attribute lookups bisect copies of the tables that are sorted on
 * first use, while entity lookups bisect their table directly, so that one has to be kept in order
 * by hand. Reverse lookups go from symbol to name or end symbol by scanning the tag table from the
 * front. Matching is exact and case-sensitive throughout: tags and attributes are expected in
 * upper case, entities in their own spelling. Unknown input gives a fallback result (false, -1, 0,
 * an empty string or the symbol for other attributes) and never an error.
 */
#include "HtmlSymbols.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// One tag name with the symbols for its opening and closing forms. The table fills the fields by
// position, so their order here must match the rows.
struct TTagEntry {
  std::string_view Name;
  THtmlSymbol Start;
  THtmlSymbol End;  // sym::UnknownTag: the tag has no end symbol
};

// Marks rows without a closing form. It is the same value as the unknown-tag symbol, so code that
// searches by End has to rule it out first, or it would match the first such row.
constexpr THtmlSymbol NoEnd = sym::UnknownTag;

// In the order names are matched; the first 57 have end symbols.
constexpr std::array<TTagEntry, 80> TagTable{{
    {"HTML", 0, 10},      {"TITLE", 1, 11},    {"BODY", 2, 12},      {"HEAD", 3, 13},
    {"B", 6, 7},          {"I", 8, 9},         {"H", 15, 16},        {"EM", 17, 18},
    {"STRONG", 19, 20},   {"U", 21, 22},       {"CITE", 24, 26},     {"VAR", 25, 27},
    {"TT", 29, 33},       {"CODE", 30, 34},    {"KBD", 31, 35},      {"SAMP", 32, 36},
    {"OL", 37, 38},       {"UL", 40, 41},      {"DIR", 42, 43},      {"MENU", 44, 45},
    {"DL", 46, 47},       {"A", 60, 61},       {"ADDRESS", 50, 51},  {"BLOCKQUOTE", 52, 53},
    {"PRE", 54, 55},      {"CENTER", 57, 58},  {"TABLE", 75, 76},    {"TD", 77, 78},
    {"TH", 81, 82},       {"CAPTION", 90, 91}, {"FORM", 99, 100},    {"TEXTAREA", 106, 107},
    {"SELECT", 110, 111}, {"OPTION", 112, 113}, {"FONT", 116, 117},  {"SUB", 122, 123},
    {"SUP", 124, 125},    {"BIG", 128, 129},   {"SMALL", 130, 131},  {"P", 4, 5},
    {"MAP", 133, 134},    {"FRAMESET", 142, 143}, {"NOFRAMES", 146, 147}, {"SCRIPT", 153, 154},
    {"DIV", 156, 157},    {"S", 158, 159},     {"STRIKE", 160, 161}, {"TR", 79, 80},
    {"NOBR", 178, 179},   {"STYLE", 183, 184}, {"SPAN", 185, 186},   {"COLGROUP", 199, 200},
    {"LABEL", 206, 207},  {"THEAD", 208, 211}, {"TBODY", 209, 212},  {"TFOOT", 210, 213},
    {"OBJECT", 214, 215},
    {"LI", 39, NoEnd},    {"BR", 14, NoEnd},   {"HR", 23, NoEnd},    {"DD", 48, NoEnd},
    {"DT", 49, NoEnd},    {"IMG", 56, NoEnd},  {"BASE", 28, NoEnd},  {"BUTTON", 93, NoEnd},
    {"INPUT", 94, NoEnd}, {"SELECTED", 114, NoEnd}, {"BASEFONT", 120, NoEnd}, {"AREA", 135, NoEnd},
    {"FRAME", 144, NoEnd}, {"PAGE", 150, NoEnd}, {"BGSOUND", 165, NoEnd}, {"WRAP", 168, NoEnd},
    {"META", 170, NoEnd}, {"PANEL", 177, NoEnd}, {"WBR", 180, NoEnd},  {"LINK", 72, NoEnd},
    {"COL", 198, NoEnd},  {"PARAM", 216, NoEnd}, {"READONLY", 217, NoEnd},
}};

// Attribute symbols share one number range with the tag symbols, and some numbers serve both:
// STYLE is 183 and TITLE is 1 in either table. A number alone therefore does not tell whether it
// came from a tag or an attribute.
struct TAttrEntry {
  std::string_view Name;
  THtmlSymbol Symbol;
};

// The table holds VALUE twice; the first entry is the one found.
constexpr std::array<TAttrEntry, 84> AttributeTable{{
    {"HREF", 62}, {"NAME", 63}, {"SRC", 64}, {"ALT", 65}, {"ALIGN", 66}, {"TEXT", 70},
    {"BGCOLOR", 73}, {"LINK", 72}, {"BACKGROUND", 74}, {"COLSPAN", 83}, {"ROWSPAN", 84},
    {"BORDER", 85}, {"CELLPADDING", 86}, {"CELLSPACING", 87}, {"VALIGN", 88}, {"WIDTH", 89},
    {"START", 92}, {"VALUE", 95}, {"TYPE", 96}, {"CHECKBOX", 97}, {"RADIO", 98}, {"METHOD", 101},
    {"ACTION", 102}, {"CHECKED", 103}, {"SIZE", 104}, {"MAXLENGTH", 105}, {"COLS", 108},
    {"ROWS", 109}, {"MULTIPLE", 115}, {"VALUE", 95}, {"SELECTED", 114}, {"FACE", 119},
    {"COLOR", 118}, {"TRANSP", 121}, {"CLEAR", 126}, {"ISMAP", 127}, {"BORDERCOLOR", 132},
    {"USEMAP", 139}, {"SHAPE", 136}, {"COORDS", 137}, {"NOHREF", 138}, {"HEIGHT", 140},
    {"PLAIN", 141}, {"TARGET", 145}, {"NORESIZE", 148}, {"SCROLLING", 149}, {"HSPACE", 151},
    {"LANGUAGE", 155}, {"FRAMEBORDER", 162}, {"MARGINWIDTH", 163}, {"MARGINHEIGHT", 164},
    {"LOOP", 166}, {"ONCLICK", 167}, {"WRAP", 168}, {"NOSHADE", 169}, {"HTTP-EQUIV", 171},
    {"CONTENT", 172}, {"ENCTYPE", 173}, {"VLINK", 174}, {"OLINK", 175}, {"ACTIVE", 176},
    {"VSPACE", 152}, {"CLASS", 181}, {"ID", 182}, {"STYLE", 183}, {"REL", 188}, {"REV", 189},
    {"NOWRAP", 190}, {"BORDERCOLORLIGHT", 191}, {"BORDERCOLORDARK", 192}, {"CHARSET", 193},
    {"RATIO", 194}, {"TITLE", 1}, {"ONFOCUS", 195}, {"ONBLUR", 196}, {"ONCHANGE", 197},
    {"SPAN", 185}, {"TABINDEX", 201}, {"BGPROPERTIES", 202}, {"DISABLED", 203},
    {"TOPMARGIN", 204}, {"LEFTMARGIN", 205}, {"LABEL", 206}, {"READONLY", 217},
}};

// Value is the code point as a plain int. No row holds a negative value, which leaves -1 free to
// mean "not found".
struct TEntity {
  std::string_view Name;
  int Value;
};

// The HTML 4 character entities with their standard code points, and
// "apos" as the right single quote (U+2019). Sorted by byte value of the
// names, so lookups bisect.
constexpr TEntity EntityTable[] = {
    {"AElig", 198}, {"Aacute", 193}, {"Acirc", 194}, {"Agrave", 192}, {"Alpha", 913},
    {"Aring", 197}, {"Atilde", 195}, {"Auml", 196}, {"Beta", 914}, {"Ccedil", 199}, {"Chi", 935},
    {"Dagger", 8225}, {"Delta", 916}, {"ETH", 208}, {"Eacute", 201}, {"Ecirc", 202},
    {"Egrave", 200}, {"Epsilon", 917}, {"Eta", 919}, {"Euml", 203}, {"Gamma", 915}, {"Iacute", 205},
    {"Icirc", 206}, {"Igrave", 204}, {"Iota", 921}, {"Iuml", 207}, {"Kappa", 922}, {"Lambda", 923},
    {"Mu", 924}, {"Ntilde", 209}, {"Nu", 925}, {"OElig", 338}, {"Oacute", 211}, {"Ocirc", 212},
    {"Ograve", 210}, {"Omega", 937}, {"Omicron", 927}, {"Oslash", 216}, {"Otilde", 213},
    {"Ouml", 214}, {"Phi", 934}, {"Pi", 928}, {"Prime", 8243}, {"Psi", 936}, {"Rho", 929},
    {"Scaron", 352}, {"Sigma", 931}, {"THORN", 222}, {"Tau", 932}, {"Theta", 920}, {"Uacute", 218},
    {"Ucirc", 219}, {"Ugrave", 217}, {"Upsilon", 933}, {"Uuml", 220}, {"Xi", 926}, {"Yacute", 221},
    {"Yuml", 376}, {"Zeta", 918}, {"aacute", 225}, {"acirc", 226}, {"acute", 180}, {"aelig", 230},
    {"agrave", 224}, {"alefsym", 8501}, {"alpha", 945}, {"amp", 38}, {"and", 8743}, {"ang", 8736},
    {"apos", 8217}, {"aring", 229}, {"asymp", 8776}, {"atilde", 227}, {"auml", 228},
    {"bdquo", 8222}, {"beta", 946}, {"brvbar", 166}, {"bull", 8226}, {"cap", 8745}, {"ccedil", 231},
    {"cedil", 184}, {"cent", 162}, {"chi", 967}, {"circ", 710}, {"clubs", 9827}, {"cong", 8773},
    {"copy", 169}, {"crarr", 8629}, {"cup", 8746}, {"curren", 164}, {"dArr", 8659},
    {"dagger", 8224}, {"darr", 8595}, {"deg", 176}, {"delta", 948}, {"diams", 9830},
    {"divide", 247}, {"eacute", 233}, {"ecirc", 234}, {"egrave", 232}, {"empty", 8709},
    {"emsp", 8195}, {"ensp", 8194}, {"epsilon", 949}, {"equiv", 8801}, {"eta", 951}, {"eth", 240},
    {"euml", 235}, {"euro", 8364}, {"exist", 8707}, {"fnof", 402}, {"forall", 8704},
    {"frac12", 189}, {"frac14", 188}, {"frac34", 190}, {"frasl", 8260}, {"gamma", 947},
    {"ge", 8805}, {"gt", 62}, {"hArr", 8660}, {"harr", 8596}, {"hearts", 9829}, {"hellip", 8230},
    {"iacute", 237}, {"icirc", 238}, {"iexcl", 161}, {"igrave", 236}, {"image", 8465},
    {"infin", 8734}, {"int", 8747}, {"iota", 953}, {"iquest", 191}, {"isin", 8712}, {"iuml", 239},
    {"kappa", 954}, {"lArr", 8656}, {"lambda", 955}, {"lang", 9001}, {"laquo", 171}, {"larr", 8592},
    {"lceil", 8968}, {"ldquo", 8220}, {"le", 8804}, {"lfloor", 8970}, {"lowast", 8727},
    {"loz", 9674}, {"lrm", 8206}, {"lsaquo", 8249}, {"lsquo", 8216}, {"lt", 60}, {"macr", 175},
    {"mdash", 8212}, {"micro", 181}, {"middot", 183}, {"minus", 8722}, {"mu", 956}, {"nabla", 8711},
    {"nbsp", 160}, {"ndash", 8211}, {"ne", 8800}, {"ni", 8715}, {"not", 172}, {"notin", 8713},
    {"nsub", 8836}, {"ntilde", 241}, {"nu", 957}, {"oacute", 243}, {"ocirc", 244}, {"oelig", 339},
    {"ograve", 242}, {"oline", 8254}, {"omega", 969}, {"omicron", 959}, {"oplus", 8853},
    {"or", 8744}, {"ordf", 170}, {"ordm", 186}, {"oslash", 248}, {"otilde", 245}, {"otimes", 8855},
    {"ouml", 246}, {"para", 182}, {"part", 8706}, {"permil", 8240}, {"perp", 8869}, {"phi", 966},
    {"pi", 960}, {"piv", 982}, {"plusmn", 177}, {"pound", 163}, {"prime", 8242}, {"prod", 8719},
    {"prop", 8733}, {"psi", 968}, {"quot", 34}, {"rArr", 8658}, {"radic", 8730}, {"rang", 9002},
    {"raquo", 187}, {"rarr", 8594}, {"rceil", 8969}, {"rdquo", 8221}, {"real", 8476}, {"reg", 174},
    {"rfloor", 8971}, {"rho", 961}, {"rlm", 8207}, {"rsaquo", 8250}, {"rsquo", 8217},
    {"sbquo", 8218}, {"scaron", 353}, {"sdot", 8901}, {"sect", 167}, {"shy", 173}, {"sigma", 963},
    {"sigmaf", 962}, {"sim", 8764}, {"spades", 9824}, {"sub", 8834}, {"sube", 8838}, {"sum", 8721},
    {"sup", 8835}, {"sup1", 185}, {"sup2", 178}, {"sup3", 179}, {"supe", 8839}, {"szlig", 223},
    {"tau", 964}, {"there4", 8756}, {"theta", 952}, {"thetasym", 977}, {"thinsp", 8201},
    {"thorn", 254}, {"tilde", 732}, {"times", 215}, {"trade", 8482}, {"uArr", 8657},
    {"uacute", 250}, {"uarr", 8593}, {"ucirc", 251}, {"ugrave", 249}, {"uml", 168}, {"upsih", 978},
    {"upsilon", 965}, {"uuml", 252}, {"weierp", 8472}, {"xi", 958}, {"yacute", 253}, {"yen", 165},
    {"yuml", 255}, {"zeta", 950}, {"zwj", 8205}, {"zwnj", 8204},
};

// Lookups bisect copies of the tables sorted by name; a name that occurs
// twice keeps the entry that comes first in the table.
template <class Entry, size_t N>
std::array<Entry, N> SortedByName(const std::array<Entry, N>& table) {
  // Only the rows are copied; the names are views of string literals, so they stay valid in the
  // copy.
  std::array<Entry, N> sorted = table;
  // The sort has to be stable: equal names keep their table order, and the bisection then lands on
  // the first of them. A plain sort could put either VALUE row in front.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
  return sorted;
}

// Needs an array sorted by name and returns a pointer into it, so the array must outlive the
// result; the two static copies below do.
template <class Entry, size_t N>
const Entry* FindByName(const std::array<Entry, N>& sorted, std::string_view name) {
  // Finds the first row not less than the name, which may be a different name: "TC" stops at TD.
  // The equality test below turns that into null, and the end test must come before it because a
  // name past the last row, such as "X" among the tags, leaves nothing to dereference.
  auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                             [](const Entry& e, std::string_view n) { return e.Name < n; });
  return it != sorted.end() && it->Name == name ? &*it : nullptr;
}

// The size is written out and must equal the number of rows. Declaring a larger array than there
// are rows would add entries with empty names, which a lookup of an empty name would then find.
const std::array<TTagEntry, 80>& SortedTags() {
  static const auto sorted = SortedByName(TagTable);
  return sorted;
}

// Built once, on the first call, and shared by later lookups; initialisation of a local static is
// thread-safe.
const std::array<TAttrEntry, 84>& SortedAttributes() {
  static const auto sorted = SortedByName(AttributeTable);
  return sorted;
}

std::string Lower(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

// Sets both symbols from one row, leaving the caller to pick the one for an opening or closing
// tag: TD gives 77 and 78, BR gives 14 and the unknown-tag symbol. When the name is not found,
// both outputs keep their former values. Headings have the single row H, so "H1" with its digit is
// not found.
bool LookupTag(std::string_view upperName, THtmlSymbol& startSym, THtmlSymbol& endSym) {
  const TTagEntry* e = FindByName(SortedTags(), upperName);
  if (!e) return false;
  startSym = e->Start;
  endSym = e->End;
  return true;
}

// Never fails: a name outside the table, or one in lower case, gives the symbol for other
// attributes.
THtmlSymbol LookupAttribute(std::string_view upperName) {
  const TAttrEntry* e = FindByName(SortedAttributes(), upperName);
  return e ? e->Symbol : sym::OtherAttribute;
}

// Takes the bare name, without "&" or ";". Case counts, since Dagger (8225) and dagger (8224) are
// different entities; "amp" gives 38 but "AMP" gives -1.
int LookupEntity(std::string_view name) {
  auto first = std::begin(EntityTable), last = std::end(EntityTable);
  auto it = std::lower_bound(first, last, name, [](const TEntity& e, std::string_view n) { return e.Name < n; });
  return it != last && it->Name == name ? it->Value : -1;
}

int EntityCount() { return static_cast<int>(std::size(EntityTable)); }

// Scans by number, because the table is not ordered by symbol. A symbol that opens no tag, such as
// 95 for the VALUE attribute, gives an empty string.
std::string StartSymbolName(THtmlSymbol symbol) {
  for (const TTagEntry& e : TagTable)
    if (e.Start == symbol) return Lower(e.Name);
  return {};
}

std::string EndSymbolName(THtmlSymbol symbol) {
  // Without this test the unknown-tag symbol would match the first row that has no end symbol and
  // come back as "li".
  if (symbol == NoEnd) return {};
  for (const TTagEntry& e : TagTable)
    if (e.End == symbol) return Lower(e.Name);
  return {};
}

// Gives 7 for 6 (B), and 0 both for a tag without a closing form, such as 14 (BR), and for a
// number that starts no tag. Zero is unambiguous here, as no row has it as its end symbol, but it
// is also the start symbol of HTML, so the result must be tested before it is used as a symbol.
THtmlSymbol EndSymbolOf(THtmlSymbol startSymbol) {
  for (const TTagEntry& e : TagTable)
    if (e.Start == startSymbol) return e.End == NoEnd ? 0 : e.End;
  return 0;
}
