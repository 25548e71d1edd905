#pragma once
// The CSS parser: style sheets from STYLE elements and linked files into a
// document's TStyleList, and STYLE attributes into their own TProperties.
//
// It reads selector lists (classes, ids, pseudo-classes, descendant and
// child combinators), declarations of the 60 properties with the
// shorthands margin, padding, border-width, border-color, border-style,
// border, border-top/right/bottom/left, font, background and list-style,
// comments, and @media blocks for the screen. Names and values are
// lower-cased. Malformed text never throws: what cannot be read is passed
// over. One sheet is read at a time, on the user-interface thread.
#include <functional>
#include <string>

class TStyleList;
class TProperties;

// Returns the next character of the source, '\0' at its end (and on every
// call after it).
using TCssCharSource = std::function<char()>;

// Reads rules into Styles until the end of the source (FromLink) or until
// the "<" of the end tag of a STYLE element. On entry Ch is the caller's
// current character, read first; on return it is the last character read,
// upper-cased. LinkPath is the base for url() values of a linked sheet
// (empty for STYLE elements).
void ParseStyleSheet(TStyleList& styles, char& ch, const TCssCharSource& nextChar, bool fromLink,
                     const std::string& linkPath);
// Convenience for a whole sheet held in memory (a linked file).
void ParseStyleSheetText(TStyleList& styles, const std::string& text, const std::string& linkPath);

// Reads the declarations of a STYLE attribute into Props.
void ParseInlineStyle(const std::string& text, TProperties& props);

// The canonical form of one simple selector: tag, classes (sorted), id,
// pseudo-class; a child marker ">" stays last.
std::string CanonicalSelector(const std::string& text);

// The url() value made absolute against the link path of the sheet being
// read: joined as a URL when the path holds "://", otherwise as a file
// name (see SetCssFileNameConverter).
std::string ResolveURL(const std::string& value, const std::string& linkPath);

// How url() values of a sheet linked from a file become file names. The
// viewer installs its own converter of link sources to file names;
// without one the source is taken as it stands.
using TFileNameConverter = std::string (*)(const std::string&);
void SetCssFileNameConverter(TFileNameConverter converter);
