#pragma once
// The HTML vocabulary of the viewer: tag names, attribute names and
// character entities, numbered in one byte that tags, end tags and
// attributes share. Where a tag and an attribute have the same name they
// have the same number; the TEXT attribute's number is the text symbol.
#include <cstdint>
#include <string>
#include <string_view>

using THtmlSymbol = uint8_t;

namespace sym {
// Start and end symbols of the tags that have an end tag.
inline constexpr THtmlSymbol Html = 0, HtmlEnd = 10, Title = 1, TitleEnd = 11, Body = 2, BodyEnd = 12,
                             Head = 3, HeadEnd = 13, P = 4, PEnd = 5, B = 6, BEnd = 7, I = 8, IEnd = 9,
                             H = 15, HEnd = 16, Em = 17, EmEnd = 18, Strong = 19, StrongEnd = 20, U = 21,
                             UEnd = 22, Cite = 24, CiteEnd = 26, Var = 25, VarEnd = 27, TT = 29, TTEnd = 33,
                             Code = 30, CodeEnd = 34, Kbd = 31, KbdEnd = 35, Samp = 32, SampEnd = 36,
                             OL = 37, OLEnd = 38, UL = 40, ULEnd = 41, Dir = 42, DirEnd = 43, Menu = 44,
                             MenuEnd = 45, DL = 46, DLEnd = 47, A = 60, AEnd = 61, Address = 50,
                             AddressEnd = 51, Blockquote = 52, BlockquoteEnd = 53, Pre = 54, PreEnd = 55,
                             Center = 57, CenterEnd = 58, Table = 75, TableEnd = 76, TD = 77, TDEnd = 78,
                             TH = 81, THEnd = 82, Caption = 90, CaptionEnd = 91, Form = 99, FormEnd = 100,
                             TextArea = 106, TextAreaEnd = 107, Select = 110, SelectEnd = 111, Option = 112,
                             OptionEnd = 113, Font = 116, FontEnd = 117, Sub = 122, SubEnd = 123, Sup = 124,
                             SupEnd = 125, Big = 128, BigEnd = 129, Small = 130, SmallEnd = 131, Map = 133,
                             MapEnd = 134, Frameset = 142, FramesetEnd = 143, NoFrames = 146,
                             NoFramesEnd = 147, Script = 153, ScriptEnd = 154, Div = 156, DivEnd = 157,
                             S = 158, SEnd = 159, Strike = 160, StrikeEnd = 161, TR = 79, TREnd = 80,
                             NoBr = 178, NoBrEnd = 179, Style = 183, StyleEnd = 184, Span = 185,
                             SpanEnd = 186, ColGroup = 199, ColGroupEnd = 200, Label = 206, LabelEnd = 207,
                             THead = 208, THeadEnd = 211, TBody = 209, TBodyEnd = 212, TFoot = 210,
                             TFootEnd = 213, Object = 214, ObjectEnd = 215;
// Tags without an end symbol.
inline constexpr THtmlSymbol LI = 39, BR = 14, HR = 23, DD = 48, DT = 49, Img = 56, Base = 28, Button = 93,
                             Input = 94, Selected = 114, BaseFont = 120, Area = 135, Frame = 144, Page = 150,
                             BgSound = 165, Wrap = 168, Meta = 170, Panel = 177, Wbr = 180, Link = 72,
                             Col = 198, Param = 216, ReadOnly = 217;
// Attributes (those named like a tag share the tag's number).
inline constexpr THtmlSymbol Href = 62, Name = 63, Src = 64, Alt = 65, Align = 66, Text = 70, BgColor = 73,
                             Background = 74, ColSpan = 83, RowSpan = 84, Border = 85, CellPadding = 86,
                             CellSpacing = 87, VAlign = 88, Width = 89, Start = 92, Value = 95, Type = 96,
                             CheckBox = 97, Radio = 98, Method = 101, Action = 102, Checked = 103,
                             Size = 104, MaxLength = 105, Cols = 108, Rows = 109, Multiple = 115, Face = 119,
                             Color = 118, Transp = 121, Clear = 126, IsMap = 127, BorderColor = 132,
                             UseMap = 139, Shape = 136, Coords = 137, NoHref = 138, Height = 140,
                             Plain = 141, Target = 145, NoResize = 148, Scrolling = 149, HSpace = 151,
                             Language = 155, FrameBorder = 162, MarginWidth = 163, MarginHeight = 164,
                             Loop = 166, OnClick = 167, NoShade = 169, HttpEquiv = 171, Content = 172,
                             EncType = 173, VLink = 174, OLink = 175, Active = 176, VSpace = 152,
                             Class = 181, ID = 182, Rel = 188, Rev = 189, NoWrap = 190,
                             BorderColorLight = 191, BorderColorDark = 192, Charset = 193, Ratio = 194,
                             OnFocus = 195, OnBlur = 196, OnChange = 197, TabIndex = 201,
                             BgProperties = 202, Disabled = 203, TopMargin = 204, LeftMargin = 205;
// Special symbols.
inline constexpr THtmlSymbol OtherAttribute = 59, OtherChar = 67, UnknownTag = 69, TextSym = 70, Eof = 71,
                             LooseItem = 187, LineEnd = 218;
}  // namespace sym

// The start symbol of an upper-case tag name; false when the name is not a
// tag. endSym is the end symbol, or sym::UnknownTag for the tags without one.
bool LookupTag(std::string_view upperName, THtmlSymbol& startSym, THtmlSymbol& endSym);
// The symbol of an upper-case attribute name, sym::OtherAttribute when the
// name is not in the table.
THtmlSymbol LookupAttribute(std::string_view upperName);
// The code point of a character entity name (case-sensitive); -1 when the
// name is not an entity.
int LookupEntity(std::string_view name);
// Number of entities the viewer knows.
int EntityCount();

// The lower-case tag name of a start or end symbol; empty when none.
std::string StartSymbolName(THtmlSymbol symbol);
std::string EndSymbolName(THtmlSymbol symbol);
// The end symbol of a start symbol; 0 when the tag has none.
THtmlSymbol EndSymbolOf(THtmlSymbol startSymbol);
