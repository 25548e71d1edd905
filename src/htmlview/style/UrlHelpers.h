#pragma once
// Splitting URLs into their parts and joining a relative URL to a base,
// for linked style sheets and the url() values inside them. Searches are
// case-sensitive unless lower case is named. Pure functions; file names
// are not handled here.
#include <string>

// The URL (trimmed, its query cut) up to and including its last "/" after
// the "//" of the scheme; a URL without such a "/" gets one appended.
std::string BaseOfURL(const std::string& url);
// Rel made absolute against Base, with "/../" and "/./" resolved; never
// climbs above the root "/" of Base's path.
std::string JoinURL(const std::string& base, const std::string& rel);
// True for "scheme://..." with no "/" before the "://", and for any text
// holding "mailto:" (any letter case).
bool IsAbsoluteURL(const std::string& s);
// The scheme of the URL, lower case ("" when none).
std::string SchemeOf(const std::string& url);
// Splits a URL; every output starts empty.
void SplitURL(const std::string& url, std::string& proto, std::string& user, std::string& password,
              std::string& host, std::string& port, std::string& path);
// 1-based position of the last occurrence of Sub in S, 0 when none.
int LastPos(const std::string& sub, const std::string& s);
